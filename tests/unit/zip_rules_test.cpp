// The archive rules that the installer applies and mkinstaller must meet: the test of
// the archive's first bytes and the refusals of entry names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip_rules/archive_start.h"
#include "zip_rules/entry_paths.h"
#include "zip_rules/windows_names.h"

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
  EXPECT_STREQ(entry_target_path(Text("D:\\\x81\x5C"), Text("a/b.txt")).c_str(),
               "D:\\\x81\x5C\\a\\b.txt");
  EXPECT_STREQ(entry_target_path(Text("D:\\x\\"), Text("a/\x81\x5C.txt")).c_str(),
               "D:\\x\\a\\\x81\x5C.txt");
  EXPECT_STREQ(folder_part_of(Text("a\\b\\c.txt")).c_str(), "a\\b");
  EXPECT_TRUE(is_relative_folder(Text("a\\b")));
  EXPECT_FALSE(is_relative_folder(Text("C:\\a")));
  EXPECT_FALSE(is_relative_folder(Text("a\\..\\b")));
}

TEST(EntryNames, DeviceNamesAndNamesWindowsChangesAreRefused) {
  struct Case {
    const char* name;
    bool changed;
  } cases[] = {
      {"NUL", true},
      {"con", true},
      {"Aux.txt", true},
      {"prn.tar.gz", true},
      {"sub/COM1", true},
      {"com9.log", true},
      {"LPT1/inside.txt", true},
      {"a\\lpt5.c", true},
      {"aux .txt", true},  // blanks before the dot do not count
      {"CON/", true},      // a folder entry
      {"name.", true},
      {"name ", true},
      {"folder./x.txt", true},
      {"...", true},
      {"\xB2\xE2\xCA\xD4.", true},  // "测试."
      {"\x81\x5C" "CON", false},      // "乗CON": the 5C is no separator here
      {"com10.txt", false},
      {"com0", false},
      {"lpt", false},
      {"auxiliary.txt", false},
      {"nul1", false},
      {"con_x/a.txt", false},
      {".hidden", false},
      {"./here.txt", false},
      {"/rooted.txt", false},
      {"a..b/c..txt", false},
      {"dir/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_name_changed_by_windows(Text(c.name)), c.changed) << c.name;
}

TEST(EntryNames, CaseIsFoldedAsWindowsFoldsIt) {
  struct Case {
    const char* name;
    const char* folded;
  } cases[] = {
      {"ReadMe.txt", "README.TXT"},
      {"\xA3\xE1\xA3\xFA", "\xA3\xC1\xA3\xDA"},  // ａｚ to ＡＺ
      {"\xA6\xC1\xA6\xD8", "\xA6\xA1\xA6\xB8"},  // αω to ΑΩ
      {"\xA7\xD1\xA7\xD7\xA7\xF1", "\xA7\xA1\xA7\xA7\xA7\xC1"},  // аёя to АЁЯ
      {"\xB2\xE2\xCA\xD4" "a", "\xB2\xE2\xCA\xD4" "A"},  // 测试a: Chinese characters stay
      {"\x81\x61", "\x81\x61"},  // a trail byte that looks like "a" is no letter
      {"\xA3\xC1", "\xA3\xC1"},
  };
  for (const Case& c : cases) EXPECT_STREQ(windows_case_folded(Text(c.name)).c_str(), c.folded) << c.name;
}

}  // namespace
