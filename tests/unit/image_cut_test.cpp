#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "package/embedded_frame.h"
#include "package/image_cut.h"

namespace {

void put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(f[at + i]) << (8 * i);
  return v;
}

constexpr size_t kPe = 0x80;
constexpr size_t kOptional = kPe + 24;
constexpr size_t kImageEnd = 0x600;

// Offset of the count of data directories after the optional header's start.
size_t count_field(bool pe32_plus) { return pe32_plus ? 108 : 92; }
size_t security_entry(bool pe32_plus) { return kOptional + count_field(pe32_plus) + 4 + 8 * 4; }

// A stub as a signing tool leaves it: one section ending at 0x600, a checksum, and
// behind the image a certificate table (WIN_CERTIFICATE: length, revision 2.0, type
// PKCS#7) that the security entry of the data directories points to by file offset.
std::vector<uint8_t> signed_stub(bool pe32_plus, uint32_t directories = 16) {
  const size_t optional_size = count_field(pe32_plus) + 4 + 8 * 16;
  std::vector<uint8_t> f(kImageEnd, 0);
  f[0] = 'M';
  f[1] = 'Z';
  put32(f, 0x3C, kPe);
  std::memcpy(&f[kPe], "PE\0\0", 4);
  put16(f, kPe + 4, pe32_plus ? 0x8664 : 0x14C);
  put16(f, kPe + 6, 1);
  put16(f, kPe + 20, static_cast<uint32_t>(optional_size));
  put16(f, kOptional, pe32_plus ? 0x20B : 0x10B);
  put32(f, kOptional + 60, 0x200);         // SizeOfHeaders
  put32(f, kOptional + 64, 0x1234ABCD);    // CheckSum of the signed file
  put32(f, kOptional + count_field(pe32_plus), directories);
  put32(f, kOptional + count_field(pe32_plus) + 4 + 8 * 2, 0x2000);  // a resource entry, kept
  put32(f, kOptional + count_field(pe32_plus) + 4 + 8 * 2 + 4, 0x40);
  const size_t table = kOptional + optional_size;
  std::memcpy(&f[table], ".text\0\0\0", 8);
  put32(f, table + 16, 0x400);  // raw size
  put32(f, table + 20, 0x200);  // raw offset
  for (size_t i = 0x200; i < kImageEnd; ++i) f[i] = static_cast<uint8_t>(i * 7);
  // The certificate table, eight-byte aligned behind the image.
  std::vector<uint8_t> certificate(0x28, 0xC5);
  put32(certificate, 0, static_cast<uint32_t>(certificate.size()));
  put16(certificate, 4, 0x0200);
  put16(certificate, 6, 0x0002);
  if (directories > 4) {
    put32(f, security_entry(pe32_plus), kImageEnd);
    put32(f, security_entry(pe32_plus) + 4, static_cast<uint32_t>(certificate.size()));
  }
  f.insert(f.end(), certificate.begin(), certificate.end());
  return f;
}

TEST(ImageCut, SignedStubBecomesAnUnsignedImage) {
  struct Case {
    const char* what;
    bool pe32_plus;
    uint32_t directories;
  } cases[] = {
      {"PE32, sixteen directories", false, 16},
      {"PE32+, sixteen directories", true, 16},
      {"PE32, the security entry the last one listed", false, 5},
      {"PE32, too few directories to list a security entry", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = signed_stub(c.pe32_plus, c.directories);
    const std::vector<uint8_t> before = file;
    ASSERT_EQ(cut_unsigned_image(file.data(), file.size()), static_cast<int64_t>(kImageEnd));
    const size_t entry = security_entry(c.pe32_plus);
    EXPECT_EQ(get32(file, entry), 0u);
    EXPECT_EQ(get32(file, entry + 4), 0u);
    EXPECT_EQ(get32(file, kOptional + 64), 0u);  // CheckSum
    // Nothing else of the image changes: the resource entry, the section, the code.
    for (size_t i = 0; i < kImageEnd; ++i) {
      const bool cleared = (i >= entry && i < entry + 8) || (i >= kOptional + 64 && i < kOptional + 68);
      if (!cleared) ASSERT_EQ(file[i], before[i]) << "byte " << i;
    }
    // The cut image is a whole PE file again, with nothing behind it.
    std::vector<uint8_t> image(file.begin(), file.begin() + kImageEnd);
    EXPECT_EQ(pe_image_end(image.data(), image.size()), static_cast<int64_t>(kImageEnd));
  }
}

TEST(ImageCut, FilesThatAreNoImageAreLeftAlone) {
  struct Case {
    const char* what;
    size_t at;  // a byte to spoil, or the length to cut the file to
    bool truncate;
    uint8_t value;
  } cases[] = {
      {"no MZ", 0, false, 'X'},
      {"no PE signature", kPe, false, 'X'},
      {"unknown optional header magic", kOptional, false, 0x07},
      {"section beyond the file", 0, true, 0},
      {"headers cut short", kPe + 30, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = signed_stub(false);
    if (c.truncate) {
      file.resize(c.at == 0 ? kImageEnd - 1 : c.at);
    } else {
      file[c.at] = c.value;
    }
    const std::vector<uint8_t> before = file;
    EXPECT_EQ(cut_unsigned_image(file.data(), file.size()), -1);
    EXPECT_EQ(file, before);
  }
  EXPECT_EQ(cut_unsigned_image(nullptr, 0), -1);
}

TEST(ImageCut, HeadersAloneAreEnoughToClearTheSignature) {
  // A caller that copies a large file in views patches only its first page.
  std::vector<uint8_t> file = signed_stub(true);
  ASSERT_TRUE(clear_image_signature(file.data(), 0x200));
  EXPECT_EQ(get32(file, security_entry(true)), 0u);
  EXPECT_EQ(get32(file, kOptional + 64), 0u);
  std::vector<uint8_t> short_headers = signed_stub(true);
  EXPECT_FALSE(clear_image_signature(short_headers.data(), kOptional + 40));
  EXPECT_EQ(get32(short_headers, kOptional + 64), 0x1234ABCDu);
}

}  // namespace
