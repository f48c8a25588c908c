// libFuzzer target over the PCX decoder: it must read nothing outside the input, and
// give exactly the picture that a plain decoder (written here from the format
// description, on std::vector) gives, or refuse what that decoder refuses.
#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <vector>

#include "picture/pcx_decoder.h"
#include "picture/picture_format.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct PlainPicture {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> bgra;
};

std::optional<PlainPicture> plain_decode(const std::vector<uint8_t>& file) {
  if (file.size() < 128 || file[0] != 10 || file[2] != 1) return std::nullopt;
  auto le16 = [&](size_t at) { return int64_t{file[at]} | int64_t{file[at + 1]} << 8; };
  const int bits = file[3], planes = file[65];
  const int64_t width = le16(8) - le16(4) + 1, height = le16(10) - le16(6) + 1, plane_row = le16(66);
  if (bits != 8 || (planes != 1 && planes != 3)) return std::nullopt;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
      width * height > kMaxPicturePixels || plane_row < width)
    return std::nullopt;
  // A 256-colour picture ends in 12 and its palette of 256 red-green-blue triples.
  const size_t palette_size = 1 + 256 * 3;
  std::vector<uint8_t> encoded(file.begin() + 128, file.end()), palette;
  if (planes == 1) {
    if (file.size() < 128 + palette_size || file[file.size() - palette_size] != 12) return std::nullopt;
    palette.assign(file.end() - 768, file.end());
    encoded.resize(encoded.size() - palette_size);
  }
  const int64_t row_bytes = plane_row * planes, total = row_bytes * height;
  // The decoder's two refusals of a size that the data cannot honestly describe: more
  // than 16 MB of rows, or more than a run of 63 bytes per two encoded bytes.
  if (total > int64_t{kMaxPicturePixels} * 4 || total > static_cast<int64_t>(encoded.size()) * 32) return std::nullopt;

  std::vector<uint8_t> rows;
  for (size_t i = 0; static_cast<int64_t>(rows.size()) < total;) {
    if (i >= encoded.size()) return std::nullopt;
    int64_t count = 1;
    uint8_t value = encoded[i++];
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (i >= encoded.size()) return std::nullopt;
      value = encoded[i++];
    }
    for (int64_t k = 0; k < count && static_cast<int64_t>(rows.size()) < total; ++k) rows.push_back(value);
  }

  PlainPicture picture{width, height, {}};
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const int64_t at = y * row_bytes + x;
      uint8_t red, green, blue;
      if (planes == 1) {
        red = palette[rows[at] * 3];
        green = palette[rows[at] * 3 + 1];
        blue = palette[rows[at] * 3 + 2];
      } else {
        red = rows[at];
        green = rows[at + plane_row];
        blue = rows[at + 2 * plane_row];
      }
      picture.bgra.insert(picture.bgra.end(), {blue, green, red, 255});
    }
  }
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  PcxImage image;
  const bool decoded = decode_pcx(data, static_cast<int32_t>(size), &image);
  const std::optional<PlainPicture> plain = plain_decode(std::vector<uint8_t>(data, data + size));
  FUZZ_CHECK(decoded == plain.has_value());
  if (!decoded) return 0;
  FUZZ_CHECK(image.width == plain->width && image.height == plain->height);
  FUZZ_CHECK(image.pixels.size() == static_cast<int64_t>(plain->bgra.size()));
  FUZZ_CHECK(std::vector<uint8_t>(image.pixels.data(), image.pixels.data() + image.pixels.size()) == plain->bgra);
  return 0;
}
