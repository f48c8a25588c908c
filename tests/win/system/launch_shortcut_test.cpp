// The launch command line, starting the installed program, and the desktop shortcut.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/launch.h"
#include "system/shortcut.h"
#include "text/command_line_quoting.h"
#include "win/gbk_wide.h"
#include "tests/win/system/child_programs.h"

namespace {

std::string s(const Text& t) { return std::string(t.c_str(), static_cast<size_t>(t.len())); }

void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// An install folder with blanks, like the Program Files defaults.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_folder("launch root");
    folder_ = root_ + "My Product\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    CreateDirectoryA((folder_ + "bin dir").c_str(), nullptr);
  }
  std::string root_, folder_;
};

TEST_F(Launch, QuotesTheShortestPrefixThatNamesAFile) {
  touch(folder_ + "app.exe");
  touch(folder_ + "My App.exe");
  touch(folder_ + "tool.exe");
  touch(folder_ + "bin dir\\run.exe");
  struct Case {
    const char* run_after_install;
    std::string expected;
  } cases[] = {
      {"app.exe", "\"" + folder_ + "app.exe\""},
      {"app.exe -x \"y z\"", "\"" + folder_ + "app.exe\" -x \"y z\""},
      {"My App.exe --flag", "\"" + folder_ + "My App.exe\" --flag"},
      {"tool --flag", "\"" + folder_ + "tool\" --flag"},  // ".exe" is added by CreateProcessA
      {"bin dir\\run.exe a", "\"" + folder_ + "bin dir\\run.exe\" a"},
      {"missing.exe a b", "\"" + folder_ + "missing.exe\" a b"},
      {"missing", "\"" + folder_ + "missing\""},
      // A path ending in a backslash: doubled before the closing quote, which it would
      // otherwise escape, so that the line still holds one program.
      {"sub\\", "\"" + folder_ + "sub\\\\\""},
      // Nothing to start: no command line at all, not the folder alone, which would be
      // an unquoted line with blanks (see EmptySettingStartsNothing).
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s(launch_command_line(folder_.c_str(), c.run_after_install)), c.expected) << c.run_after_install;
}

TEST_F(Launch, StartsTheInstalledProgramNotADecoyBesideTheFolder) {
  // "<root>My.exe" is what an unquoted "<root>My Product\..." would start first.
  CopyFileA(child_program_path().c_str(), (root_ + "My.exe").c_str(), FALSE);
  CopyFileA(child_program_path().c_str(), (folder_ + "app.exe").c_str(), FALSE);
  const std::string decoy_record = root_ + "decoy.txt", record = root_ + "record.txt";
  Text command = launch_command_line(folder_.c_str(), ("app.exe record \"" + record + "\" second").c_str());
  ASSERT_TRUE(run_program(command));
  for (int i = 0; i < 100 && read_text(record).empty(); ++i) Sleep(50);
  std::string recorded = read_text(record);
  // The program's own folder, not the installer's current one.
  EXPECT_EQ(recorded, s(command) + "\n" + folder_.substr(0, folder_.size() - 1) + "\n");
  EXPECT_TRUE(read_text(decoy_record).empty());
  EXPECT_FALSE(run_program(("\"" + folder_ + "nothing_here.exe\"").c_str()));
}

TEST_F(Launch, StartsTheProgramInItsOwnFolder) {
  CreateDirectoryA((folder_ + "bin dir\\程序").c_str(), nullptr);
  CopyFileA(child_program_path().c_str(), (folder_ + "bin dir\\程序\\run.exe").c_str(), FALSE);
  const std::string record = root_ + "own_folder.txt";
  // Started from a current folder deeper than MAX_PATH, which a child cannot inherit: an
  // installer run from such a Downloads folder installed but never started the program.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::wstring> levels{std::wstring(L"\\\\?\\") + temp + L"deep_" + std::to_wstring(GetCurrentProcessId())};
  while (levels.back().size() < 2 * MAX_PATH) levels.push_back(levels.back() + L"\\" + std::wstring(50, L'd'));
  for (const std::wstring& level : levels) CreateDirectoryW(level.c_str(), nullptr);
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(levels.back().c_str()));
  const Text command = launch_command_line(folder_.c_str(), ("bin dir\\程序\\run.exe record \"" + record + "\"").c_str());
  const bool started = run_program(command);
  SetCurrentDirectoryW(saved);
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) RemoveDirectoryW(level->c_str());
  ASSERT_TRUE(started);
  for (int i = 0; i < 100 && read_text(record).empty(); ++i) Sleep(50);
  EXPECT_EQ(read_text(record), s(command) + "\n" + folder_ + "bin dir\\程序\n");
}

