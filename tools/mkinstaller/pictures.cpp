/*
 * Checks publisher-supplied picture bytes without decoding any image. icon_file_problem walks an
 * .ico header and its 16-byte directory entries, making sure each image's size and offset fit
 * inside the buffer. picture_kind names a picture only by its leading signature bytes.
 */
#include "tools/mkinstaller/pictures.h"

#include <cstring>

namespace {

// Little-endian reads with no bounds check of their own, so the caller must first make sure that
// offset+1 (or offset+3) is in range.
uint32_t u16_at(const std::vector<uint8_t>& b, size_t offset) { return b[offset] | b[offset + 1] << 8; }
uint32_t u32_at(const std::vector<uint8_t>& b, size_t offset) {
  return u16_at(b, offset) | u16_at(b, offset + 2) << 16;
}

bool starts_with(const std::vector<uint8_t>& b, const char* prefix, size_t length) {
  return b.size() >= length && std::memcmp(b.data(), prefix, length) == 0;
}

}  // namespace

std::string icon_file_problem(const std::vector<uint8_t>& b) {
  // ICONDIR: reserved 0, type 1 (icon), count; then 16-byte entries with the size and
  // offset of each image.
  if (b.size() < 6 || u16_at(b, 0) != 0 || u16_at(b, 2) != 1) return "it is not an icon file (.ico)";
  uint32_t count = u16_at(b, 4);
  if (count == 0) return "the icon file holds no image";
  if (b.size() < 6 + 16ull * count) return "the icon file is cut short in its directory";
  for (uint32_t i = 0; i < count; ++i) {
    // Size and offset sit at bytes 8 and 12 of each entry. They are widened to 64 bits so that
    // offset+size cannot wrap around.
    uint64_t size = u32_at(b, 6 + 16 * i + 8), offset = u32_at(b, 6 + 16 * i + 12);
    if (size == 0 || offset + size > b.size()) return "image " + std::to_string(i + 1) + " of the icon file lies outside it";
  }
  return {};
}

std::string picture_kind(const std::vector<uint8_t>& b) {
  if (starts_with(b, "BM", 2)) return "BMP";
  if (starts_with(b, "\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts_with(b, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
  if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6)) return "GIF";
  if (starts_with(b, "\0\0\1\0", 4)) return "ICO";
  if (starts_with(b, "\0\0\2\0", 4)) return "CUR";
  // PCX has no magic string, so it is matched on manufacturer byte 0x0A, version 5 or lower,
  // encoding 1, and a full 128-byte header.
  if (b.size() >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1) return "PCX";
  return {};
}
