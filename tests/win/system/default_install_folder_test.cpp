// The proposed install folder, from uninstall entries written with reg.exe and folders
// on the prefix's drive C, on a 64-bit and a 32-bit Windows.
#include "system/default_install_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "system/extract_text_between.h"
#include "system/path_exists.h"
#include "tests/win/system/reg_tool.h"
#include "tests/win/system/test_folders.h"
#include "tests/common/test_files.h"

namespace {

const std::string uninstall_path = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string base = "C:\\DefaultFolderTest";

// With no earlier installation: the 32-bit Program Files folder on 64-bit Windows.
std::string program_files() { return prefix_is_64bit() ? "C:\\Program Files (x86)" : "C:\\Program Files"; }

std::string proposed(const std::string& software_name) {
  return default_install_folder(software_name.c_str()).c_str();
}

// Our own installer writes its entry machine-wide when it may, else for the user alone.
enum class Hive { machine, user };

struct Entry {
  const char* name;
  RegView view;
  bool has_command;
  std::string command;
  Hive hive = Hive::machine;
};

std::string uninstall_key(const Entry& e) {
  return (e.hive == Hive::machine ? "HKLM" : "HKCU") + uninstall_path + e.name;
}

// How our own installer writes the command: the uninstaller's path in double quotes.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

const Entry entries[] = {
    {"DftFound", RegView::native, true, base + "\\Apps\\DftFound\\uninst.exe"},
    {"DftDeleted", RegView::native, true, base + "\\Apps\\DftDeleted\\uninst.exe"},
    {"DftFile", RegView::native, true, base + "\\Files\\DftFile\\uninst.exe"},
    {"Dft", RegView::native, true, base + "\\Tools\\DftBar\\Dft\\uninst.exe"},
    {"DftP2", RegView::native, true, base + "\\Tools2\\DftP2Bar\\DftP2\\uninst.exe"},
    {"DftQuoted", RegView::native, true, "\"" + base + "\\Apps\\DftQuoted\\uninst.exe\" /S"},
    // A quote alone: read without it, nothing is left to find.
    {"DftQuote", RegView::native, true, "\""},
    {"DftCase", RegView::native, true, base + "\\Apps\\dftcase\\uninst.exe"},
    {"DftDouble", RegView::native, true, base + "\\Apps\\\\DftDouble\\uninst.exe"},
    {"DftNoValue", RegView::native, false, ""},
    {"DftEmptyValue", RegView::native, true, ""},
    {"测试软件", RegView::native, true, base + "\\软件\\测试软件\\uninst.exe"},
    {"软件嘰", RegView::native, true, base + "\\软件\\软件嘰\\uninst.exe"},
    {"DftMid", RegView::native, true, base + "\\嘰DftMid\\DftMid\\uninst.exe"},
    {"DftNative", RegView::native, true, base + "\\Native\\DftNative\\uninst.exe"},
    {"DftWow32", RegView::wow32, true, base + "\\Wow32\\DftWow32\\uninst.exe"},
    // Both views, the native one written last (on 32-bit Windows it is the one view).
    {"DftBoth", RegView::wow32, true, base + "\\Wow32\\DftBoth\\uninst.exe"},
    {"DftBoth", RegView::native, true, base + "\\Native\\DftBoth\\uninst.exe"},
    // Our own uninstaller, in the product's folder or, for a product whose files lie
    // straight in the chosen folder, beside them under a name of its own.
    {"DftOwn", RegView::native, true, quoted(base + "\\Own\\DftOwn\\Tools\\DftOwn\\uninstall.exe")},
    {"DftOwnCase", RegView::native, true, quoted(base + "\\Own\\DftOwnCase\\Tools\\DftOwnCase\\UnInstall.EXE") + " /S"},
    {"测试嘰", RegView::native, true, quoted(base + "\\软件\\测试嘰\\工具\\测试嘰\\uninstall.exe")},
    {"DftTrail", RegView::native, true, quoted(base + "\\Trail\\嘰DftTrail\\uninstall.exe")},
    {"DftOwnName", RegView::native, true, quoted(base + "\\Name\\DftOwnName\\Tools\\dftownname\\uninstall.exe")},
    {"DftOthers", RegView::native, true, quoted(base + "\\Others\\DftOthers\\Tools\\DftOthers\\uninst.exe")},
    {"DftFlat", RegView::native, true, quoted(base + "\\Flat\\DftFlat\\Here\\uninstall-DftFlat.exe")},
    {"DftFlatCase", RegView::native, true, quoted(base + "\\Flat\\DftFlatCase\\UNINSTALL-DftFlatCase.Exe")},
    {"平嘰", RegView::native, true, quoted(base + "\\平\\uninstall-平嘰.exe")},
    {"DftFlatOther", RegView::native, true, quoted(base + "\\Other\\DftFlatOther\\uninstall-Else.exe")},
    {"DftOwnGone", RegView::native, true, quoted(base + "\\Gone\\DftOwnGone\\Tools\\DftOwnGone\\uninstall.exe")},
    {"DftFlatGone", RegView::native, true, quoted(base + "\\Gone\\DftFlatGone\\uninstall-DftFlatGone.exe")},
    // Entries for the user alone, and entries in both places.
    {"DftUser", RegView::native, true, quoted(base + "\\User\\DftUser\\uninstall.exe"), Hive::user},
    {"DftUserOthers", RegView::native, true, base + "\\User\\DftUserOthers\\uninst.exe", Hive::user},
    {"DftBothHives", RegView::native, true, quoted(base + "\\Machine\\DftBothHives\\uninstall.exe")},
    {"DftBothHives", RegView::native, true, quoted(base + "\\User\\DftBothHives\\uninstall.exe"), Hive::user},
    {"DftMachineGone", RegView::native, true, quoted(base + "\\Machine\\DftMachineGone\\uninstall.exe")},
    {"DftMachineGone", RegView::native, true, quoted(base + "\\User\\DftMachineGone\\uninstall.exe"), Hive::user},
};

const char* const folders_present[] = {
    "\\Apps\\DftFound",   "\\Files",         "\\Tools\\DftBar\\Dft",  "\\Tools2\\DftP2Bar\\DftP2",
    "\\Tools2\\DftP2",    "\\Apps\\DftQuoted", "\\Apps\\DftCase",     "\\Apps\\DftDouble",
    "\\软件\\测试软件",   "\\软件\\软件嘰",  "\\嘰DftMid\\DftMid",   "\\Native\\DftNative",
    "\\Wow32\\DftWow32",  "\\Wow32\\DftBoth", "\\Native\\DftBoth",
    "\\Own\\DftOwn\\Tools\\DftOwn", "\\Own\\DftOwnCase\\Tools\\DftOwnCase",
    "\\软件\\测试嘰\\工具\\测试嘰", "\\Trail\\嘰DftTrail", "\\Name\\DftOwnName\\Tools\\dftownname",
    "\\Others\\DftOthers\\Tools\\DftOthers", "\\Flat\\DftFlat\\Here", "\\Flat\\DftFlatCase", "\\平",
    "\\Other\\DftFlatOther", "\\Gone\\DftOwnGone\\Tools\\DftOwnGone", "\\Gone\\DftFlatGone",
    "\\User\\DftUser", "\\User\\DftUserOthers", "\\Machine\\DftBothHives", "\\User\\DftBothHives",
    "\\Machine\\DftMachineGone", "\\User\\DftMachineGone",
};

// The uninstallers that are there (the ...Gone ones are not, though their folders are).
const char* const files_present[] = {
    "\\Own\\DftOwn\\Tools\\DftOwn\\uninstall.exe",
    "\\Own\\DftOwnCase\\Tools\\DftOwnCase\\uninstall.exe",
    "\\软件\\测试嘰\\工具\\测试嘰\\uninstall.exe",
    "\\Trail\\嘰DftTrail\\uninstall.exe",
    "\\Name\\DftOwnName\\Tools\\dftownname\\uninstall.exe",
    "\\Flat\\DftFlat\\Here\\uninstall-DftFlat.exe",
    "\\Flat\\DftFlatCase\\uninstall-DftFlatCase.exe",
    "\\平\\uninstall-平嘰.exe",
    "\\Other\\DftFlatOther\\uninstall-Else.exe",
    "\\User\\DftUser\\uninstall.exe",
    "\\Machine\\DftBothHives\\uninstall.exe",
    "\\User\\DftBothHives\\uninstall.exe",
    "\\User\\DftMachineGone\\uninstall.exe",
};

TestFolders* folders = nullptr;

class DefaultInstallFolder : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folders = new TestFolders;
    for (const char* folder : folders_present) folders->create(base + folder);
    folders->create_file(base + "\\Files\\DftFile");
    for (const char* file : files_present) folders->create_file(base + file);
    for (const Entry& e : entries) {
      if (e.has_command) {
        reg_add_value(e.view, uninstall_key(e), "UninstallString", "REG_SZ", e.command);
      } else {
        reg_add_value(e.view, uninstall_key(e), "DisplayName", "REG_SZ", e.name);
      }
    }
  }

  static void TearDownTestSuite() {
    for (const Entry& e : entries) reg_delete_key(e.view, uninstall_key(e));
    delete folders;
    folders = nullptr;
  }
};

