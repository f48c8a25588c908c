// The unattended installer (/S, /D=, /LOG=, /RUN) and the switches of the interactive
// one, through whole installers built by mkinstaller.exe: exit codes, the log's bytes,
// what is installed, and that no window of the installer is ever shown in a /S run.
//
// Arguments (Windows paths): the probe build of the installer stub, mkinstaller.exe, the
// test child program and the browser recorder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <string>
#include <vector>

#include "package/names.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/whole_installation.h"

namespace {

// The log of a successful installation into `folder` (flat: the uninstaller, named after
// the software, lies in it).
std::string success_log(const std::string& folder) {
  return std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件。。。\r\n\r\n" + "正在解压文件。。。\r\n\r\n" +
         "正在解压完毕！\r\n\r\n" + "已注册卸载程序（所有用户）：" + folder + "\\uninstall-" + kSoftwareName + ".exe\r\n\r\n" +
         "正在创建桌面快捷方式图标！\r\n\r\n" + "安装成功！正在打开软件主程序！\r\n\r\n";
}

BOOL CALLBACK note_visible_window(HWND window, LPARAM context) {
  auto* seen = reinterpret_cast<std::pair<DWORD, bool>*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == seen->first && IsWindowVisible(window)) seen->second = true;
  return TRUE;
}

bool has_visible_window(DWORD pid) {
  std::pair<DWORD, bool> seen(pid, false);
  EnumWindows(note_visible_window, reinterpret_cast<LPARAM>(&seen));
  return seen.second;
}

std::string desktop_folder() {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
  return std::string(path) + "\\";
}

struct UnattendedRun {
  long exit_code = -1;
  bool window_seen = false;  // any visible top-level window of the installer, at any time
};

class Unattended : public WholeInstallationTest {
 protected:
  // Runs the installer with `arguments` to its end, watching for windows all the while.
  // `current_folder`, when given, is the folder the installer is started from.
  UnattendedRun run(const std::string& installer, const std::string& arguments, const char* current_folder = nullptr) {
    UnattendedRun result;
    ChildProcess installer_process;
    EXPECT_TRUE(installer_process.start(("\"" + installer + "\" " + arguments).c_str(), current_folder));
    for (int i = 0; i < 1200; ++i) {
      if (has_visible_window(installer_process.id())) result.window_seen = true;
      result.exit_code = installer_process.wait_for_exit(50);
      if (result.exit_code != -1) break;
    }
    return result;
  }

  std::string log_path() const { return work_ + "logs\\安装 日志.log"; }
  std::string log() const { return read_all(log_path()); }

  void SetUp() override {
    WholeInstallationTest::SetUp();
    CreateDirectoryA((work_ + "logs").c_str(), nullptr);
  }
};

TEST_F(Unattended, InstallsQuietlyIntoTheFolderGivenAndAnswersZero) {
  RunningCopies running(work_);
  ChildProcess& listed = running.start("running_app.exe");
  const std::string record = work_ + "started.txt";
  const std::string installer =
      build_installer("--kill running_app.exe --shortcut \"app\\app.exe|无人值守快捷方式|描述\" --run \"app\\app.exe record " +
                      record + "\"");
  // A Chinese folder with blanks, two levels of it missing: made by the installer.
  const std::string folder = work_ + "目标 文件夹\\第二 层";
  std::ofstream(log_path(), std::ios::binary) << "earlier\r\n";  // appended to, not replaced
  const UnattendedRun r = run(installer, "/s /LOG=\"" + log_path() + "\" /D=" + folder);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.window_seen);
  EXPECT_EQ(printable(log().c_str()), printable(("earlier\r\n" + success_log(folder)).c_str()));
  EXPECT_EQ(read_all(folder + "\\app\\数据\\说明.txt"), "readme");
  EXPECT_EQ(read_all(folder + "\\readme.txt"), "top");
  EXPECT_FALSE(exists(folder + "\\" + kSoftwareName + "安装包文件.zip"));
  EXPECT_EQ(listed.wait_for_exit(5000), 0);  // ended before installing
  const std::string link = desktop_folder() + "无人值守快捷方式.lnk";
  EXPECT_TRUE(exists(link));
  DeleteFileA(link.c_str());
  Sleep(500);
  EXPECT_FALSE(exists(record));  // nobody is there to use the program: not started
  EXPECT_TRUE(read_all(browser_log_).empty());
}

