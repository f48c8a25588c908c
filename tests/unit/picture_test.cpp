// Picture recognition, icon-file reading, the PCX decoder and the way to a cover: what
// the installer reads from the package's icon and cover before any of it reaches a
// Windows decoder, and what mkinstaller therefore accepts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture/cover_picture.h"
#include "picture/icon_file.h"
#include "picture/pcx_decoder.h"
#include "picture/picture_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
Bytes of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- PCX ----

// Run-length encodes a stream the way PCX writers do: runs of 2 to 63 equal bytes, and
// single bytes of 0xC0 or more as runs of one.
Bytes rle(const Bytes& raw) {
  Bytes out;
  for (size_t i = 0; i < raw.size();) {
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63) ++n;
    if (n > 1 || raw[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
    out.push_back(raw[i]);
    i += n;
  }
  return out;
}

Bytes pcx_header(int width, int height, int planes, int plane_row) {
  Bytes h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  put16(h, 4, 10);  // a picture need not start at 0, 0
  put16(h, 6, 20);
  put16(h, 8, 10 + width - 1);
  put16(h, 10, 20 + height - 1);
  h[65] = static_cast<uint8_t>(planes);
  put16(h, 66, static_cast<uint32_t>(plane_row));
  return h;
}

// A 3 x 2 paletted picture: indices 0..5, palette entry i = (i*40, i*40+1, i*40+2).
Bytes paletted_pcx(Bytes* raw_rows = nullptr) {
  Bytes rows = {0, 1, 2, 0, 3, 4, 5, 0};  // plane rows are 4 bytes: even, padded
  if (raw_rows) *raw_rows = rows;
  Bytes file = pcx_header(3, 2, 1, 4);
  Bytes data = rle(rows);
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(12);
  for (int i = 0; i < 256; ++i) {
    file.push_back(static_cast<uint8_t>(i * 40));
    file.push_back(static_cast<uint8_t>(i * 40 + 1));
    file.push_back(static_cast<uint8_t>(i * 40 + 2));
  }
  return file;
}

std::vector<uint32_t> pixels_of(const PcxImage& image) {  // as 0xAARRGGBB
  std::vector<uint32_t> px;
  const uint8_t* p = image.pixels.data();
  for (int i = 0; i < image.width * image.height; ++i, p += 4)
    px.push_back((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
  return px;
}

TEST(Pcx, DecodesPalettedPictures) {
  PcxImage image;
  Bytes file = paletted_pcx();
  ASSERT_TRUE(decode_pcx(file.data(), static_cast<int32_t>(file.size()), &image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  auto colour = [](uint32_t i) { return 0xFF000000u | ((i * 40) & 0xFF) << 16 | ((i * 40 + 1) & 0xFF) << 8 | ((i * 40 + 2) & 0xFF); };
  EXPECT_EQ(pixels_of(image), (std::vector<uint32_t>{colour(0), colour(1), colour(2), colour(3), colour(4), colour(5)}));
}

TEST(Pcx, DecodesTrueColourPlanesAndRunsAcrossRows) {
  // 2 x 2, three planes per row (red, green, blue), each plane row 2 bytes. Every byte
  // is the same, so one run covers both rows: writers may run on across row ends.
  Bytes rows(12, 0x7F);
  rows[0] = 0xC5;  // a byte that must be written as a run of one
  Bytes file = pcx_header(2, 2, 3, 2);
  Bytes data = rle(rows);
  file.insert(file.end(), data.begin(), data.end());
  PcxImage image;
  ASSERT_TRUE(decode_pcx(file.data(), static_cast<int32_t>(file.size()), &image));
  EXPECT_EQ(pixels_of(image), (std::vector<uint32_t>{0xFFC57F7F, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F}));
  // A final run longer than the rest of the picture is cut, not written beyond it.
  Bytes overlong = pcx_header(2, 2, 3, 2);
  overlong.push_back(0xC0 | 63);
  overlong.push_back(9);
  ASSERT_TRUE(decode_pcx(overlong.data(), static_cast<int32_t>(overlong.size()), &image));
  EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(4, 0xFF090909));
}

Bytes read_picture(const char* name) {
  FILE* f = fopen((std::string(PICTURES_DIR) + name).c_str(), "rb");
  Bytes bytes;
  if (!f) return bytes;
  for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return bytes;
}

TEST(Pcx, DecodesWhatAnotherWriterMade) {
  // ImageMagick's PCX files (odd row lengths, its own run splitting): 31 x 20, a light
  // blue ground (C0 E0 FF) with a red (C0 20 20) or green (20 A0 20) disc in the middle.
  struct Case {
    const char* file;
    uint32_t disc;
  } cases[] = {{"cover24.pcx", 0xFFC02020}, {"cover8.pcx", 0xFF20A020}};
  for (const Case& c : cases) {
    Bytes file = read_picture(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    EXPECT_EQ(recognise_picture(file.data(), static_cast<int32_t>(file.size())), PictureFormat::kPcx);
    PcxImage image;
    ASSERT_TRUE(decode_pcx(file.data(), static_cast<int32_t>(file.size()), &image)) << c.file;
    ASSERT_EQ(image.width, 31);
    ASSERT_EQ(image.height, 20);
    std::vector<uint32_t> px = pixels_of(image);
    EXPECT_EQ(px[0], 0xFFC0E0FFu) << c.file;
    EXPECT_EQ(px[19 * 31 + 30], 0xFFC0E0FFu) << c.file;
    EXPECT_EQ(px[10 * 31 + 15], c.disc) << c.file;
  }
}

TEST(Pcx, RefusesDamagedAndUnsupportedFiles) {
  const Bytes good = paletted_pcx();
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  Bytes b = good;
  b.resize(127);
  cases.push_back({"shorter than the header", b});
  b = good;
  b[good.size() - 769] = 0;
  cases.push_back({"no palette marker", b});
  b = Bytes(good.begin(), good.begin() + 128);
  b.insert(b.end(), good.end() - 769, good.end());
  cases.push_back({"rows missing before the palette", b});
  b = good;
  b[3] = 4;
  cases.push_back({"4 bits per pixel", b});
  b = good;
  b[65] = 4;
  cases.push_back({"four planes", b});
  b = good;
  put16(b, 8, 5);  // x_max below x_min
  cases.push_back({"negative width", b});
  b = good;
  put16(b, 66, 2);  // plane row shorter than the width
  cases.push_back({"short plane rows", b});
  b = good;
  b[2] = 0;
  cases.push_back({"not run-length encoded", b});
  // 65535 x 65535 declared, a few bytes of data: refused before any allocation.
  b = pcx_header(1, 1, 3, 2);
  put16(b, 4, 0);
  put16(b, 6, 0);
  put16(b, 8, 0xFFFF);
  put16(b, 10, 0xFFFF);
  put16(b, 66, 0xFFFF);
  b.push_back(0xFF);
  b.push_back(0);
  cases.push_back({"huge declared size", b});
  // Within the pixel limit, but far more rows than the data could hold.
  b = pcx_header(2000, 2000, 1, 2000);
  b.push_back(0xFF);
  b.push_back(1);
  b.insert(b.end(), good.end() - 769, good.end());
  cases.push_back({"rows beyond what the data can expand to", b});
  for (const Case& c : cases) {
    PcxImage image;
    EXPECT_FALSE(decode_pcx(c.file.data(), static_cast<int32_t>(c.file.size()), &image)) << c.what;
    EXPECT_TRUE(image.pixels.empty()) << c.what;
  }
}

TEST(Pcx, EveryTruncationAndByteFlipIsHandled) {
  // Run under the sanitizers: no cut or changed byte may lead to a read or write out of
  // bounds, whatever the result.
  const Bytes good = paletted_pcx();
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    PcxImage image;
    decode_pcx(cut.data(), static_cast<int32_t>(cut.size()), &image);
  }
  for (size_t i = 0; i < 140 && i < good.size(); ++i) {
    for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(0xC1), uint8_t(0x3F)}) {
      Bytes changed = good;
      changed[i] = v;
      PcxImage image;
      if (decode_pcx(changed.data(), static_cast<int32_t>(changed.size()), &image)) {
        EXPECT_EQ(image.pixels.size(), image.width * image.height * 4);
      }
    }
  }
}

// ---- recognition and declared sizes ----

TEST(PictureFormat, RecognisesFormatsByTheirFirstBytes) {
  struct Case {
    std::string bytes;
    PictureFormat format;
  } cases[] = {
      {"BM....", PictureFormat::kBmp},
      {"\xFF\xD8\xFF\xE0", PictureFormat::kJpeg},
      {"\x89PNG\r\n\x1A\n....", PictureFormat::kPng},
      {"GIF87a", PictureFormat::kGif},
      {"GIF89a..", PictureFormat::kGif},
      {"GIF88a..", PictureFormat::kUnknown},
      {std::string("\0\0\1\0\1\0", 6), PictureFormat::kIcon},
      {std::string("\0\0\2\0\1\0", 6), PictureFormat::kCursor},
      {std::string("\x0A\x05\x01\x08", 4), PictureFormat::kPcx},
      {std::string("\x0A\x00\x01", 3), PictureFormat::kPcx},
      {std::string("\x0A\x01\x01", 3), PictureFormat::kUnknown},  // no PCX version 1
      {std::string("\x0A\x05\x00", 3), PictureFormat::kUnknown},  // not run-length encoded
      {"B", PictureFormat::kUnknown},
      {"\x89PNG", PictureFormat::kUnknown},
      {"", PictureFormat::kUnknown},
      {"plain text", PictureFormat::kUnknown},
  };
  for (const Case& c : cases) {
    Bytes b = of(c.bytes);
    EXPECT_EQ(recognise_picture(b.data(), static_cast<int32_t>(b.size())), c.format) << c.bytes;
  }
}

TEST(PictureFormat, ReadsTheDeclaredSize) {
  Bytes bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  put32(bmp, 14, 40);
  put32(bmp, 18, 94);
  put32(bmp, 22, static_cast<uint32_t>(-300));  // top-down rows
  Bytes core(26, 0);
  core[0] = 'B', core[1] = 'M';
  put32(core, 14, 12);
  put16(core, 18, 7);
  put16(core, 20, 9);
  Bytes png = of(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\x00\0\0\0\x20", 24));
  Bytes gif = of(std::string("GIF89a\x5E\0\x2C\x01", 10));
  // SOI, an APP0 segment, fill bytes, then SOF2 (progressive) with height 300, width 94.
  Bytes jpeg = of(std::string("\xFF\xD8\xFF\xE0\0\x04..\xFF\xFF\xC2\0\x0B\x08\x01\x2C\0\x5E\x03", 20));
  struct Case {
    PictureFormat format;
    Bytes bytes;
    int32_t width, height;
  } cases[] = {{PictureFormat::kBmp, bmp, 94, 300},   {PictureFormat::kBmp, core, 7, 9},
               {PictureFormat::kPng, png, 256, 32},   {PictureFormat::kGif, gif, 94, 300},
               {PictureFormat::kJpeg, jpeg, 94, 300}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(declared_picture_size(c.format, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // Every cut before the size fields ends is refused, not read beyond.
    for (size_t n = 0; n + 1 < c.bytes.size(); ++n) {
      Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n));
      int32_t cw = 0, ch = 0;
      if (declared_picture_size(c.format, cut.data(), static_cast<int32_t>(cut.size()), &cw, &ch)) {
        EXPECT_EQ(cw, c.width);
        EXPECT_EQ(ch, c.height);
      }
    }
  }
  // A JPEG whose scan starts before any frame declares no size.
  Bytes no_frame = of(std::string("\xFF\xD8\xFF\xDA\0\x02", 6));
  int32_t w, h;
  EXPECT_FALSE(declared_picture_size(PictureFormat::kJpeg, no_frame.data(), 6, &w, &h));
}

TEST(PictureFormat, LimitsThePictureSize) {
  EXPECT_TRUE(picture_size_acceptable(94, 300));
  EXPECT_TRUE(picture_size_acceptable(2048, 2048));
  EXPECT_FALSE(picture_size_acceptable(2048, 2049));
  EXPECT_FALSE(picture_size_acceptable(0, 10));
  EXPECT_FALSE(picture_size_acceptable(10, -1));
  EXPECT_FALSE(picture_size_acceptable(kMaxPictureSide + 1, 1));
  EXPECT_FALSE(picture_size_acceptable(int64_t(1) << 31, int64_t(1) << 31));
}

// ---- icon files ----

// An icon image in BITMAPINFOHEADER form, `side` pixels square, at `bits` per pixel.
Bytes bitmap_icon_image(int side, int bits) {
  int colours = bits <= 8 ? (1 << bits) : 0;
  int xor_row = (side * bits + 31) / 32 * 4, and_row = (side + 31) / 32 * 4;
  Bytes image(40 + colours * 4 + (xor_row + and_row) * side, 0);
  put32(image, 0, 40);
  put32(image, 4, static_cast<uint32_t>(side));
  put32(image, 8, static_cast<uint32_t>(side * 2));
  put16(image, 12, 1);
  put16(image, 14, static_cast<uint32_t>(bits));
  return image;
}

Bytes icon_file(const std::vector<Bytes>& images, uint16_t type = 1) {
  Bytes file(6 + 16 * images.size(), 0);
  put16(file, 2, type);
  put16(file, 4, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    put32(file, 6 + 16 * i + 8, static_cast<uint32_t>(images[i].size()));
    put32(file, 6 + 16 * i + 12, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), images[i].begin(), images[i].end());
  }
  return file;
}

TEST(IconFile, ChoosesTheImageNearestTheWantedSize) {
  Bytes png = of(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x30\0\0\0\x30", 24));
  Bytes file = icon_file({bitmap_icon_image(16, 4), bitmap_icon_image(32, 8), bitmap_icon_image(32, 32), png});
  struct Case {
    int32_t wanted, width, bits;
  } cases[] = {{16, 16, 4}, {32, 32, 32}, {20, 16, 4}, {30, 32, 32}, {64, 48, 0}, {0, 48, 0}};
  for (const Case& c : cases) {
    IconImage image;
    ASSERT_TRUE(choose_icon_image(file.data(), static_cast<int32_t>(file.size()), c.wanted, &image)) << c.wanted;
    EXPECT_EQ(image.width, c.width) << c.wanted;
    EXPECT_EQ(image.height, c.width) << c.wanted;
    EXPECT_EQ(image.bit_count, c.bits) << c.wanted;
    EXPECT_LE(image.offset + image.size, static_cast<int32_t>(file.size()));
  }
  // Cursor files have the same directory.
  Bytes cursor = icon_file({bitmap_icon_image(32, 1)}, 2);
  IconImage image;
  EXPECT_TRUE(choose_icon_image(cursor.data(), static_cast<int32_t>(cursor.size()), 32, &image));
}

TEST(IconFile, SkipsImagesThatLieAboutTheirBytes) {
  Bytes good = bitmap_icon_image(32, 8);
  Bytes file = icon_file({bitmap_icon_image(16, 8), good});
  const size_t second = 6 + 16;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool usable;  // the first image still is
  } cases[] = {
      {"offset beyond the file", [&](Bytes& f) { put32(f, second + 12, 0xFFFFFF00); }, true},
      {"size beyond the file", [&](Bytes& f) { put32(f, second + 8, 0x7FFFFFFF); }, true},
      {"header declares more rows than there are bytes",
       [&](Bytes& f) { put32(f, f.size() - good.size() + 8, 200); }, true},
      {"width above 256", [&](Bytes& f) { put32(f, f.size() - good.size() + 4, 300); }, true},
      {"odd double height", [&](Bytes& f) { put32(f, f.size() - good.size() + 8, 63); }, true},
      {"compressed bitmap", [&](Bytes& f) { put32(f, f.size() - good.size() + 16, 1); }, true},
      {"not an icon directory", [&](Bytes& f) { put16(f, 2, 3); }, false},
      {"no images", [&](Bytes& f) { put16(f, 4, 0); }, false},
      {"more images than the file holds", [&](Bytes& f) { f.resize(6 + 16); put16(f, 4, 500); }, false},
  };
  for (const Case& c : cases) {
    Bytes damaged = file;
    c.damage(damaged);
    IconImage image;
    bool found = choose_icon_image(damaged.data(), static_cast<int32_t>(damaged.size()), 32, &image);
    EXPECT_EQ(found, c.usable) << c.what;
    if (found) {
      EXPECT_EQ(image.width, 16) << c.what;
    }
  }
  for (size_t n = 0; n < file.size(); ++n) {  // under the sanitizers: no read beyond any cut
    IconImage image;
    choose_icon_image(file.data(), static_cast<int32_t>(n), 0, &image);
  }
}

// ---- the cover ----

TEST(CoverPicture, ShowsEveryPictureOfTheTestSet) {
  struct Case {
    const char* file;
    PictureFormat format;
  } cases[] = {{"cover.bmp", PictureFormat::kBmp}, {"cover.gif", PictureFormat::kGif},
               {"cover.jpg", PictureFormat::kJpeg}, {"cover.png", PictureFormat::kPng},
               {"cover.ico", PictureFormat::kIcon}, {"cover24.pcx", PictureFormat::kPcx},
               {"cover8.pcx", PictureFormat::kPcx}};
  for (const Case& c : cases) {
    Bytes file = read_picture(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    CoverPicture cover = read_cover_picture(file.data(), static_cast<int32_t>(file.size()));
    EXPECT_EQ(cover.format, c.format) << c.file;
    EXPECT_EQ(cover.problem, CoverProblem::kNone) << c.file;
    // Each way to the picture knows its size.
    const bool icon = c.format == PictureFormat::kIcon, pcx = c.format == PictureFormat::kPcx;
    const int32_t width = icon ? cover.icon_image.width : pcx ? cover.pcx.width : cover.width;
    const int32_t height = icon ? cover.icon_image.height : pcx ? cover.pcx.height : cover.height;
    EXPECT_TRUE(picture_size_acceptable(width, height)) << c.file << " " << width << " x " << height;
  }
  Bytes pcx = read_picture("cover8.pcx");
  CoverPicture cover = read_cover_picture(pcx.data(), static_cast<int32_t>(pcx.size()));
  EXPECT_EQ(cover.pcx.width, 31);
  EXPECT_EQ(cover.pcx.pixels.size(), 31 * 20 * 4);
  Bytes cursor = icon_file({bitmap_icon_image(32, 1)}, 2);
  cover = read_cover_picture(cursor.data(), static_cast<int32_t>(cursor.size()));
  EXPECT_EQ(cover.problem, CoverProblem::kNone);
  EXPECT_EQ(cover.icon_image.width, 32);
}

TEST(CoverPicture, NamesWhyACoverShowsNothing) {
  Bytes pcx_version_1 = read_picture("cover8.pcx");
  ASSERT_FALSE(pcx_version_1.empty());
  pcx_version_1[1] = 1;  // decodable, but the installer does not recognise version 1
  Bytes pcx_cut = read_picture("cover24.pcx");
  pcx_cut.resize(200);
  Bytes bmp_huge(54, 0);
  bmp_huge[0] = 'B', bmp_huge[1] = 'M';
  put32(bmp_huge, 14, 40);
  put32(bmp_huge, 18, 20000);
  put32(bmp_huge, 22, 10);
  // The one image of cover.ico (at offset 22) marked as compressed: not an image the
  // installer draws, though its bytes lie inside the file.
  Bytes icon_compressed = read_picture("cover.ico");
  ASSERT_EQ(icon_compressed.size(), 4286u);
  put32(icon_compressed, 22 + 16, 1);
  struct Case {
    const char* what;
    Bytes bytes;
    CoverProblem problem;
  } cases[] = {
      {"empty", {}, CoverProblem::kUnknownFormat},
      {"text", of("a cover"), CoverProblem::kUnknownFormat},
      {"PCX of version 1", pcx_version_1, CoverProblem::kUnknownFormat},
      {"PCX cut before its last row", pcx_cut, CoverProblem::kPcxNotDecodable},
      {"BMP 20000 pixels wide", bmp_huge, CoverProblem::kSizeBeyondLimits},
      {"BMP cut in its header", Bytes(bmp_huge.begin(), bmp_huge.begin() + 20), CoverProblem::kNoDeclaredSize},
      {"icon with a compressed bitmap only", icon_compressed, CoverProblem::kNoUsableIconImage},
  };
  // The same icon is no window icon either, whatever size is wanted.
  for (int32_t side : {0, 16, 32}) {
    IconImage image;
    EXPECT_FALSE(choose_icon_image(icon_compressed.data(), static_cast<int32_t>(icon_compressed.size()), side, &image));
  }
  for (const Case& c : cases) {
    CoverPicture cover = read_cover_picture(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(cover.problem, c.problem) << c.what;
    EXPECT_TRUE(cover.pcx.pixels.empty()) << c.what;
  }
  // Version 1 differs from a shown picture in that byte alone.
  PcxImage image;
  EXPECT_TRUE(decode_pcx(pcx_version_1.data(), static_cast<int32_t>(pcx_version_1.size()), &image));
}

}  // namespace
