#include "picture/pcx_decoder.h"

#include <string.h>

#include "picture/picture_format.h"

namespace {

const int32_t kHeaderSize = 128;
// A 256-colour picture ends in the byte 12 and 256 red-green-blue triples.
const int32_t kPaletteSize = 1 + 256 * 3;
const uint8_t kPaletteMarker = 12;
// One run of the encoding is two bytes for at most 63 bytes of a row.
const int64_t kMostBytesPerEncodedByte = 32;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Expands the run-length encoded rows. The encoding runs on across row ends, as some
// writers do; each row is `row_bytes` long (the planes one after the other). Writes
// straight into the scratch buffer, never beyond `total` bytes.
bool expand_runs(const uint8_t* in, int32_t in_size, uint8_t* out, int64_t total) {
  int64_t written = 0;
  int32_t i = 0;
  while (written < total) {
    if (i >= in_size) return false;
    uint8_t b = in[i++];
    int64_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = b & 0x3F;
      if (i >= in_size) return false;
      b = in[i++];
    }
    if (count > total - written) count = total - written;  // a run past the last row is cut
    memset(out + written, b, static_cast<size_t>(count));
    written += count;
  }
  return true;
}

}  // namespace

bool decode_pcx(const uint8_t* data, int32_t size, PcxImage* image) {
  if (!data || size < kHeaderSize || data[0] != 0x0A || data[2] != 1) return false;
  int32_t bits = data[3];
  int32_t planes = data[65];
  int64_t x_min = le16(data + 4), y_min = le16(data + 6), x_max = le16(data + 8), y_max = le16(data + 10);
  int64_t plane_row = le16(data + 66);  // bytes per row of one plane
  bool paletted = bits == 8 && planes == 1;
  bool true_colour = bits == 8 && planes == 3;
  if (!paletted && !true_colour) return false;
  if (x_max < x_min || y_max < y_min) return false;
  int64_t width = x_max - x_min + 1, height = y_max - y_min + 1;
  if (!picture_size_acceptable(width, height) || plane_row < width) return false;

  int32_t encoded_end = size;
  const uint8_t* palette = nullptr;
  if (paletted) {
    if (size < kHeaderSize + kPaletteSize || data[size - kPaletteSize] != kPaletteMarker) return false;
    encoded_end = size - kPaletteSize;
    palette = data + size - kPaletteSize + 1;
  }
  const int64_t row_bytes = plane_row * planes;
  const int64_t total = row_bytes * height;
  // Rows padded beyond reason, or data too short to expand into every row, are refused
  // before anything is allocated.
  if (total > static_cast<int64_t>(kMaxPicturePixels) * 4) return false;
  if (total > (encoded_end - kHeaderSize) * kMostBytesPerEncodedByte) return false;

  ByteString rows = ByteString::with_size(static_cast<int32_t>(total));
  if (!expand_runs(data + kHeaderSize, encoded_end - kHeaderSize, rows.writable_data(), total)) return false;

  ByteString pixels = ByteString::with_size(static_cast<int32_t>(width * height * 4));
  uint8_t* out = pixels.writable_data();
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + y * row_bytes;
    for (int64_t x = 0; x < width; ++x, out += 4) {
      if (paletted) {
        const uint8_t* rgb = palette + row[x] * 3;
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
      } else {
        out[0] = row[2 * plane_row + x];
        out[1] = row[plane_row + x];
        out[2] = row[x];
      }
      out[3] = 255;
    }
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pixels = static_cast<ByteString&&>(pixels);
  return true;
}
