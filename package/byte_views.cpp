#include "package/byte_views.h"

#include <string.h>

ByteView::ByteView(ByteViews& views, int64_t offset, int32_t count) : views_(views) {
  data_ = views.map(offset, count, &token_);
}

ByteView::~ByteView() {
  if (data_) views_.unmap(token_);
}

bool for_each_window(ByteViews& views, int64_t offset, int64_t count, int32_t view_size,
                     bool (*consume)(void* context, const uint8_t* bytes, int32_t count), void* context) {
  if (offset < 0 || count < 0 || offset > views.size() || count > views.size() - offset || view_size <= 0) return false;
  for (int64_t done = 0; done < count;) {
    const int32_t piece = count - done < view_size ? static_cast<int32_t>(count - done) : view_size;
    ByteView view(views, offset + done, piece);
    if (!view.valid()) return false;
    if (!consume(context, view.data(), piece)) return false;
    done += piece;
  }
  return true;
}

bool copy_from_views(ByteViews& views, int64_t offset, int64_t count, uint8_t* out, int32_t view_size) {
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