TEST_F(DefaultInstallFolder, FromTheUninstallCommand) {
  std::string fallback = program_files();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"DftFound", base + "\\Apps\\"},
      // The folder of the earlier installation is gone.
      {"DftDeleted", fallback},
      // A file of that name counts as well as a folder.
      {"DftFile", base + "\\Files\\"},
      // "\Dft" first begins the folder name DftBar: the test is for ...\Tools\Dft.
      {"Dft", fallback},
      {"DftP2", base + "\\Tools2\\"},
      // A quoted command, as Windows and our own entry write it: read without its
      // opening quote, it names the earlier folder.
      {"DftQuoted", base + "\\Apps\\"},
      // Exact match: \dftcase is not \DftCase, though the file system would accept it.
      {"DftCase", fallback},
      // The candidate already ends in a backslash: none is added.
      {"DftDouble", base + "\\Apps\\"},
      // No command, or an empty one: the test is for "\<name>" on the current drive (Z:).
      {"DftNoValue", fallback},
      {"DftQuote", fallback},
      {"DftEmptyValue", fallback},
      {"NoSuchSoftwareEntry", fallback},
      // GBK names, one ending in a character whose second byte is 0x5C.
      {"测试软件", base + "\\软件\\"},
      {"软件嘰", base + "\\软件\\"},
      // That character before the name is no backslash: "\DftMid" is only the real one.
      {"DftMid", base + "\\嘰DftMid\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed(c.name), c.expected) << c.name;
}

