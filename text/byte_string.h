// ByteString: a counted run of arbitrary bytes (NUL included), the type of the install
// package, the archive and the pictures. Empty and absent are one value.
#pragma once

#include <stdint.h>

#include <initializer_list>

class ByteString {
 public:
  ByteString() = default;
  // A value that owns a copy of the bytes.
  static ByteString copy_of(const void* data, int32_t size);
  // A value that refers to bytes which stay unchanged for as long as any value refers
  // to them (the read-only mapped package). Copies of a view are views: nothing is
  // duplicated, and nothing can be changed through any of them.
  static ByteString view_of(const void* data, int32_t size);
  // An owned buffer of `size` bytes, for the operations that build new values.
  static ByteString with_size(int32_t size);

  ByteString(const ByteString& other);
  ByteString(ByteString&& other) noexcept;
  ByteString& operator=(const ByteString& other);
  ByteString& operator=(ByteString&& other) noexcept;
  ~ByteString();

  const uint8_t* data() const { return data_; }
  uint8_t* writable_data() { return owned_ ? const_cast<uint8_t*>(data_) : nullptr; }
  int32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool is_view() const { return !owned_ && size_ > 0; }

 private:
  void release();

  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  bool owned_ = false;
};

// A borrowed piece for join_bytes: a ByteString or a raw run of bytes.
struct BytePiece {
  BytePiece(const ByteString& b) : data(b.data()), size(b.size()) {}
  BytePiece(const void* d, int32_t n) : data(static_cast<const uint8_t*>(d)), size(n) {}
  const uint8_t* data;
  int32_t size;
};

int32_t bytes_len(const ByteString& b);
ByteString join_bytes(std::initializer_list<BytePiece> parts);
bool bytes_equal(const ByteString& a, const ByteString& b);
// Bytes from 1-based `pos` (clamped into the value) on, at most `n` of them.
ByteString bytes_slice(const ByteString& b, int32_t pos, int32_t n);
// 1-based position of the first occurrence of `needle` at or after `start`; -1 if none.
int32_t bytes_find(const ByteString& b, const ByteString& needle, int32_t start = 0);
ByteString zero_bytes(int32_t n);
int32_t bytes_read_int32(const ByteString& b);

// Bytes compare as unsigned values; used only as an equality test by callers.
inline bool operator==(const ByteString& a, const ByteString& b) { return bytes_equal(a, b); }
inline bool operator!=(const ByteString& a, const ByteString& b) { return !bytes_equal(a, b); }
