#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package/embedded_frame.h"
#include "tests/common/package_builder.h"

namespace {

void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A minimal PE file: headers, and two sections whose raw data ends at 0x600.
std::vector<uint8_t> tiny_pe() {
  std::vector<uint8_t> f(0x600, 0);
  f[0] = 'M';
  f[1] = 'Z';
  put32(f, 0x3C, 0x80);
  std::memcpy(&f[0x80], "PE\0\0", 4);
  f[0x80 + 6] = 2;                   // NumberOfSections
  f[0x80 + 20] = 0xE0;               // SizeOfOptionalHeader (PE32)
  put32(f, 0x80 + 24 + 60, 0x200);   // SizeOfHeaders
  const size_t table = 0x80 + 24 + 0xE0;
  put32(f, table + 16, 0x200);       // .text: 0x200 bytes at 0x400 (listed first)
  put32(f, table + 20, 0x400);
  put32(f, table + 40 + 16, 0x200);  // .data: 0x200 bytes at 0x200
  put32(f, table + 40 + 20, 0x200);
  return f;
}

std::vector<uint8_t> framed(std::vector<uint8_t> image, const std::string& package) {
  uint8_t header[kFrameHeaderSize];
  write_frame_header(static_cast<int32_t>(package.size()), header);
  image.insert(image.end(), header, header + kFrameHeaderSize);
  image.insert(image.end(), package.begin(), package.end());
  return image;
}

std::string found(const std::vector<uint8_t>& file) {
  return string_of(find_embedded_package(file.data(), file.size()));
}

TEST(EmbeddedFrame, FoundBehindTheLastSectionEvenWithDataAppended) {
  EXPECT_EQ(pe_image_end(tiny_pe().data(), 0x600), 0x600);
  std::vector<uint8_t> file = framed(tiny_pe(), "package bytes");
  EXPECT_EQ(found(file), "package bytes");
  file.resize(file.size() + 4096, 0xCC);  // a signature's certificate table, say
  EXPECT_EQ(found(file), "package bytes");
}

TEST(EmbeddedFrame, MissingOrCutShortFramesGiveNothing) {
  std::vector<uint8_t> file = framed(tiny_pe(), "package bytes");
  EXPECT_EQ(found(tiny_pe()), "");                                        // no overlay
  EXPECT_EQ(found({file.begin(), file.end() - 1}), "");                   // cut short
  EXPECT_EQ(found({file.begin(), file.begin() + 0x600 + 6}), "");         // header cut
  std::vector<uint8_t> bad_magic = file;
  bad_magic[0x601] ^= 1;
  EXPECT_EQ(found(bad_magic), "");
  std::vector<uint8_t> huge = file;
  put32(huge, 0x600 + 8, 0xFFFFFFF0u);
  EXPECT_EQ(found(huge), "");
  std::vector<uint8_t> not_pe = file;
  not_pe[0x80] = 'X';
  EXPECT_EQ(found(not_pe), "");
  std::vector<uint8_t> section_beyond_file = file;
  put32(section_beyond_file, 0x80 + 24 + 0xE0 + 20, 0x7FFFFFF0u);
  EXPECT_EQ(found(section_beyond_file), "");
  EXPECT_EQ(found({}), "");
  // A section table that runs on past the image: the frame would overwrite its end.
  std::vector<uint8_t> table_beyond_image = framed(tiny_pe(), std::string(2000, '\0'));
  table_beyond_image[0x80 + 6] = 40;
  EXPECT_EQ(pe_image_end(table_beyond_image.data(), table_beyond_image.size()), -1);
}

}  // namespace