// A command that names our own uninstaller gives the folder that holds it, however often
// the name recurs in the path above; others' commands keep the rule of the first "\<name>".
TEST_F(DefaultInstallFolder, OurOwnUninstallerNamesTheChosenFolder) {
  std::string fallback = program_files();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"DftOwn", base + "\\Own\\DftOwn\\Tools\\"},
      // The file name in any letter case; arguments after the quoted path.
      {"DftOwnCase", base + "\\Own\\DftOwnCase\\Tools\\"},
      // A name ending in a character whose second byte is 0x5C.
      {"测试嘰", base + "\\软件\\测试嘰\\工具\\"},
      // "\DftTrail\uninstall.exe" only in bytes: the backslash is that character's second
      // byte, so this is no folder named DftTrail, and no "\DftTrail" begins a name.
      {"DftTrail", fallback},
      // The name is matched exactly: a folder dftownname is not ours, the first rule applies.
      {"DftOwnName", base + "\\Name\\"},
      // Another uninstaller: the first "\DftOthers" begins the folder that is proposed.
      {"DftOthers", base + "\\Others\\"},
      {"DftFlat", base + "\\Flat\\DftFlat\\Here\\"},
      {"DftFlatCase", base + "\\Flat\\DftFlatCase\\"},
      // The last backslash of the path, not the 0x5C inside the name, ends the folder.
      {"平嘰", base + "\\平\\"},
      {"DftFlatOther", base + "\\Other\\"},
      // Our uninstaller is gone: its folders are not proposed, nor any folder above them.
      {"DftOwnGone", fallback},
      {"DftFlatGone", fallback},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed(c.name), c.expected) << c.name;
}

