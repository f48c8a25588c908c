// The one way a path reaches the file functions: its UTF-16 form through code page 936,
// the long form only for a full path that needs it, and the file calls of system/ on a
// folder deeper than MAX_PATH, named in GBK, whatever the system's code page.
#include "system/windows_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/file_calls.h"
#include "system/folder_entries.h"
#include "system/path_exists.h"
#include "system/small_file.h"
#include "system/written_file.h"
#include "win/gbk_wide.h"

namespace {

std::wstring wide(const WidePath& path) { return std::wstring(path.c_str(), static_cast<size_t>(path.length())); }

TEST(WindowsPath, TakesTheLongFormOnlyForAFullPathThatNeedsIt) {
  const std::string a256(256, 'a'), a257(257, 'a');
  const std::wstring w256(256, L'a'), w257(257, L'a');
  struct Case {
    std::string path;
    std::wstring expected;
  };
  const Case cases[] = {
      {"C:\\示例\\说明.txt", L"C:\\\u793a\u4f8b\\\u8bf4\u660e.txt"},  // GBK, whatever the code page
      {"C:\\" + a256, L"C:\\" + w256},                                 // 259 characters: as it is
      {"C:\\" + a257, L"\\\\?\\C:\\" + w257},                          // 260: the long form
      {"\\\\server\\share\\" + a257, L"\\\\?\\UNC\\server\\share\\" + w257},
      {"\\\\?\\C:\\" + a257, L"\\\\?\\C:\\" + w257},  // already in it
      {"\\\\.\\" + a257, L"\\\\.\\" + w257},          // a device's name
      {"folder\\" + a257, L"folder\\" + w257},        // relative: "\\?\" would make it a name of the root
      {"C:" + a257, L"C:" + w257},                    // relative to drive C's current folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wide(windows_path(Text(c.path.c_str()))), c.expected) << c.path;
    EXPECT_EQ(wide(windows_path(wide_of_gbk(Text(c.path.c_str())))), c.expected) << c.path;
  }
}

// Every call of the table on one deep folder: made level by level, a file written, read
// back, found, listed, made read-only, deleted, and the levels removed again.
TEST(WindowsPath, TheFileCallsReachAFolderDeeperThanMaxPath) {
  const std::string top = "C:\\长路径测试";
  std::vector<std::string> levels = {top};
  while (levels.back().size() < 2 * MAX_PATH) levels.push_back(levels.back() + "\\示例文件夹一二三四五六七八九十");
  ASSERT_GT(wide_of_gbk(Text(levels.back().c_str())).length(), MAX_PATH);
  for (const std::string& level : levels) ASSERT_TRUE(create_folder_of(Text(level.c_str()))) << level;

  const std::string deep = levels.back() + "\\";
  const Text file = Text((deep + "说明.txt").c_str());
  {
    WrittenFile written(file, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(written.write("内容", 4));
    ASSERT_TRUE(written.close());
  }
  const ByteString read = read_small_file(wide_of_gbk(file));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), static_cast<size_t>(read.size())), "内容");
  EXPECT_TRUE(file_or_folder_exists(file));
  EXPECT_TRUE(path_exists(Text((deep + "*.txt").c_str())));
  EXPECT_FALSE(path_exists(Text((deep + "*.bin").c_str())));
  std::vector<std::wstring> listed;
  FolderEntries entries(Text((deep + "*").c_str()));
  while (entries.next())
    if (!entries.entry_is_dot()) listed.push_back(entries.entry().cFileName);
  EXPECT_EQ(listed, std::vector<std::wstring>{L"\u8bf4\u660e.txt"});
  uint64_t free_bytes = 0;
  EXPECT_TRUE(free_bytes_of(Text(deep.c_str()), &free_bytes));
  EXPECT_GT(free_bytes, 0u);

  ASSERT_TRUE(set_file_attributes_of(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(attributes_of(file) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(remove_folder_of(Text(levels.back().c_str())));  // not empty
  ASSERT_TRUE(set_file_attributes_of(file, FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(delete_file_of(file));
  EXPECT_FALSE(file_or_folder_exists(file));
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    EXPECT_TRUE(remove_folder_of(Text(level->c_str()))) << *level;
  EXPECT_FALSE(file_or_folder_exists(Text(top.c_str())));
}

}  // namespace