// The desktop's links, by name.
std::vector<std::string> desktop_links() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((desktop_folder() + "*.lnk").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// A product that wants no desktop shortcut: the installation makes none, logs no line
// about one, and its install record names none for the uninstaller to take away.
TEST_F(Unattended, AProductWithoutAShortcutGetsNoneAndRecordsNone) {
  const std::string installer = build_installer("--no-shortcut");
  const std::string folder = work_ + "无快捷方式";
  // Other tests of the prefix leave the product's usual link on the desktop.
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
  const std::vector<std::string> links_before = desktop_links();
  const UnattendedRun r = run(installer, "/S /LOG=\"" + log_path() + "\" /D=" + folder);
  EXPECT_EQ(r.exit_code, 0);
  std::string expected = success_log(folder);
  const std::string shortcut_line = "正在创建桌面快捷方式图标！\r\n\r\n";
  expected.erase(expected.find(shortcut_line), shortcut_line.size());
  EXPECT_EQ(printable(log().c_str()), printable(expected.c_str()));
  EXPECT_EQ(read_all(folder + "\\readme.txt"), "top");
  EXPECT_EQ(desktop_links(), links_before);
  EXPECT_FALSE(exists(desktop_folder() + kSoftwareName + ".lnk"));
  const std::string record = read_all(folder + "\\uninstall-" + kSoftwareName + ".dat");
  EXPECT_NE(record.find("\r\nfile "), std::string::npos) << record;  // the record is there
  EXPECT_EQ(record.find("\r\nshortcut "), std::string::npos) << record;
}

TEST_F(Unattended, RunStartsTheProgramQuotedAsTheInteractiveInstallerDoes) {
  const std::string record = work_ + "started.txt";
  const std::string installer = build_installer("--run \"app\\app.exe record " + record + " 第二个参数\"");
  const std::string folder = work_ + "My Apps";
  const UnattendedRun r = run(installer, "/RUN /S /D=" + folder);
  EXPECT_EQ(r.exit_code, 0);
  for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
  // In the program's own folder.
  EXPECT_EQ(read_all(record), "\"" + folder + "\\app\\app.exe\" record " + record + " 第二个参数\n" + folder + "\\app\n");
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
}

// A relative /D= folder means one under the folder the administrator started the
// installer from, as a relative /LOG= does; the started program gets the full path.
TEST_F(Unattended, ARelativeFolderIsTakenFromTheStartingFolderAndMadeFull) {
  const std::string record = work_ + "started.txt";
  const std::string installer = build_installer("--run \"app\\app.exe record " + record + "\"");
  const std::string started_in = work_ + "管理员 的 文件夹";
  CreateDirectoryA(started_in.c_str(), nullptr);
  const UnattendedRun r = run(installer, "/S /RUN /D=目标\\第二层", started_in.c_str());
  EXPECT_EQ(r.exit_code, 0);
  const std::string installed = started_in + "\\目标\\第二层\\";
  EXPECT_EQ(read_all(installed + "readme.txt"), "top");
  EXPECT_FALSE(exists(work_ + "目标"));  // not under the installer's own folder
  for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
  const std::string started = read_all(record);
  EXPECT_EQ(started.substr(0, started.find('\n')), "\"" + installed + "app\\app.exe\" record " + record);
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
}

TEST_F(Unattended, ADamagedPackageAnswersOneWithTheReasonInTheLogAndNoMessageBox) {
  namespace n = package_names;
  PackageBuilder b;
  b.add(n::kArchiveName, read_all(argument(3)))  // any bytes: the check fails first
      .add(n::kSoftwareNameName, kSoftwareName);
  const std::string package = work_ + "package.bin";
  std::ofstream(package, std::ios::binary) << b.build_with_check(std::string(54, '0'));
  const std::string installer = work_ + "setup.exe";
  ASSERT_EQ(run_to_end("\"" + argument(2) + "\" build --raw-package \"" + package + "\" --stub \"" + argument(1) +
                       "\" -o \"" + installer + "\""),
            0);
  const std::string folder = work_ + "target";
  const UnattendedRun r = run(installer, "/S /LOG=\"" + log_path() + "\" /D=" + folder);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.window_seen);
  EXPECT_EQ(log(), "setup.exe\r\n" + b.check_text() + "\r\n安装程序不完整！无法安装，请重新下载！\r\n\r\n");
  EXPECT_FALSE(exists(folder));  // nothing installed
}

