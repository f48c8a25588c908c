/*
 * Presents a byte buffer to minizip as a file through a table of static callbacks, each of which
 * recovers the MemoryZipFile from its opaque or stream pointer. Both constructors fill the table
 * with the same functions and `this` as the opaque value. open returns the object itself as the
 * stream, so read, write, tell and seek share one position. Reading draws on the vector when there
 * is one, else on the fixed bytes; writing needs the vector.
 */
#include "tools/mkinstaller/archive/memory_zip_io.h"

#include <algorithm>
#include <cstring>

MemoryZipFile::MemoryZipFile(const uint8_t* data, size_t size) : data_(data), size_(size) {
  functions_ = {open, read, write, tell, seek, close, error, this};
}

MemoryZipFile::MemoryZipFile(std::vector<uint8_t>* buffer) : writable_(buffer) {
  functions_ = {open, read, write, tell, seek, close, error, this};
}

voidpf MemoryZipFile::open(voidpf opaque, const char*, int) {
  auto* self = static_cast<MemoryZipFile*>(opaque);
  self->position_ = 0;
  return self;
}

uLong MemoryZipFile::read(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* self = static_cast<MemoryZipFile*>(stream);
  const uint8_t* bytes = self->writable_ ? self->writable_->data() : self->data_;
  // A position at or past the end gives zero bytes rather than an underflowed count: size 10,
  // position 12, available 0.
  size_t available = self->position_ < self->size() ? self->size() - self->position_ : 0;
  size_t n = std::min<size_t>(size, available);
  if (n > 0) std::memcpy(buffer, bytes + self->position_, n);
  self->position_ += n;
  return static_cast<uLong>(n);
}

uLong MemoryZipFile::write(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* self = static_cast<MemoryZipFile*>(stream);
  if (!self->writable_) return 0;
  std::vector<uint8_t>& out = *self->writable_;
  // minizip seeks back to fill in a local header's sizes, so a write may overwrite;
  // most writes append, which needs no zero-filling first.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // overlap is the part landing on existing bytes. With out at 100 bytes, position 90 and a
  // 20-byte write, 10 bytes overwrite 90..99 and 10 are appended. A position past the end, left by
  // a seek, first zero-fills the vector up to it.
  size_t overlap = self->position_ < out.size() ? std::min<size_t>(size, out.size() - self->position_) : 0;
  if (self->position_ > out.size()) out.resize(self->position_);
  std::memcpy(out.data() + self->position_, bytes, overlap);
  out.insert(out.end(), bytes + overlap, bytes + size);
  self->position_ += size;
  return size;
}

long MemoryZipFile::tell(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryZipFile*>(stream)->position_); }

long MemoryZipFile::seek(voidpf, voidpf stream, uLong offset, int origin) {
  auto* self = static_cast<MemoryZipFile*>(stream);
  size_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = self->position_; break;
    case ZLIB_FILEFUNC_SEEK_END: base = self->size(); break;
    default: return -1;
  }
  // Only a writable buffer may be positioned past its end; write fills the gap with zeros.
  if (base + offset > self->size() && !self->writable_) return -1;
  self->position_ = base + offset;
  return 0;
}

int MemoryZipFile::close(voidpf, voidpf) { return 0; }
int MemoryZipFile::error(voidpf, voidpf) { return 0; }
