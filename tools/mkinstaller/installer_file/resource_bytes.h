// Little-endian fields of the stub's image and of the resources made for it. A field
// read outside the bytes means a damaged stub (or a damaged installer being inspected),
// told as such; the writers fill bytes the caller has made room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/byte_reader.h"

[[noreturn]] inline void stub_damaged(const char* what) {
  throw std::runtime_error(std::string("the stub's ") + what + " is damaged");
}

inline uint32_t stub_u16_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t value = 0;
  if (!ByteReader(b.data(), b.size()).le16(offset, &value)) stub_damaged("PE header or resource tree");
  return value;
}
inline uint32_t stub_u32_at(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t value = 0;
  if (!ByteReader(b.data(), b.size()).le32(offset, &value)) stub_damaged("PE header or resource tree");
  return value;
}

inline void put_le16(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  put_le16(b, offset, v & 0xFFFF);
  put_le16(b, offset + 2, v >> 16);
}
inline void append_le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void append_le32(std::vector<uint8_t>& b, uint32_t v) {
  append_le16(b, v & 0xFFFF);
  append_le16(b, v >> 16);
}
inline void pad_to(std::vector<uint8_t>& b, size_t alignment) {
  while (b.size() % alignment) b.push_back(0);
}
inline uint32_t align_up(uint32_t v, uint32_t alignment) { return (v + alignment - 1) / alignment * alignment; }