// A solid archive that cannot become the archive file: its stream damaged, or more than
// the disk holds for the archive and the product together. The package itself is sound
// (its check text matches), so the write step fails, with the failure lines, never the
// success line; the room is checked before anything is written.
TEST_F(Unattended, ASolidArchiveThatCannotBeWrittenAnswersTwoWithTheFailureLines) {
  namespace n = package_names;
  // A sound solid archive from mkinstaller.exe's own build, then damaged in its stream.
  const std::string sound_installer = build_installer("");
  const std::string sound = read_all(sound_installer);
  const std::string tag = std::string("<") + n::kSolidArchiveName + ">";
  const size_t start = sound.find(tag);
  ASSERT_NE(start, std::string::npos);
  const size_t content = start + tag.size();
  const size_t end = sound.find(std::string("</") + n::kSolidArchiveName + ">", content);
  ASSERT_NE(end, std::string::npos);
  std::string damaged = sound.substr(content, end - content);
  damaged[damaged.size() / 2] ^= 0x40;
  // Sizes that no disk has room for: 2^50 bytes of archive.
  std::string too_large = sound.substr(content, end - content);
  too_large[6] = 4;
  const struct {
    const char* what;
    std::string solid;
    bool file_made;
  } cases[] = {{"damaged stream", damaged, true}, {"no room", too_large, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageBuilder b;
    b.add(n::kArchiveName, "").add(n::kSolidArchiveName, c.solid).add(n::kSoftwareNameName, kSoftwareName)
        .add(n::kErrorPageUrlName, kErrorPage);
    const std::string package = work_ + "package.bin";
    std::ofstream(package, std::ios::binary) << b.build();
    const std::string installer = work_ + "solid.exe";
    ASSERT_EQ(run_to_end("\"" + argument(2) + "\" build --raw-package \"" + package + "\" --stub \"" + argument(1) +
                         "\" -o \"" + installer + "\""),
              0);
    const std::string folder = work_ + "solid " + c.what;
    DeleteFileA(log_path().c_str());
    const UnattendedRun r = run(installer, "/S /LOG=\"" + log_path() + "\" /D=" + folder);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(printable(log().c_str()),
              printable((std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件失败！\r\n\r\n" +
                         "可能没有相应系统权限！\r\n\r\n" + "请尝试 [以管理员身份运行] 安装：" + kErrorPage + "\r\n\r\n" +
                         "点击 [取消] 退出本次安装。\r\n\r\n")
                            .c_str()));
    EXPECT_EQ(exists(folder + "\\" + kSoftwareName + "安装包文件.zip"), c.file_made);
  }
}

TEST_F(Unattended, AFolderThatCannotBeMadeAnswersTwoWithTheFailureLines) {
  const std::string installer = build_installer("");
  std::ofstream(work_ + "a file", std::ios::binary) << "in the way";
  const UnattendedRun r = run(installer, "/S /LOG=\"" + log_path() + "\" /D=" + work_ + "a file\\sub");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(r.window_seen);
  EXPECT_EQ(printable(log().c_str()),
            printable((std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件失败！\r\n\r\n" +
                       "可能没有相应系统权限！\r\n\r\n" + "请尝试 [以管理员身份运行] 安装：" + kErrorPage + "\r\n\r\n" +
                       "点击 [取消] 退出本次安装。\r\n\r\n")
                          .c_str()));
  Sleep(500);
  EXPECT_TRUE(read_all(browser_log_).empty());  // no page opened
}

TEST_F(Unattended, ACommandLineNotUnderstoodAnswersThreeAndWritesNothing) {
  const std::string installer = build_installer("");
  const std::string folder = work_ + "target";
  for (const std::string& arguments : {"/S /X /D=" + folder, "/S /LOG=\"" + log_path() + "\" /D=", "/S /LOG= /D=" + folder,
                                       "/S /silent /D=" + folder}) {
    SCOPED_TRACE(arguments);
    const UnattendedRun r = run(installer, arguments);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(r.window_seen);
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(log_path()));
  }
}

