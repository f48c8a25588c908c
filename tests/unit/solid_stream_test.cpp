// The solid archive's decoder: what comes out of a sound stream, and that every kind of
// damage, a stream asking for too much memory, and a refusing output all end in a
// failure, never in an archive taken for whole.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "package/install_package.h"
#include "package/names.h"
#include "package/solid_stream.h"
#include "tests/common/package_builder.h"

namespace {

// A section as mkinstaller writes it: the header, then an .xz stream (x86 filter, LZMA2,
// CRC-32) with a 64 KiB dictionary.
std::string solid_section(const std::string& archive, uint64_t stated_size, uint64_t product_size = 0) {
  // Preset 1 fills the LZMA2 options, and the dictionary is then set to 64 KiB. The filter array
  // ends with LZMA_VLI_UNKNOWN, as liblzma requires.
  lzma_options_lzma lzma;
  lzma_lzma_preset(&lzma, 1);
  lzma.dict_size = 64 << 10;
  lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The buffer is the input size plus half again plus 1024 bytes. If it were too small, the
  // encoder would return something other than LZMA_OK and the expectation would fail.
  std::vector<uint8_t> out(archive.size() + archive.size() / 2 + 1024);
  size_t written = 0;
  EXPECT_EQ(lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr,
                                      reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), out.data(),
                                      &written, out.size()),
            LZMA_OK);
  // The section is the solid header, holding the stated archive size and the product size,
  // followed directly by the `written` bytes of the .xz stream.
  uint8_t header[kSolidHeaderSize];
  write_solid_header(stated_size, product_size, header);
  return std::string(reinterpret_cast<char*>(header), sizeof header) +
         std::string(reinterpret_cast<char*>(out.data()), written);
}
// States the true archive size and a product size of 0.
std::string solid_section(const std::string& archive) { return solid_section(archive, archive.size()); }

// The dictionary size in the (first) block header's LZMA2 properties set to `code`, the
// header's CRC-32 made right again: a sound stream that asks for another dictionary.
std::string with_dictionary_code(std::string section, uint8_t code) {
  // The .xz stream header is 12 bytes, so the first block header starts here. Its first byte gives
  // the header size as (byte + 1) * 4: a byte of 2 means 12 bytes, including the trailing CRC-32.
  const size_t block = kSolidHeaderSize + 12;  // after the stream header
  const size_t header_size = (static_cast<uint8_t>(section[block]) + 1) * 4;
  // The LZMA2 filter ID 0x21 is followed by its properties size of 1, so the byte after the pair
  // is the dictionary code. The expectation checks that the match lies inside the block header.
  const size_t props = section.find("\x21\x01", block);
  EXPECT_LT(props, block + header_size);
  section[props + 2] = static_cast<char>(code);
  // The CRC-32 covers the block header minus its last four bytes and is stored in them least
  // significant byte first. This way only the dictionary request differs from a sound stream.
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(section.data() + block), header_size - 4, 0);
  for (int i = 0; i < 4; ++i) section[block + header_size - 4 + i] = static_cast<char>(crc >> (8 * i));
  return section;
}

// The counters start at -1, so the first progress report must exceed -1, and a decode that never
// reports progress leaves -1.
struct Decoded {
  SolidResult result;
  std::string archive;
  int64_t last_consumed = -1;
  int64_t total = -1;
};

// The lambdas capture nothing and get only the context pointer. The refuse flag therefore travels
// beside the Decoded it fills, and the progress lambda checks that consumed grows with every call.
Decoded decode(const std::string& section, int32_t view_size = kDefaultViewSize, bool refuse_output = false) {
  Decoded d{SolidResult::kDone, {}, -1, -1};
  struct Context {
    Decoded* d;
    bool refuse;
  } context{&d, refuse_output};
  auto write = [](void* c, const uint8_t* bytes, int32_t size) {
    Context& ctx = *static_cast<Context*>(c);
    if (ctx.refuse) return false;
    ctx.d->archive.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    return true;
  };
  auto progress = [](void* c, int64_t consumed, int64_t total) {
    Decoded& dd = *static_cast<Context*>(c)->d;
    EXPECT_GT(consumed, dd.last_consumed);
    dd.last_consumed = consumed;
    dd.total = total;
  };
  MemoryViews views(reinterpret_cast<const uint8_t*>(section.data()), static_cast<int64_t>(section.size()));
  // The section is decoded from offset 0 over its whole size, in windows of view_size bytes.
  d.result = decode_solid_archive(views, 0, views.size(), view_size, SolidOutput{write, progress, &context});
  return d;
}

std::string sample_archive() {
  std::string s;
  // i * 7919 % 1000 cycles through numbers below 1000 (919, 838, ...), so the text repeats and
  // compresses. Two entries in three end in 01 E8 instead of a line break.
  for (int i = 0; i < 40000; ++i) s += "entry " + std::to_string(i * 7919 % 1000) + (i % 3 ? "\x01\xE8" : "\n");
  return s;
}

