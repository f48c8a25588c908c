#include "package/byte_views.h"

#include <stdlib.h>
#include <string.h>

ByteView::ByteView(ByteViews& views, int64_t offset, int32_t count) : views_(views) {
  data_ = views.map(offset, count, &token_);
}

ByteView::~ByteView() {
  if (data_) views_.unmap(token_);
}

bool ByteViews::copies() const { return false; }
bool ByteViews::copy(int64_t, int32_t, uint8_t*) { return false; }

PieceReader::~PieceReader() {
  let_go();
  free(buffer_);
}

void PieceReader::let_go() {
  if (mapped_) views_.unmap(token_);
  mapped_ = false;
  token_ = nullptr;
}

int32_t PieceReader::piece_size(int32_t view_size) const {
  return views_.copies() && view_size > kCopyPiece ? kCopyPiece : view_size;
}

const uint8_t* PieceReader::read(int64_t offset, int32_t count) {
  let_go();
  if (!views_.copies()) {
    const uint8_t* bytes = views_.map(offset, count, &token_);
    mapped_ = bytes != nullptr;
    return bytes;
  }
  if (count > capacity_) {
    free(buffer_);
    buffer_ = static_cast<uint8_t*>(malloc(static_cast<size_t>(count)));
    capacity_ = buffer_ ? count : 0;
    if (!buffer_) return nullptr;
  }
  return views_.copy(offset, count, buffer_) ? buffer_ : nullptr;
}

bool for_each_window(ByteViews& views, int64_t offset, int64_t count, int32_t view_size,
                     bool (*consume)(void* context, const uint8_t* bytes, int32_t count), void* context) {
  if (offset < 0 || count < 0 || offset > views.size() || count > views.size() - offset || view_size <= 0) return false;
  PieceReader reader(views);
  const int32_t piece_size = reader.piece_size(view_size);
  for (int64_t done = 0; done < count;) {
    const int32_t piece = count - done < piece_size ? static_cast<int32_t>(count - done) : piece_size;
    const uint8_t* bytes = reader.read(offset + done, piece);
    if (!bytes || !consume(context, bytes, piece)) return false;
    done += piece;
  }
  return true;
}

bool copy_from_views(ByteViews& views, int64_t offset, int64_t count, uint8_t* out, int32_t view_size) {
  if (offset < 0 || count < 0 || offset > views.size() || count > views.size() - offset || view_size <= 0) return false;
  // Views that copy put the bytes straight where they go.
  if (views.copies()) {
    for (int64_t done = 0; done < count;) {
      const int32_t piece = count - done < view_size ? static_cast<int32_t>(count - done) : view_size;
      if (!views.copy(offset + done, piece, out + done)) return false;
      done += piece;
    }
    return true;
  }
  auto copy = [](void* next, const uint8_t* bytes, int32_t n) {
    uint8_t*& at = *static_cast<uint8_t**>(next);
    memcpy(at, bytes, static_cast<size_t>(n));
    at += n;
    return true;
  };
  return for_each_window(views, offset, count, view_size, copy, &out);
}

const uint8_t* MemoryViews::map(int64_t offset, int32_t count, void** token) {
  *token = nullptr;
  if (offset < 0 || count <= 0 || offset > size_ || count > size_ - offset) return nullptr;
  return bytes_ + offset;
}
