#include "picture/picture_format.h"

#include <string.h>

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }
uint32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }

bool starts_with(const uint8_t* data, int32_t size, const char* magic, int32_t n) {
  return size >= n && memcmp(data, magic, static_cast<size_t>(n)) == 0;
}

bool bmp_size(const uint8_t* d, int32_t size, int64_t* w, int64_t* h) {
  // File header (14 bytes), then an info header that starts with its own size.
  if (size < 26) return false;
  uint32_t header = le32(d + 14);
  if (header == 12) {  // BITMAPCOREHEADER: 16-bit sizes
    *w = le16(d + 18);
    *h = le16(d + 20);
    return true;
  }
  if (header < 40) return false;  // BITMAPINFOHEADER and its later, longer versions
  *w = static_cast<int32_t>(le32(d + 18));
  int64_t height = static_cast<int32_t>(le32(d + 22));
  *h = height < 0 ? -height : height;  // negative: rows stored top-down
  return true;
}

bool png_size(const uint8_t* d, int32_t size, int64_t* w, int64_t* h) {
  // The first chunk must be IHDR: length 13, then width and height, big-endian.
  if (size < 24 || memcmp(d + 12, "IHDR", 4) != 0) return false;
  *w = be32(d + 16);
  *h = be32(d + 20);
  return true;
}

bool gif_size(const uint8_t* d, int32_t size, int64_t* w, int64_t* h) {
  if (size < 10) return false;  // logical screen size follows the 6-byte signature
  *w = le16(d + 6);
  *h = le16(d + 8);
  return true;
}

bool jpeg_size(const uint8_t* d, int32_t size, int64_t* w, int64_t* h) {
  // Walk the marker segments after SOI up to the first start-of-frame.
  int32_t i = 2;
  while (i + 4 <= size) {
    if (d[i] != 0xFF) return false;
    uint8_t marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end of image or scan before a frame
    int32_t length = static_cast<int32_t>(be16(d + i + 2));
    if (length < 2) return false;
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || i + 9 > size) return false;
      *h = be16(d + i + 5);
      *w = be16(d + i + 7);
      return true;
    }
    i += 2 + length;
  }
  return false;
}

}  // namespace

PictureFormat recognise_picture(const uint8_t* d, int32_t size) {
  if (!d || size <= 0) return PictureFormat::kUnknown;
  if (starts_with(d, size, "BM", 2)) return PictureFormat::kBmp;
  if (starts_with(d, size, "\xFF\xD8\xFF", 3)) return PictureFormat::kJpeg;
  if (starts_with(d, size, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::kPng;
  if (starts_with(d, size, "GIF87a", 6) || starts_with(d, size, "GIF89a", 6)) return PictureFormat::kGif;
  if (starts_with(d, size, "\0\0\1\0", 4)) return PictureFormat::kIcon;
  if (starts_with(d, size, "\0\0\2\0", 4)) return PictureFormat::kCursor;
  // PCX: manufacturer 10, a known version, run-length encoding 1.
  if (size >= 3 && d[0] == 0x0A && (d[1] == 0 || (d[1] >= 2 && d[1] <= 5)) && d[2] == 1) return PictureFormat::kPcx;
  return PictureFormat::kUnknown;
}

bool picture_size_acceptable(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

bool declared_picture_size(PictureFormat format, const uint8_t* data, int32_t size, int32_t* width,
                           int32_t* height) {
  int64_t w = 0, h = 0;
  bool found = false;
  switch (format) {
    case PictureFormat::kBmp: found = bmp_size(data, size, &w, &h); break;
    case PictureFormat::kJpeg: found = jpeg_size(data, size, &w, &h); break;
    case PictureFormat::kPng: found = png_size(data, size, &w, &h); break;
    case PictureFormat::kGif: found = gif_size(data, size, &w, &h); break;
    default: break;
  }
  if (!found || w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}
