// libFuzzer target over choosing an image from an icon or cursor file. The first input
// byte picks the wanted width, the rest is the file. The choice must lie inside the file,
// its header must hold as many bytes as the system will read for it, and it must be the
// one a plain reading of every directory entry ranks first. An icon that mkinstaller
// accepts must be one from which the installer makes its window icon.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <optional>

#include <vector>

#include "picture/icon_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/mkinstaller/commands/pictures.h"

namespace {

struct Bytes {
  const uint8_t* data;
  int64_t size;
  bool has(int64_t offset, int64_t n) const { return offset >= 0 && n >= 0 && offset + n <= size; }
  uint32_t le16(int64_t at) const { return data[at] | data[at + 1] << 8; }
  uint32_t le32(int64_t at) const { return le16(at) | le16(at + 2) << 16; }
  uint32_t be32(int64_t at) const { return static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]; }
};

// One directory entry's image read plainly: a PNG stream, or a BITMAPINFOHEADER whose
// colour table, colour rows and 1-bit mask rows all fit in the entry's bytes.
std::optional<IconImage> plain_image(const Bytes& file, int64_t offset, int64_t bytes) {
  const Bytes image{file.data + offset, bytes};
  IconImage out;
  out.offset = static_cast<int32_t>(offset);
  out.size = static_cast<int32_t>(bytes);
  if (image.has(0, 24) && memcmp(image.data, "\x89PNG\r\n\x1A\n", 8) == 0 && memcmp(image.data + 12, "IHDR", 4) == 0) {
    const int64_t w = image.be32(16), h = image.be32(20);
    if (w < 1 || h < 1 || w > 256 || h > 256) return std::nullopt;
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    out.bit_count = 0;
    return out;
  }
  if (!image.has(0, 40) || image.le32(0) != 40) return std::nullopt;
  const int64_t width = static_cast<int32_t>(image.le32(4));
  const int64_t both_heights = static_cast<int32_t>(image.le32(8));
  const int64_t planes = image.le16(12), bits = image.le16(14);
  if (width < 1 || width > 256 || both_heights < 2 || both_heights % 2 != 0 || both_heights / 2 > 256) return std::nullopt;
  if (planes != 1 || image.le32(16) != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  int64_t colours = 0;
  if (bits <= 8) colours = image.le32(32) != 0 ? image.le32(32) : int64_t{1} << bits;
  if (colours > 256) return std::nullopt;
  const int64_t height = both_heights / 2;
  const int64_t colour_row = (width * bits + 31) / 32 * 4, mask_row = (width + 31) / 32 * 4;
  if (!image.has(0, 40 + colours * 4 + (colour_row + mask_row) * height)) return std::nullopt;
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.bit_count = static_cast<int32_t>(bits);
  return out;
}

// Smaller is better: distance from the wanted width (or the width itself, negated,
// when the largest is wanted), then more colours; a PNG image counts as 32 bits.
struct Rank {
  int64_t distance;
  int64_t fewer_colours;
  bool operator<(const Rank& o) const {
    return distance != o.distance ? distance < o.distance : fewer_colours < o.fewer_colours;
  }
};

Rank rank_of(const IconImage& image, int32_t wanted) {
  const int64_t distance = wanted == 0 ? -int64_t{image.width} : image.width > wanted ? image.width - wanted : wanted - image.width;
  return {distance, -int64_t{image.bit_count == 0 ? 32 : image.bit_count}};
}

std::optional<IconImage> plain_choice(const Bytes& file, int32_t wanted) {
  if (!file.has(0, 6) || file.le16(0) != 0 || (file.le16(2) != 1 && file.le16(2) != 2)) return std::nullopt;
  std::optional<IconImage> best;
  for (int64_t i = 0; i < file.le16(4) && file.has(6 + 16 * i, 16); ++i) {
    const int64_t bytes = file.le32(6 + 16 * i + 8), offset = file.le32(6 + 16 * i + 12);
    if (!file.has(offset, bytes) || offset >= file.size) continue;
    std::optional<IconImage> image = plain_image(file, offset, bytes);
    if (image && (!best || rank_of(*image, wanted) < rank_of(*best, wanted))) best = image;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  // The sides the installer asks for, and any other width.
  const int32_t wanted_sides[] = {0, 16, 32, 48, 256};
  const int32_t wanted = data[0] < 5 ? wanted_sides[data[0]] : data[0];
  const uint8_t* file = data + 1;
  const int32_t file_size = static_cast<int32_t>(size - 1);

  IconImage chosen;
  const bool found = choose_icon_image(file, file_size, wanted, &chosen);
  const std::optional<IconImage> plain = plain_choice(Bytes{file, file_size}, wanted);
  FUZZ_CHECK(found == plain.has_value());
  if (icon_file_problem(std::vector<uint8_t>(file, file + file_size)).empty()) FUZZ_CHECK(found);
  if (!found) return 0;
  FUZZ_CHECK(chosen.offset >= 0 && chosen.size >= 0 && int64_t{chosen.offset} + chosen.size <= file_size);
  FUZZ_CHECK(chosen.offset == plain->offset && chosen.size == plain->size);
  FUZZ_CHECK(chosen.width == plain->width && chosen.height == plain->height && chosen.bit_count == plain->bit_count);
  return 0;
}
