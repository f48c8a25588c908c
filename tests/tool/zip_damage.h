// Damage done to an archive's first entry the way a bad disk, a broken download or a
// hostile publisher does it, with its local header and its central record kept in
// agreement, so that only reading the data can tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ZipDamage {
  kDataByte,       // a byte in the middle of the compressed data changed
  kCrc,            // the recorded CRC-32 one off
  kSizeOneMore,    // the recorded uncompressed size one byte larger than the data gives
  kSizeGigabytes,  // the recorded uncompressed size nearly 4 GiB
};

struct ZipDamageCase {
  const char* what;
  ZipDamage damage;
};

inline constexpr ZipDamageCase kZipDamages[] = {
    {"a byte of the data changed", ZipDamage::kDataByte},
    {"the CRC recorded wrong", ZipDamage::kCrc},
    {"the size recorded one byte larger", ZipDamage::kSizeOneMore},
    {"a size of nearly 4 GiB recorded", ZipDamage::kSizeGigabytes},
};

namespace zip_damage_detail {

inline uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + i))) << (8 * i);
  return v;
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}

}  // namespace zip_damage_detail

// Text that deflate shrinks but not to nothing, so that a byte changed in the middle of
// its compressed form lands in real codes.
inline std::string varied_text(size_t size) {
  std::string text;
  uint32_t noise = 2463534242u;
  while (text.size() < size) {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    text += "word" + std::to_string(noise % 5000) + (noise % 7 == 0 ? "\n" : " ");
  }
  return text;
}

// `zip` with its first entry (whose local header is at offset 0) damaged.
inline std::string damaged_zip(std::string zip, ZipDamage damage) {
  using namespace zip_damage_detail;
  const size_t central = zip.find(std::string("PK\1\2", 4));
  const size_t data = 30 + (le32(zip, 26) & 0xFFFF) + (le32(zip, 28) & 0xFFFF);
  // The CRC, the compressed and the uncompressed size, in the local header and the
  // central record.
  const size_t crc[2] = {14, central + 16}, size[2] = {22, central + 24};
  for (int i = 0; i < 2; ++i) {
    switch (damage) {
      case ZipDamage::kDataByte: break;
      case ZipDamage::kCrc: put32(zip, crc[i], le32(zip, crc[i]) + 1); break;
      case ZipDamage::kSizeOneMore: put32(zip, size[i], le32(zip, size[i]) + 1); break;
      case ZipDamage::kSizeGigabytes: put32(zip, size[i], 0xFFFFFFF0u); break;
    }
  }
  if (damage == ZipDamage::kDataByte) zip.at(data + le32(zip, 18) / 2) ^= 0x55;
  return zip;
}