// The machine-wide entry first; the user's when the machine has none or none that holds.
TEST_F(DefaultInstallFolder, MachineEntryFirstThenTheUsers) {
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"DftUser", base + "\\User\\"},
      {"DftUserOthers", base + "\\User\\"},
      {"DftBothHives", base + "\\Machine\\"},
      {"DftMachineGone", base + "\\User\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed(c.name), c.expected) << c.name;
}

TEST_F(DefaultInstallFolder, OnlyTheNativeViewCounts) {
  EXPECT_EQ(proposed("DftNative"), base + "\\Native\\");
  // On 64-bit Windows an entry written by a 32-bit installer (Wow6432Node) is not seen.
  EXPECT_EQ(proposed("DftWow32"), prefix_is_64bit() ? program_files() : base + "\\Wow32\\");
  EXPECT_EQ(proposed("DftBoth"), base + "\\Native\\");
}

TEST_F(DefaultInstallFolder, KeyWithoutCommandTestsTheCurrentDriveRoot) {
  char previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  std::string without_folder = proposed("DftNoValue");
  TestFolders root_folder;
  root_folder.create("C:\\DftNoValue");
  std::string with_folder = proposed("DftNoValue");
  root_folder.remove_all();
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(without_folder, program_files());
  EXPECT_EQ(with_folder, "\\");
}

TEST(DefaultInstallFolderWithoutEntry, ProgramFilesFolders) {
  struct Case {
    bool program_files;
    bool program_files_x86;
    const char* expected;
  } cases[] = {
      {true, true, "C:\\Program Files (x86)"},
      {true, false, "C:\\Program Files"},
      {false, true, "C:\\Program Files (x86)"},
      // Windows on another drive: neither folder on drive C.
      {false, false, "C:\\"},
  };
  for (const Case& c : cases) {
    FolderPresence first("C:\\Program Files", c.program_files);
    FolderPresence second("C:\\Program Files (x86)", c.program_files_x86);
    EXPECT_EQ(proposed("NoSuchSoftwareEntry"), c.expected) << c.program_files << c.program_files_x86;
  }
  // As the prefix has them.
  EXPECT_EQ(proposed("NoSuchSoftwareEntry"), program_files());
}

TEST(PathExists, FilesFoldersAndWildcards) {
  TestFolders made;
  made.create(base + "\\Paths\\软件\\sub");
  made.create_file(base + "\\Paths\\file.txt");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {base + "\\Paths", true},
      {base + "\\Paths\\软件", true},
      {base + "\\Paths\\file.txt", true},
      {base + "\\Paths\\missing", false},
      {base + "\\Paths\\软*", true},
      {base + "\\Paths\\fil?.txt", true},
      {base + "\\Paths\\z*", false},
      {"C:\\", false},  // a root is no entry FindFirstFileA can list
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_exists(c.path.c_str()), c.exists) << c.path;
}

TEST(ExtractTextBetween, FirstStartThenFirstEndAfterIt) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
  } cases[] = {
      {"===C:\\Apps\\Foo\\uninst.exe", "===", "\\Foo", "C:\\Apps"},
      {"===C:\\Apps\\Foo\\Foo", "===", "\\Foo", "C:\\Apps"},
      {"a<x>b<x>c", "<x>", "<x>", "b"},
      {"<x><y>", "<x>", "<y>", ""},
      {"<y>a<x>b", "<x>", "<y>", ""},  // the end marker only before the start
      {"abc", "<x>", "c", ""},
      {"<x>abc", "<x>", "<y>", ""},
      {"", "<x>", "<y>", ""},
      // A second byte 0x5C is not the backslash of the end marker.
      {"===嘰Foo\\Foo", "===", "\\Foo", "嘰Foo"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(extract_text_between(c.text, c.start, c.end).c_str(), c.expected) << c.text;
  }
}

}  // namespace
