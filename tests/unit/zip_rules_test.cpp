// The archive rules that the installer applies and mkinstaller must meet: the test of
// the archive's first bytes and the refusals of entry names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip_rules/archive_start.h"
#include "zip_rules/entry_paths.h"

namespace {

TEST(ArchiveStart, TheSignatureAtOffsetZeroAndANamedFirstEntry) {
  std::vector<uint8_t> header(32, 0);
  header[0] = 'P', header[1] = 'K', header[2] = 3, header[3] = 4;
  EXPECT_FALSE(archive_start_acceptable(header.data(), header.size()));  // nameless, small
  header[26] = 1;  // name of one byte
  EXPECT_TRUE(archive_start_acceptable(header.data(), header.size()));
  EXPECT_FALSE(archive_start_acceptable(header.data(), 31));
  // The upper half of the first entry's 32-bit size counts too: bytes 24 and 25 alone
  // make the value positive.
  std::vector<uint8_t> sized = header;
  sized[26] = 0;
  sized[24] = 1;
  EXPECT_TRUE(archive_start_acceptable(sized.data(), sized.size()));
  std::vector<uint8_t> negative = header;
  negative[27] = 0x80;  // negative as a signed value
  EXPECT_FALSE(archive_start_acceptable(negative.data(), negative.size()));
  // The same archive behind anything else, a stub say, is not accepted.
  std::vector<uint8_t> behind = {'M', 'Z'};
  behind.insert(behind.end(), header.begin(), header.end());
  EXPECT_FALSE(archive_start_acceptable(behind.data(), behind.size()));
}

bool gbk_lead_byte(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

TEST(EntryNames, NamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    bool leaves;
  } cases[] = {
      {"a/b.txt", false},
      {"../a.txt", true},
      {"a/../b.txt", true},
      {"a\\..\\b.txt", true},
      {"a/..", true},
      {"..", true},
      {"a/...", false},
      {"a/..b", false},
      {"C:/a.txt", true},
      {"a.txt:stream", true},
      // "乗.." (81 5C 2E 2E): Windows cuts at the trail byte 5C, so a ".." part follows.
      {"\x81\x5C..", true},
      {"\x81\x5C.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_name_leaves_folder(Text(c.name)), c.leaves) << c.name;
}

TEST(EntryNames, TargetPathsKeepTrailBytesThatLookLikeBackslashes) {
  // "乗" (81 5C) ends the folder: it is no backslash, so one is added.
  EXPECT_STREQ(entry_target_path(Text("D:\\\x81\x5C"), Text("a/b.txt"), gbk_lead_byte).c_str(),
               "D:\\\x81\x5C\\a\\b.txt");
  EXPECT_STREQ(entry_target_path(Text("D:\\x\\"), Text("a/\x81\x5C.txt"), gbk_lead_byte).c_str(),
               "D:\\x\\a\\\x81\x5C.txt");
  EXPECT_STREQ(folder_part_of(Text("a\\b\\c.txt")).c_str(), "a\\b");
  EXPECT_TRUE(is_relative_folder(Text("a\\b")));
  EXPECT_FALSE(is_relative_folder(Text("C:\\a")));
  EXPECT_FALSE(is_relative_folder(Text("a\\..\\b")));
}

}  // namespace
