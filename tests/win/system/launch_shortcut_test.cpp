// The launch command line, starting the installed program, and the desktop shortcut.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "system/launch.h"
#include "system/shortcut.h"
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
      {"", folder_},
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
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_EQ(recorded, s(command) + "\n" + current + "\n");  // the installer's own folder
  EXPECT_TRUE(read_text(decoy_record).empty());
  EXPECT_FALSE(run_program(("\"" + folder_ + "nothing_here.exe\"").c_str()));
}

class ComScope {
 public:
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

TEST(Shortcut, WritesALinkThatReadsBack) {
  ComScope com;
  Text desktop = special_folder_path(3);
  ASSERT_FALSE(desktop.empty());
  EXPECT_EQ(s(text_tail(desktop, 1)), "\\");
  EXPECT_TRUE(special_folder_path(5).empty());

  std::string folder = test_folder("shortcut");
  std::string link = folder + "快捷方式.lnk";  // GBK, converted for the shell in code page 936
  std::string target = folder + "程序\\app.exe";
  ASSERT_TRUE(create_shortcut(link.c_str(), target.c_str(), "描述 - 桌面快捷图标"));

  IShellLinkA* read = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                            reinterpret_cast<void**>(&read)));
  IPersistFile* file = nullptr;
  ASSERT_HRESULT_SUCCEEDED(read->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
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
  EXPECT_FALSE(create_shortcut((folder + "no such folder\\x.lnk").c_str(), target.c_str(), "d"));
}

}  // namespace
