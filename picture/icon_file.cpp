/*
 * Picks one image out of the bytes of an icon or cursor file. A 6-byte directory gives the type
 * and the entry count, and each 16-byte entry gives the image's byte count and offset.
 * choose_icon_image checks that each entry's bytes lie inside the data, and lets read_image parse
 * that image's own PNG or bitmap header. It then keeps the winner under better(). Entries that
 * fail any check are skipped, and the result is false only when none passes.
 */
#include "picture/icon_file.h"

#include <string.h>

namespace {

// The directory is a zero word, the type (1 or 2) and the entry count; each entry holds its byte
// count at +8 and its offset at +12.
const int32_t kDirectorySize = 6;
const int32_t kEntrySize = 16;
const int32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
// Windows draws icons of up to 256 pixels; PNG images may claim more and are refused.
const int32_t kMaxIconSide = 256;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Bytes of one row of `width` pixels at `bits` per pixel, padded to 32 bits.
int64_t row_bytes(int64_t width, int32_t bits) { return (width * bits + 31) / 32 * 4; }

// Reads the image's own header: a PNG stream, or a BITMAPINFOHEADER followed by the
// colour table, the colour (XOR) rows and the 1-bit mask (AND) rows.
bool read_image(const uint8_t* image, int32_t size, IconImage* out) {
  // At least 24 bytes are needed so that the IHDR width and height, at 16 and 20, can be read.
  if (size >= 24 && memcmp(image, "\x89PNG\r\n\x1A\n", 8) == 0 && memcmp(image + 12, "IHDR", 4) == 0) {
    uint32_t w = be32(image + 16), h = be32(image + 20);
    // Width and height stay unsigned here, so a huge value is refused by the upper bound rather
    // than read as negative.
    if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) return false;
    out->width = static_cast<int32_t>(w);
    out->height = static_cast<int32_t>(h);
    out->bit_count = 0;
    return true;
  }
  // A bitmap image must start with a header that gives its own size as 40.
  if (size < kInfoHeaderSize || le32(image) != kInfoHeaderSize) return false;
  int32_t width = static_cast<int32_t>(le32(image + 4));
  int32_t double_height = static_cast<int32_t>(le32(image + 8));  // colour rows + mask rows
  int32_t planes = static_cast<int32_t>(le16(image + 12));
  int32_t bits = static_cast<int32_t>(le16(image + 14));
  uint32_t compression = le32(image + 16);
  uint32_t colours_used = le32(image + 32);
  // The stored height counts colour rows and mask rows together, so a 32 x 32 icon stores 64.
  if (width < 1 || width > kMaxIconSide || double_height < 2 || double_height % 2 != 0 ||
      double_height / 2 > kMaxIconSide || planes != 1 || compression != 0)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  int64_t colours = 0;
  // Zero colours used means the full table of 2^bits entries, e.g. 256 for 8 bits; images above 8
  // bits have no table.
  if (bits <= 8) colours = colours_used ? colours_used : (1u << bits);
  if (colours > 256) return false;
  int32_t height = double_height / 2;
  // For 32 x 32 at 4 bits: 40 + 16 * 4 + 16 * 32 + 4 * 32 = 744 bytes must lie within the entry.
  int64_t needed = kInfoHeaderSize + colours * 4 + row_bytes(width, bits) * height + row_bytes(width, 1) * height;
  if (needed > size) return false;
  out->width = width;
  out->height = height;
  out->bit_count = bits;
  return true;
}

int32_t distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Nearness in width decides first, or the greater width when `wanted` is 0. Equal widths go to
// more bits; a full tie keeps `best`, so the earlier entry wins.
bool better(const IconImage& candidate, const IconImage& best, int32_t wanted) {
  if (wanted == 0) {
    if (candidate.width != best.width) return candidate.width > best.width;
  } else {
    int32_t c = distance(candidate.width, wanted), b = distance(best.width, wanted);
    if (c != b) return c < b;
  }
  // PNG images (bit count 0) are 32-bit in practice.
  int32_t cb = candidate.bit_count ? candidate.bit_count : 32, bb = best.bit_count ? best.bit_count : 32;
  return cb > bb;
}

}  // namespace

bool choose_icon_image(const uint8_t* data, int32_t size, int32_t wanted, IconImage* chosen) {
  if (!data || size < kDirectorySize) return false;
  uint32_t type = le16(data + 2);
  if (le16(data) != 0 || (type != 1 && type != 2)) return false;
  int32_t count = static_cast<int32_t>(le16(data + 4));
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t entry = kDirectorySize + i * kEntrySize;
    // Entries are consecutive, so once one runs past the data, every later one does too.
    if (entry + kEntrySize > size) break;
    uint32_t bytes = le32(data + entry + 8), offset = le32(data + entry + 12);
    // Compared as offset against size and bytes against what remains, so offset + bytes cannot
    // overflow.
    if (offset >= static_cast<uint32_t>(size) || bytes > static_cast<uint32_t>(size) - offset) continue;
    IconImage image;
    image.offset = static_cast<int32_t>(offset);
    image.size = static_cast<int32_t>(bytes);
    // The image parse sees only the entry's declared bytes, never the rest of the file.
    if (!read_image(data + offset, image.size, &image)) continue;
    // The first usable image is taken without comparison, since `chosen` holds nothing yet.
    if (!found || better(image, *chosen, wanted)) *chosen = image;
    found = true;
  }
  return found;
}