TEST(SolidStream, DecodesWholeThroughWindowsOfAnySizeAndReportsProgressToTheEnd) {
  const std::string archive = sample_archive();
  const std::string section = solid_section(archive, archive.size(), 12345);
  const SolidHeader header = read_solid_header(reinterpret_cast<const uint8_t*>(section.data()), 16);
  EXPECT_TRUE(header.valid);
  EXPECT_EQ(header.archive_size, archive.size());
  EXPECT_EQ(header.product_size, 12345u);
  // Windows from a single byte up cut the stream at every kind of boundary. The last progress
  // value must equal the section minus the solid header, so consumed counts only .xz bytes, and
  // total must match it.
  for (int32_t view_size : {1, 7, 4096, kDefaultViewSize}) {
    const Decoded d = decode(section, view_size);
    EXPECT_EQ(d.result, SolidResult::kDone) << view_size;
    EXPECT_TRUE(d.archive == archive) << view_size;
    EXPECT_EQ(d.last_consumed, static_cast<int64_t>(section.size()) - kSolidHeaderSize);
    EXPECT_EQ(d.total, d.last_consumed);
  }
  // An empty archive still makes a complete .xz stream, which must decode as done.
  EXPECT_EQ(decode(solid_section("")).result, SolidResult::kDone);
}

TEST(SolidStream, DamageOfEveryKindFails) {
  const std::string archive = sample_archive();
  const std::string sound = solid_section(archive);
  std::string flipped = sound;
  flipped[sound.size() / 2] ^= 0x20;
  std::string bad_check = sound;
  bad_check[sound.size() - 40] ^= 0x01;
  const struct {
    const char* what;
    std::string section;
  } cases[] = {
      {"a byte changed in the middle", flipped},
      {"a byte changed near the end", bad_check},
      {"cut short", sound.substr(0, sound.size() - 100)},
      {"only the header", sound.substr(0, kSolidHeaderSize)},
      {"shorter than the header", sound.substr(0, 9)},
      {"a byte after the stream", sound + "x"},
      {"a second stream after it", sound + sound.substr(kSolidHeaderSize)},
      {"the size stated one too large", solid_section(archive, archive.size() + 1)},
      {"the size stated one too small", solid_section(archive, archive.size() - 1)},
      {"not a stream at all", std::string(16, '\0') + "PK\x03\x04 plain bytes, not .xz"},
  };
  // Every case must be kDamaged, whether read in windows of 5 bytes or of the default size.
  // Trailing bytes, a second stream, and a stated size off by one in either direction all count as
  // damage, not only changed bytes.
  for (const auto& c : cases) {
    for (int32_t view_size : {5, kDefaultViewSize}) {
      EXPECT_EQ(decode(c.section, view_size).result, SolidResult::kDamaged) << c.what << ", views of " << view_size;
    }
  }
}

TEST(SolidStream, TheDictionaryIsBoundedAt64MiB) {
  const std::string archive = sample_archive();
  const std::string sound = solid_section(archive);
  // LZMA2's code 28 is 64 MiB, 29 is 96 MiB, 40 is 3 GiB.
  const Decoded at_limit = decode(with_dictionary_code(sound, 28));
  // The code at the limit decodes completely and byte for byte, so the 64 MiB bound is inclusive.
  EXPECT_EQ(at_limit.result, SolidResult::kDone);
  EXPECT_TRUE(at_limit.archive == archive);
  // Asking for more than the bound ends in kTooLarge rather than kDamaged, although the header is
  // sound.
  EXPECT_EQ(decode(with_dictionary_code(sound, 29)).result, SolidResult::kTooLarge);
  EXPECT_EQ(decode(with_dictionary_code(sound, 40)).result, SolidResult::kTooLarge);
}

TEST(SolidStream, AnOutputThatRefusesStopsTheDecoding) {
  // When the output refuses its first write, the decoder stops with kNotWritten.
  EXPECT_EQ(decode(solid_section(sample_archive()), kDefaultViewSize, true).result, SolidResult::kNotWritten);
}

// The reader: the solid archive's section is the archive only where the archive section
// is empty, as mkinstaller writes it; a package with a ZIP archive reads as before.
TEST(SolidStream, TheReaderTakesTheSolidSectionOnlyInPlaceOfAnEmptyArchive) {
  namespace n = package_names;
  // The solid section encodes the bytes "zip bytes". The reader takes it as the archive when the
  // archive section is empty or missing, a non-empty ZIP archive takes precedence over it, and two
  // empty sections give kEmptyArchive.
  const std::string solid = solid_section("zip bytes");
  struct Case {
    const char* what;
    PackageBuilder package;
    PackageStatus status;
    bool solid;
    std::string archive;
  };
  Case cases[] = {
      {"empty archive, solid section", PackageBuilder().add(n::kArchiveName, "").add(n::kSolidArchiveName, solid),
       PackageStatus::kSound, true, solid},
      {"no archive section, solid section", PackageBuilder().add(n::kSolidArchiveName, solid), PackageStatus::kSound,
       true, solid},
      {"ZIP archive and solid section", PackageBuilder().add(n::kArchiveName, "PK").add(n::kSolidArchiveName, solid),
       PackageStatus::kSound, false, "PK"},
      {"empty archive, empty solid section", PackageBuilder().add(n::kArchiveName, "").add(n::kSolidArchiveName, ""),
       PackageStatus::kEmptyArchive, false, ""},
  };
  for (Case& c : cases) {
    const std::string bytes = c.package.build();
    const ByteString package = bytes_of(bytes);
    const PackageReading r = read_install_package(package);
    ASSERT_EQ(r.status, c.status) << c.what;
    // Only a sound reading has settings to check. package_part must give back the chosen section
    // unchanged, which for the solid one includes its header.
    if (r.status != PackageStatus::kSound) continue;
    EXPECT_EQ(r.settings.archive.solid, c.solid) << c.what;
    EXPECT_EQ(string_of(package_part(package, r.settings.archive)), c.archive) << c.what;
  }
}

}  // namespace
