#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/pe_headers.h"

namespace {

constexpr size_t kPe = 0x40;
constexpr size_t kOptional = kPe + 24;

void put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t count_field(bool pe32_plus) { return pe32_plus ? kPe32PlusDirectoryCount : kPe32DirectoryCount; }

// Headers with `directories` data directories and an optional header just large enough
// for them, then two section headers.
std::vector<uint8_t> headers(bool pe32_plus, uint32_t directories) {
  const size_t optional_size = count_field(pe32_plus) + 4 + 8 * directories;
  std::vector<uint8_t> f(kOptional + optional_size + 2 * kPeSectionHeaderSize, 0);
  f[0] = 'M';
  f[1] = 'Z';
  put32(f, 0x3C, kPe);
  std::memcpy(&f[kPe], "PE\0\0", 4);
  put16(f, kPe + 6, 2);
  put16(f, kPe + 20, static_cast<uint32_t>(optional_size));
  put16(f, kOptional, pe32_plus ? 0x20B : 0x10B);
  put32(f, kOptional + kPeSizeOfHeaders, 0x400);
  put32(f, kOptional + count_field(pe32_plus), directories);
  const size_t table = kOptional + optional_size;
  for (uint32_t i = 0; i < 2; ++i) {
    put32(f, table + 40 * i + 8, 0x100 + i);     // virtual size
    put32(f, table + 40 * i + 12, 0x1000 * (i + 1));  // virtual address
    put32(f, table + 40 * i + 16, 0x200);         // raw size
    put32(f, table + 40 * i + 20, 0x400 + 0x200 * i);  // raw offset
  }
  return f;
}

TEST(PeHeaders, TellsAFileThatIsNoPeFromOneCutShort) {
  struct Case {
    const char* what;
    size_t keep;            // bytes of the headers given to the reader
    size_t signature_at;    // where e_lfanew points
    bool damage_signature;
    bool damage_mz;
    PeHeadersRead expected;
  };
  const Case cases[] = {
      {"whole", SIZE_MAX, kPe, false, false, PeHeadersRead::kOk},
      {"shorter than a DOS header", 63, kPe, false, false, PeHeadersRead::kNotPe},
      {"no MZ", SIZE_MAX, kPe, false, true, PeHeadersRead::kNotPe},
      {"another signature", SIZE_MAX, kPe, true, false, PeHeadersRead::kNotPe},
      {"signature beyond the bytes", SIZE_MAX, 0xFFFFFFF0u, false, false, PeHeadersRead::kCutShort},
      {"signature cut", kPe + 3, kPe, false, false, PeHeadersRead::kCutShort},
      {"file header cut", kPe + 23, kPe, false, false, PeHeadersRead::kCutShort},
      {"file header whole", kPe + 24, kPe, false, false, PeHeadersRead::kOk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = headers(false, 16);
    put32(f, 0x3C, static_cast<uint32_t>(c.signature_at));
    if (c.damage_signature) f[kPe + 1] = 'X';
    if (c.damage_mz) f[0] = 'N';
    const PeHeaders pe(f.data(), std::min(c.keep, f.size()));
    EXPECT_EQ(pe.status(), c.expected) << c.what;
  }
  EXPECT_EQ(PeHeaders(nullptr, 4096).status(), PeHeadersRead::kNotPe);
}

TEST(PeHeaders, ReadsTheFieldsOfBothKinds) {
  for (bool pe32_plus : {false, true}) {
    const std::vector<uint8_t> f = headers(pe32_plus, 16);
    const PeHeaders pe(f.data(), f.size());
    ASSERT_TRUE(pe.valid());
    EXPECT_EQ(pe.kind(), pe32_plus ? PeKind::kPe32Plus : PeKind::kPe32);
    EXPECT_EQ(pe.section_count(), 2u);
    EXPECT_EQ(pe.optional_header(), kOptional);
    EXPECT_EQ(pe.section_table(), kOptional + count_field(pe32_plus) + 4 + 8 * 16);
    uint32_t headers_size = 0;
    EXPECT_TRUE(pe.optional_field(kPeSizeOfHeaders, &headers_size));
    EXPECT_EQ(headers_size, 0x400u);
    uint64_t entry = 0;
    ASSERT_TRUE(pe.data_directory(kPeSecurityDirectory, &entry));
    EXPECT_EQ(entry, kOptional + count_field(pe32_plus) + 4 + 8 * kPeSecurityDirectory);
    PeSection second;
    ASSERT_TRUE(pe.section(1, &second));
    EXPECT_EQ(second.virtual_size, 0x101u);
    EXPECT_EQ(second.virtual_address, 0x2000u);
    EXPECT_EQ(second.raw_size, 0x200u);
    EXPECT_EQ(second.raw_offset, 0x600u);
  }
}

TEST(PeHeaders, ADataDirectoryIsThereOnlyWhenTheHeaderListsAndHoldsIt) {
  for (bool pe32_plus : {false, true}) {
    uint64_t entry = 0;
    // Two directories listed: the resource entry is not among them.
    std::vector<uint8_t> f = headers(pe32_plus, 2);
    EXPECT_FALSE(PeHeaders(f.data(), f.size()).data_directory(kPeResourceDirectory, &entry));
    EXPECT_TRUE(PeHeaders(f.data(), f.size()).data_directory(1, &entry));
    // Sixteen listed, but the optional header's size ends inside the resource entry:
    // reading it would read the first section header.
    f = headers(pe32_plus, 16);
    put16(f, kPe + 20, static_cast<uint32_t>(count_field(pe32_plus) + 4 + 8 * 2 + 4));
    EXPECT_FALSE(PeHeaders(f.data(), f.size()).data_directory(kPeResourceDirectory, &entry));
    EXPECT_TRUE(PeHeaders(f.data(), f.size()).data_directory(1, &entry));
    // The count itself beyond the optional header's size.
    put16(f, kPe + 20, static_cast<uint32_t>(count_field(pe32_plus)));
    EXPECT_FALSE(PeHeaders(f.data(), f.size()).data_directory(0, &entry));
    // An optional header of no known kind has no directories to speak of.
    f = headers(pe32_plus, 16);
    put16(f, kOptional, 0x107);
    EXPECT_EQ(PeHeaders(f.data(), f.size()).kind(), PeKind::kOther);
    EXPECT_FALSE(PeHeaders(f.data(), f.size()).data_directory(0, &entry));
  }
  // The magic beyond the bytes.
  const std::vector<uint8_t> f = headers(false, 16);
  EXPECT_EQ(PeHeaders(f.data(), kOptional + 1).kind(), PeKind::kMissing);
}

TEST(PeHeaders, FieldsBeyondTheBytesReadAsAbsent) {
  const std::vector<uint8_t> f = headers(false, 16);
  const size_t second_section = kOptional + kPe32DirectoryCount + 4 + 8 * 16 + 40;
  PeSection s;
  // The placement fields end 24 bytes into a section header; its name and the rest are
  // not needed to read them.
  EXPECT_TRUE(PeHeaders(f.data(), second_section + 24).section(1, &s));
  EXPECT_FALSE(PeHeaders(f.data(), second_section + 23).section(1, &s));
  uint32_t value = 0;
  EXPECT_TRUE(PeHeaders(f.data(), kOptional + kPeSizeOfHeaders + 4).optional_field(kPeSizeOfHeaders, &value));
  EXPECT_FALSE(PeHeaders(f.data(), kOptional + kPeSizeOfHeaders + 3).optional_field(kPeSizeOfHeaders, &value));
  EXPECT_EQ(value, 0u);
}

}  // namespace
