// libFuzzer target over recognising a picture by its first bytes and reading the size
// its header declares: the answers must match a plain reading of each format's header,
// made here from the format descriptions with bounds-checked reads. mkinstaller accepts
// a cover exactly when the installer finds a way to show it.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "picture/cover_picture.h"
#include "picture/picture_format.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/mkinstaller/commands/pictures.h"

namespace {

// The input as the plain reading sees it: a byte at an offset, or nothing past the end.
struct Bytes {
  const uint8_t* data;
  int64_t size;
  bool has(int64_t offset, int64_t n) const { return offset >= 0 && offset + n <= size; }
  uint32_t le16(int64_t at) const { return data[at] | data[at + 1] << 8; }
  uint32_t le32(int64_t at) const { return le16(at) | le16(at + 2) << 16; }
  uint32_t be16(int64_t at) const { return data[at] << 8 | data[at + 1]; }
  uint32_t be32(int64_t at) const { return be16(at) << 16 | be16(at + 2); }
  bool starts_with(const std::string& magic) const {
    return has(0, static_cast<int64_t>(magic.size())) && std::string(data, data + magic.size()) == magic;
  }
};

PictureFormat plain_recognition(const Bytes& b) {
  struct Magic {
    std::string bytes;
    PictureFormat format;
  };
  const Magic magics[] = {
      {"BM", PictureFormat::kBmp},
      {"\xFF\xD8\xFF", PictureFormat::kJpeg},
      {"\x89PNG\r\n\x1A\n", PictureFormat::kPng},
      {"GIF87a", PictureFormat::kGif},
      {"GIF89a", PictureFormat::kGif},
      {std::string("\0\0\1\0", 4), PictureFormat::kIcon},
      {std::string("\0\0\2\0", 4), PictureFormat::kCursor},
  };
  for (const Magic& m : magics)
    if (b.starts_with(m.bytes)) return m.format;
  // PCX: manufacturer 10; versions 0, 2, 3, 4 and 5; encoding 1.
  if (b.has(0, 3) && b.data[0] == 10 && b.data[2] == 1) {
    const int version = b.data[1];
    if (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) return PictureFormat::kPcx;
  }
  return PictureFormat::kUnknown;
}

// The declared size, or false; signed 64-bit so that no reading can wrap.
bool plain_size(PictureFormat format, const Bytes& b, int64_t* w, int64_t* h) {
  switch (format) {
    case PictureFormat::kBmp: {
      // The file header and the info header's size and width, whatever its kind.
      if (!b.has(0, 26)) return false;
      const uint32_t header = b.le32(14);
      if (header == 12) {  // OS/2 core header: 16-bit unsigned sizes
        *w = b.le16(18);
        *h = b.le16(20);
        return true;
      }
      if (header < 40) return false;
      *w = static_cast<int32_t>(b.le32(18));
      const int64_t height = static_cast<int32_t>(b.le32(22));
      *h = height < 0 ? -height : height;
      return true;
    }
    case PictureFormat::kPng:
      if (!b.has(12, 12) || std::string(b.data + 12, b.data + 16) != "IHDR") return false;
      *w = b.be32(16);
      *h = b.be32(20);
      return true;
    case PictureFormat::kGif:
      if (!b.has(6, 4)) return false;
      *w = b.le16(6);
      *h = b.le16(8);
      return true;
    case PictureFormat::kJpeg:
      for (int64_t at = 2; b.has(at, 4);) {
        if (b.data[at] != 0xFF) return false;
        const int marker = b.data[at + 1];
        if (marker == 0xFF) {
          at += 1;
        } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
          at += 2;
        } else if (marker == 0xD9 || marker == 0xDA) {
          return false;
        } else {
          const int64_t length = b.be16(at + 2);
          if (length < 2) return false;
          const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                      marker != 0xCC;
          if (start_of_frame) {
            if (length < 7 || !b.has(at + 5, 4)) return false;
            *h = b.be16(at + 5);
            *w = b.be16(at + 7);
            return true;
          }
          at += 2 + length;
        }
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  const Bytes bytes{data, static_cast<int64_t>(size)};
  const int32_t n = static_cast<int32_t>(size);
  const PictureFormat format = recognise_picture(data, n);
  FUZZ_CHECK(format == plain_recognition(bytes));

  // Every format's header reader on every input, not only the recognised one: the
  // readers must stay inside the bytes whatever they are given.
  const PictureFormat sized[] = {PictureFormat::kBmp, PictureFormat::kJpeg, PictureFormat::kPng, PictureFormat::kGif,
                                 PictureFormat::kIcon, PictureFormat::kPcx};
  for (PictureFormat f : sized) {
    int32_t width = -7, height = -7;
    int64_t plain_w = 0, plain_h = 0;
    const bool found = declared_picture_size(f, data, n, &width, &height);
    const bool plain = plain_size(f, bytes, &plain_w, &plain_h) && plain_w >= 0 && plain_h >= 0 &&
                       plain_w <= INT32_MAX && plain_h <= INT32_MAX;
    FUZZ_CHECK(found == plain);
    if (found) {
      FUZZ_CHECK(width == plain_w && height == plain_h);
      // The limit, checked in 128-bit arithmetic against the same numbers.
      const __int128 pixels = static_cast<__int128>(width) * height;
      const bool acceptable = width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
                              pixels <= kMaxPicturePixels;
      FUZZ_CHECK(picture_size_acceptable(width, height) == acceptable);
    } else {
      FUZZ_CHECK(width == -7 && height == -7);
    }
  }

  const CoverPicture cover = read_cover_picture(data, n);
  FUZZ_CHECK(cover.format == format);
  FUZZ_CHECK((cover.problem == CoverProblem::kUnknownFormat) == (format == PictureFormat::kUnknown));
  // Whatever the way to the picture, its size is within the limits once it is shown.
  if (cover.problem == CoverProblem::kNone) {
    const bool icon = format == PictureFormat::kIcon || format == PictureFormat::kCursor;
    const bool pcx = format == PictureFormat::kPcx;
    FUZZ_CHECK(picture_size_acceptable(icon ? cover.icon_image.width : pcx ? cover.pcx.width : cover.width,
                                       icon ? cover.icon_image.height : pcx ? cover.pcx.height : cover.height));
  }
  FUZZ_CHECK(cover_problem(std::vector<uint8_t>(data, data + size)).empty() == (cover.problem == CoverProblem::kNone));
  return 0;
}