TEST_F(Unattended, FolderWithoutSFillsTheFolderBoxAndThePagesWorkAsBefore) {
  const std::string installer = build_installer("");
  const std::string folder = work_ + "目标 文件夹";
  CreateDirectoryA(folder.c_str(), nullptr);
  Installation installation(installer, "/unknown /D=" + folder);
  ASSERT_TRUE(installation.shown());
  click_button(installation.control(kAcceptButtonId));
  EXPECT_EQ(window_text(installation.control(kFolderPathId)), Text(folder.c_str()));
  post_click_button(installation.control(kAcceptButtonId));
  EXPECT_EQ(installation.exit_code(), 0);
  EXPECT_EQ(read_all(folder + "\\readme.txt"), "top");
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
}

TEST_F(Unattended, QuestionMarkShowsTheSwitches) {
  const std::string installer = build_installer("");
  ChildProcess installer_process;
  ASSERT_TRUE(installer_process.start(("\"" + installer + "\" /?").c_str()));
  HWND box = wait_for_window(installer_process.id(), "#32770", nullptr, kTimeoutMs);
  ASSERT_NE(box, nullptr);
  const MessageBoxView view = read_message_box(box);
  EXPECT_EQ(view.title, Text("安装程序命令行参数"));
  const std::string text(view.text.c_str());
  for (const char* piece : {"/S", "/D=", "/LOG=", "/RUN", "/?", "0\t安装成功", "3\t命令行参数无法识别"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  EXPECT_TRUE(view.ok_only);
  press_dialog_button(box, IDOK);
  EXPECT_EQ(installer_process.wait_for_exit(kTimeoutMs), 0);
}

TEST_F(Unattended, QuestionMarkWithSWritesTheSwitchesToTheLogAndShowsNothing) {
  const std::string installer = build_installer("");
  struct Case {
    std::string arguments;
    bool logged;
  } cases[] = {
      {"/S /? /LOG=\"" + log_path() + "\"", true},
      {"/? /LOG=\"" + log_path() + "\" /s", true},
      {"/S /?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    DeleteFileA(log_path().c_str());
    const UnattendedRun r = run(installer, c.arguments);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.window_seen);
    if (!c.logged) continue;
    const std::string text = log();
    EXPECT_EQ(text.rfind("用法：安装程序 [/S]", 0), 0u) << text;
    for (const char* piece : {"/D=", "/LOG=", "/RUN", "0\t安装成功", "3\t命令行参数无法识别\r\n",
                              "4\t安装成功，但无法卸载（详见日志）\r\n\r\n"})
      EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // The help is the whole entry: it ends with its last line and the blank line after it.
    EXPECT_EQ(text.size() - text.find("但无法卸载（详见日志）"), std::string("但无法卸载（详见日志）\r\n\r\n").size());
  }
}

}  // namespace
