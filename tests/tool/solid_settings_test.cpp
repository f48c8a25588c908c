#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "package/solid_stream.h"
#include "text/byte_string.h"
#include "tools/mkinstaller/archive/memory_sink.h"
#include "tools/mkinstaller/archive/solid_reader.h"
#include "tools/mkinstaller/archive/solid_writer.h"

namespace {

constexpr uint64_t MiB = 1u << 20;

// How the solid stream is cut, by level and product size: the dictionary, the blocks that
// several cores compress at once, and level 9's one block.
TEST(SolidSettings, DictionaryAndBlocksByLevelAndProductSize) {
  struct Case {
    int level;
    uint64_t product;
    uint64_t dictionary;
    uint64_t block_size;  // 0: one block
  };
  const Case cases[] = {
      {6, 1 * MiB, 2 * MiB, 0},                        // no larger than the product needs
      {6, 15 * MiB, 8 * MiB, 0},                       // too small to be worth cutting
      {6, 120 * MiB, 8 * MiB, 61 * MiB},               // two halves
      {6, 3072 * MiB, 8 * MiB, 3072 * MiB / 48 + MiB}, // 48 blocks of at most 64 MiB
      {1, 120 * MiB, 1 * MiB, 61 * MiB},               // xz's preset 1: a 1 MiB dictionary
      {9, 120 * MiB, 64 * MiB, 0},                     // the smallest: one block
      {9, 3072 * MiB, 64 * MiB, 0},
  };
  for (const Case& c : cases) {
    const SolidSettings s = solid_settings(c.level, c.product);
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.product / MiB) + " MiB");
    EXPECT_EQ(s.dictionary_size, c.dictionary);
    EXPECT_LE(s.dictionary_size, kSolidDictionaryLimit);
    EXPECT_EQ(s.block_size, c.block_size);
  }
}

std::vector<uint8_t> solid_of(const std::vector<uint8_t>& archive, int level, unsigned threads) {
  MemorySink target;
  SolidArchiveSink solid(target, level, threads);
  solid.product_size(archive.size());
  for (size_t at = 0; at < archive.size(); at += 1000003)
    solid.write(archive.data() + at, std::min<size_t>(1000003, archive.size() - at));
  solid.finish();
  return target.bytes;
}

// A product large enough to be cut into two blocks: one thread or three write the same
// bytes, and the stream decodes to what went in.
TEST(SolidSettings, BlocksGiveTheSameBytesOnAnyNumberOfThreads) {
  std::vector<uint8_t> archive(17 * MiB);
  std::mt19937 random(7);
  for (size_t i = 0; i < archive.size(); i += 4) {  // compressible, not trivially
    const uint32_t word = random() % 64;
    archive[i] = static_cast<uint8_t>('a' + word % 26);
    archive[i + 1] = static_cast<uint8_t>(word);
  }
  // Level 1, the quickest, cuts it in two.
  ASSERT_NE(solid_settings(1, archive.size()).block_size, 0u);
  const std::vector<uint8_t> one = solid_of(archive, 1, 1);
  const std::vector<uint8_t> three = solid_of(archive, 1, 3);
  EXPECT_EQ(one, three);
  const std::string back = decompress_solid_archive(ByteString::view_of(one.data(), static_cast<int32_t>(one.size())));
  EXPECT_TRUE(back.size() == archive.size() && std::equal(back.begin(), back.end(), archive.begin()));
}

}  // namespace
