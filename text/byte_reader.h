// Little-endian (and the odd big-endian) fields of bytes that came from outside: picture
// and icon files, PCX, the executable's headers and overlay frame, its resources, ZIP
// records. Every read is bounds-checked: a field that does not lie whole inside the
// bytes reads as absent (0, or false from the checked form), never as bytes from beyond
// them. The one reader every parser of the code base uses.
#pragma once

#include <stdint.h>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}

  uint64_t size() const { return size_; }
  // Whether `count` bytes from `offset` lie inside the bytes.
  bool holds(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
  // The bytes from `offset`; only where holds() says they are there.
  const uint8_t* at(uint64_t offset) const { return data_ + offset; }
  // The part of `count` bytes from `offset`, cut to what lies inside.
  ByteReader part(uint64_t offset, uint64_t count) const {
    if (offset > size_) return ByteReader(nullptr, 0);
    return ByteReader(data_ + offset, count <= size_ - offset ? count : size_ - offset);
  }

  // The fields; 0 when they do not lie inside the bytes. (Out of line: the checks are
  // written once, not at every field of every parser in the installer.)
  uint32_t u8(uint64_t offset) const;
  uint32_t le16(uint64_t offset) const;
  uint32_t le32(uint64_t offset) const;
  uint32_t be16(uint64_t offset) const;
  uint32_t be32(uint64_t offset) const;
  // The same, telling whether the field is there.
  bool le16(uint64_t offset, uint32_t* value) const;
  bool le32(uint64_t offset, uint32_t* value) const;

 private:
  const uint8_t* data_;
  uint64_t size_;
};