// An empty run_after_install starts nothing: a program planted at the root of the drive,
// where an unquoted "C:\My Apps\" finds "C:\My.exe", never runs. (The test's own prefix.)
TEST_F(Launch, EmptySettingStartsNothing) {
  const std::string planted = "C:\\My.exe", mark = planted + ".ran";
  ASSERT_TRUE(CopyFileA(child_program_path().c_str(), planted.c_str(), FALSE));
  DeleteFileA(mark.c_str());
  const std::string install_folder = "C:\\My Apps\\";
  CreateDirectoryA(install_folder.c_str(), nullptr);

  const Text command = launch_command_line(install_folder.c_str(), "");
  EXPECT_TRUE(command.empty());
  EXPECT_FALSE(run_program(command));
  Sleep(500);
  EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);

  // What the folder alone, the old command line, does: the planted program runs.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string unquoted = install_folder;
  if (CreateProcessA(nullptr, &unquoted[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  EXPECT_NE(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(mark.c_str());
  DeleteFileA(planted.c_str());
  RemoveDirectoryA(install_folder.c_str());
}

// Windows' own reader of command lines gives back every quoted argument whole: the GBK
// rule (through code page 936) and the wide one alike.
TEST(QuotedArgument, WindowsReadsItBackWhole) {
  const char* const arguments[] = {
      "C:\\Program Files (x86)\\示例软件\\uninstall.exe",
      "C:\\dir\\",
      "C:\\",
      "",
      "say \"hi\" a\\\"b",
      "\\\\server\\share\\a\\\\b\\\\",
      "软件\\嘰",  // the last character's second byte is 0x5C: nothing to double
      "嘰\"嘰",
  };
  for (const char* argument : arguments) {
    const WidePath wide = wide_of_gbk(argument);
    const WidePath from_gbk = wide_of_gbk(quoted_argument(Text(argument)));
    const WidePath from_wide = quoted_argument(wide);
    EXPECT_EQ(std::wstring(from_gbk.c_str()), std::wstring(from_wide.c_str())) << argument;
    const std::wstring line = std::wstring(L"program.exe ") + from_wide.c_str() + L" next";
    int count = 0;
    wchar_t** read = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(count, 3) << argument;
    EXPECT_EQ(std::wstring(read[1]), std::wstring(wide.c_str())) << argument;
    EXPECT_EQ(std::wstring(read[2]), L"next") << argument;
    LocalFree(read);
  }
}

class ComScope {
 public:
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

TEST(Shortcut, WritesALinkThatReadsBack) {
  ComScope com;
  const WidePath desktop = special_folder_path(3);
  ASSERT_FALSE(desktop.empty());
  EXPECT_EQ(desktop.c_str()[desktop.length() - 1], L'\\');
  EXPECT_TRUE(special_folder_path(5).empty());

  std::string folder = test_folder("shortcut");
  std::string link = folder + "快捷方式.lnk";  // GBK, converted for the shell in code page 936
  std::string target = folder + "程序\\app.exe";
  ASSERT_TRUE(create_shortcut(wide_of_gbk(link.c_str()), target.c_str(), "描述 - 桌面快捷图标"));

  IShellLinkA* read = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                            reinterpret_cast<void**>(&read)));
  IPersistFile* file = nullptr;
  ASSERT_HRESULT_SUCCEEDED(read->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(936, 0, link.c_str(), -1, wide, MAX_PATH);
  ASSERT_HRESULT_SUCCEEDED(file->Load(wide, STGM_READ));
  char path[MAX_PATH] = "", description[MAX_PATH] = "";
  read->GetPath(path, MAX_PATH, nullptr, 0);
  read->GetDescription(description, MAX_PATH);
  EXPECT_EQ(std::string(path), target);
  EXPECT_EQ(std::string(description), "描述 - 桌面快捷图标");
  // The show command is not compared: the link format keeps only "normal", "maximized"
  // and "minimized", and reads every other value back as normal.
  file->Release();
  read->Release();

  // A name with a backslash needs its subfolder to exist.
  EXPECT_FALSE(create_shortcut(wide_of_gbk((folder + "no such folder\\x.lnk").c_str()), target.c_str(), "d"));
}

}  // namespace
