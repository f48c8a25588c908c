/*
 * Builds, copies and frees ByteString values, which either own a heap copy released with free or
 * view bytes held elsewhere, plus free functions for joining, comparing, slicing, searching and
 * reading an int. Copying keeps the owned or view kind; moving hands over the pointer and leaves
 * the source empty. Positions taken by bytes_slice and bytes_find are 1-based and clamped rather
 * than rejected.
 */
#include "text/byte_string.h"

#include <stdlib.h>
#include <string.h>

#include "text/memory.h"

ByteString ByteString::copy_of(const void* data, int32_t size) {
  ByteString b;
  // A null pointer or a non-positive size gives the empty value, with no allocation.
  if (size <= 0 || !data) return b;
  uint8_t* bytes = static_cast<uint8_t*>(checked_malloc(static_cast<size_t>(size)));
  memcpy(bytes, data, static_cast<size_t>(size));
  b.data_ = bytes;
  b.size_ = size;
  b.owned_ = true;
  return b;
}

ByteString ByteString::view_of(const void* data, int32_t size) {
  ByteString b;
  if (size <= 0 || !data) return b;
  b.data_ = static_cast<const uint8_t*>(data);
  b.size_ = size;
  return b;
}

ByteString ByteString::with_size(int32_t size) {
  ByteString b;
  if (size <= 0) return b;
  b.data_ = static_cast<uint8_t*>(checked_malloc(static_cast<size_t>(size)));
  b.size_ = size;
  b.owned_ = true;
  return b;
}

// An owned value is duplicated; a view copies only the pointer, so both refer to the same outside
// bytes.
ByteString::ByteString(const ByteString& other) {
  *this = other.owned_ ? copy_of(other.data_, other.size_) : view_of(other.data_, other.size_);
}

ByteString::ByteString(ByteString&& other) noexcept
    : data_(other.data_), size_(other.size_), owned_(other.owned_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.owned_ = false;
}

ByteString& ByteString::operator=(const ByteString& other) {
  // Copy-construct, then move-assign: the move releases this value's old bytes before taking the
  // new ones.
  if (this != &other) *this = ByteString(other);
  return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    owned_ = other.owned_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.owned_ = false;
  }
  return *this;
}

ByteString::~ByteString() { release(); }

void ByteString::release() {
  // Only owned bytes are freed; a view's bytes belong to whoever made the view.
  if (owned_) free(const_cast<uint8_t*>(data_));
  data_ = nullptr;
  size_ = 0;
  owned_ = false;
}

int32_t bytes_len(const ByteString& b) { return b.size(); }

ByteString join_bytes(std::initializer_list<BytePiece> parts) {
  int64_t total = 0;
  // Pieces with a non-positive size count as zero and are skipped in the copy loop.
  for (const BytePiece& p : parts) total += p.size > 0 ? p.size : 0;
  if (total > INT32_MAX) abort();  // a ByteString's length is a signed 32-bit value
  ByteString joined = ByteString::with_size(static_cast<int32_t>(total));
  // When total is 0 this is null, but every piece then has a non-positive size and nothing is
  // written.
  uint8_t* out = joined.writable_data();
  for (const BytePiece& p : parts) {
    if (p.size <= 0) continue;
    memcpy(out, p.data, static_cast<size_t>(p.size));
    out += p.size;
  }
  return joined;
}

bool bytes_equal(const ByteString& a, const ByteString& b) {
  return a.size() == b.size() &&
         (a.size() == 0 || memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0);
}

ByteString bytes_slice(const ByteString& b, int32_t pos, int32_t n) {
  // Example: pos 3, n 4 on a 5-byte value gives offset 2, and count is clamped to 3, bytes 3 to 5.
  int64_t offset = static_cast<int64_t>(pos) - 1;
  if (offset < 0) offset = 0;
  if (offset > b.size()) offset = b.size();
  int64_t count = n < 0 ? 0 : n;
  if (count > b.size() - offset) count = b.size() - offset;
  return ByteString::copy_of(b.data() + offset, static_cast<int32_t>(count));
}

int32_t bytes_find(const ByteString& b, const ByteString& needle, int32_t start) {
  if (needle.empty()) return -1;
  int64_t offset = static_cast<int64_t>(start) - 1;
  if (offset < 0) offset = 0;
  if (offset >= b.size()) return -1;
  const uint8_t* const base = b.data();
  const uint8_t* const end = base + b.size();
  const uint8_t first = needle.data()[0];
  const size_t rest = static_cast<size_t>(needle.size() - 1);
  // Jump between occurrences of the needle's first byte; compare the rest only there.
  for (const uint8_t* at = base + offset;;) {
    at = static_cast<const uint8_t*>(memchr(at, first, static_cast<size_t>(end - at)));
    // Fewer bytes than the needle remain after this first-byte match, so no later match can fit.
    if (!at || end - at < needle.size()) return -1;
    // The position is 1-based: a match at offset 0 gives 1.
    if (memcmp(at + 1, needle.data() + 1, rest) == 0) return static_cast<int32_t>(at - base) + 1;
    ++at;
  }
}

ByteString zero_bytes(int32_t n) {
  ByteString zeros = ByteString::with_size(n);
  if (n > 0) memset(zeros.writable_data(), 0, static_cast<size_t>(n));
  return zeros;
}

int32_t bytes_read_int32(const ByteString& b) {
  uint8_t four[4] = {0, 0, 0, 0};
  // Fewer than four bytes read as if padded with zero high bytes; bytes 01 02 give 0x0201, 513.
  if (b.size() > 0) memcpy(four, b.data(), static_cast<size_t>(b.size() < 4 ? b.size() : 4));
  uint32_t value = static_cast<uint32_t>(four[0]) | static_cast<uint32_t>(four[1]) << 8 |
                   static_cast<uint32_t>(four[2]) << 16 | static_cast<uint32_t>(four[3]) << 24;
  return static_cast<int32_t>(value);
}
