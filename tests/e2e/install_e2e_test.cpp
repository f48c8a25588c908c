// Whole installations under Wine: an installer built by mkinstaller.exe from a product
// folder, driven from the license page to the end as a person would, and everything it
// leaves behind looked at afterwards.
//
// Arguments (Windows paths): the probe build of the installer stub, mkinstaller.exe, the
// test child program (installed as the product's program) and the browser recorder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "installer/window/control_ids.h"
#include "package/embedded_frame.h"
#include "package/names.h"
#include "tests/common/test_files.h"
#include "tests/e2e/ui_driver.h"
#include "tests/e2e/whole_installation.h"

namespace {

class InstallE2e : public WholeInstallationTest {};

std::string desktop_folder() {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
  return std::string(path) + "\\";
}

TEST_F(InstallE2e, SuccessExtractsLinksStartsAndExits) {
  // The install folder has blanks; "<work>My.exe" is what an unquoted launch would start.
  const std::string root = work_ + "My Apps\\";
  const std::string folder = root + "测试 软件";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(argument(3).c_str(), (work_ + "My.exe").c_str(), FALSE);
  // Running processes: a listed program under two names in three instances, one
  // listed with other letter case, one listed after a blank, and the installer's own
  // image name listed as well.
  RunningCopies running(work_);
  ChildProcess& first = running.start("running_app.exe");
  ChildProcess& second = running.start("running_app.exe");
  ChildProcess& other = running.start("other_app.exe");
  ChildProcess& other_case = running.start("third_app.exe");
  ChildProcess& blank = running.start("blank_app.exe");

  const std::string record = work_ + "started.txt";
  const std::string installer = build_installer(
      "--kill running_app.exe --kill other_app.exe --kill Third_App.exe --kill \" blank_app.exe\" --kill setup.exe "
      "--shortcut \"app\\app.exe|测试快捷方式|测试描述\" --run \"app\\app.exe record " + record + " 第二个参数\"");
  Installation run(installer);
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  EXPECT_EQ(run.exit_code(), 0);

  const std::string installed = folder + "\\";
  EXPECT_EQ(read_all(installed + "app\\数据\\说明.txt"), "readme");
  EXPECT_EQ(read_all(installed + "readme.txt"), "top");
  EXPECT_FALSE(exists(installed + kSoftwareName + "安装包文件.zip"));  // the archive file is gone
  EXPECT_EQ(first.wait_for_exit(5000), 0);  // ended before installing, with exit code 0
  EXPECT_EQ(second.wait_for_exit(5000), 0);
  EXPECT_EQ(other.wait_for_exit(5000), 0);
  EXPECT_EQ(other_case.wait_for_exit(0), -1);  // still running: the list is compared exactly
  EXPECT_EQ(blank.wait_for_exit(0), -1);

  // The log: four entries of the sequence and two of the finish, in order.
  const std::vector<std::string> expected = {"正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。",
                                             "正在解压完毕！", "已注册卸载程序（所有用户）：" + installed + "uninstall-" + kSoftwareName + ".exe",
                                             "正在创建桌面快捷方式图标！",
                                             "安装成功！正在打开软件主程序！"};
  EXPECT_EQ(run.probe("status: "), expected);
  // mkinstaller's default is the solid archive: the bar first moves over its
  // decompression into the archive file, up to the whole, then over the extraction.
  const std::vector<std::string> written = run.probe("write progress: ");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), "100");
  const std::vector<std::string> progress = run.probe("progress: ");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "0");
  EXPECT_EQ(progress.back(), "100");
  EXPECT_EQ(run.probe("exit hook").size(), 1u);
  EXPECT_FALSE(IsWindowVisible(run.window()));

  const LinkView link = read_link(desktop_folder() + "测试快捷方式.lnk");
  EXPECT_EQ(link.target, installed + "app\\app.exe");
  EXPECT_EQ(link.description, "测试描述");

  // The program started with its arguments, in its own folder as its shortcut starts it
  // (not the installer's); not the decoy.
  for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
  const std::string started = read_all(record);
  EXPECT_EQ(started, "\"" + installed + "app\\app.exe\" record " + record + " 第二个参数\n" + installed + "app\n");
  EXPECT_FALSE(exists(work_ + "My.exe.ran"));
  EXPECT_TRUE(read_all(browser_log_).empty());  // no error page after a success
}

// A typed folder that does not exist is made, with every missing level; a relative one is
// made a full path once, against the installer's own folder (the current folder), so that
// the shortcut and the started program get the full path. Only a folder that cannot be
// made fails, with guidance, and then "安 装" stays disabled.
TEST_F(InstallE2e, ATypedFolderIsMadeAndARelativeOneBecomesAFullPath) {
  const std::string record = work_ + "started.txt";
  const std::string installer = build_installer("--shortcut \"app\\app.exe|输入的文件夹|描述\" --run \"app\\app.exe record " +
                                                record + "\"");
  std::ofstream(work_ + "a file", std::ios::binary) << "in the way";
  struct Case {
    std::string typed;
    std::string installed;  // with a backslash; empty: the folder cannot be made
  } cases[] = {
      {work_ + "新 文件夹\\第二 层", work_ + "新 文件夹\\第二 层\\"},
      {"相对 目标\\下一层", work_ + "相对 目标\\下一层\\"},  // setup.exe lies in work_
      {".\\相对2\\..\\相对3", work_ + "相对3\\"},
      {work_ + "a file\\sub", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DeleteFileA(record.c_str());
    DeleteFileA(browser_log_.c_str());
    Installation run(installer);
    ASSERT_TRUE(run.shown());
    run.install_into(c.typed);
    if (c.installed.empty()) {
      const std::string expected_log = std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件失败！\r\n\r\n" +
                                       "可能没有相应系统权限！\r\n\r\n" + "请尝试 [以管理员身份运行] 安装：" + kErrorPage +
                                       "\r\n\r\n" + "点击 [取消] 退出本次安装。\r\n\r\n";
      for (int i = 0; i < 400 && run.log() != expected_log; ++i) Sleep(50);
      EXPECT_EQ(run.log(), expected_log);
      EXPECT_FALSE(IsWindowEnabled(run.control(kAcceptButtonId)));
      for (int i = 0; i < 100 && read_all(browser_log_).empty(); ++i) Sleep(50);
      EXPECT_EQ(read_all(browser_log_), std::string(kErrorPage) + "\n");
      click_button(run.control(kRejectButtonId));  // 取 消
      EXPECT_EQ(run.exit_code(), 0);
      EXPECT_EQ(run.probe("exit hook").size(), 1u);
      EXPECT_FALSE(exists(desktop_folder() + "输入的文件夹.lnk"));  // no shortcut
      EXPECT_FALSE(exists(record));                                // nothing started
      continue;
    }
    EXPECT_EQ(run.exit_code(), 0);
    EXPECT_EQ(read_all(c.installed + "readme.txt"), "top");
    EXPECT_EQ(read_all(c.installed + "app\\数据\\说明.txt"), "readme");
    const LinkView link = read_link(desktop_folder() + "输入的文件夹.lnk");
    EXPECT_EQ(link.target, c.installed + "app\\app.exe");
    DeleteFileA((desktop_folder() + "输入的文件夹.lnk").c_str());
    for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
    const std::string started = read_all(record);
    EXPECT_EQ(started.substr(0, started.find('\n')), "\"" + c.installed + "app\\app.exe\" record " + record);
  }
}

// Listed processes that hold files of the product open, as running copies of the program
// would: each matching process of the one snapshot is ended by its own id, and the
// sequence waits until each is gone, so the extraction finds every file free. A window
// titled like the listed name belongs to another program, which keeps running.
TEST_F(InstallE2e, EveryListedProcessIsEndedAndGoneBeforeTheArchiveIsWritten) {
  for (int i = 1; i <= 3; ++i)
    std::ofstream(product_ + "held" + std::to_string(i) + ".txt", std::ios::binary) << "new " << i;
  CopyFileA(argument(3).c_str(), (work_ + "holder.exe").c_str(), FALSE);
  CopyFileA(argument(3).c_str(), (work_ + "titled.exe").c_str(), FALSE);
  const std::string installer = build_installer("--kill holder.exe");
  struct Case {
    const char* what;
    int holders;
    bool titled_window;
  } cases[] = {
      {"three copies of one listed name", 3, false},
      {"a window titled like the listed name", 1, true},
  };
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = work_ + "target" + std::to_string(++runs);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::unique_ptr<ChildProcess>> holders;
    for (int i = 1; i <= c.holders; ++i) {
      const std::string held = folder + "\\held" + std::to_string(i) + ".txt";
      holders.emplace_back(new ChildProcess);
      ASSERT_TRUE(holders.back()->start(("\"" + work_ + "holder.exe\" hold \"" + held + "\"").c_str()));
      for (int k = 0; k < 200 && !exists(held); ++k) Sleep(50);
    }
    ChildProcess titled;
    if (c.titled_window) {
      ASSERT_TRUE(titled.start(("\"" + work_ + "titled.exe\" window holder.exe").c_str()));
      for (int k = 0; k < 600 && !FindWindowA(nullptr, "holder.exe"); ++k) Sleep(50);
      ASSERT_NE(FindWindowA(nullptr, "holder.exe"), nullptr);
    }
    Installation run(installer);
    ASSERT_TRUE(run.shown());
    run.install_into(folder);
    EXPECT_EQ(run.exit_code(), 0);
    const std::vector<std::string> status = run.probe("status: ");
    EXPECT_EQ(std::count(status.begin(), status.end(), "正在解压完毕！"), 1);
    for (int i = 1; i <= c.holders; ++i) {
      EXPECT_EQ(read_all(folder + "\\held" + std::to_string(i) + ".txt"), "new " + std::to_string(i));
      EXPECT_EQ(holders[static_cast<size_t>(i - 1)]->wait_for_exit(0), 0) << i;  // ended, with exit code 0
    }
    if (c.titled_window) EXPECT_EQ(titled.wait_for_exit(0), -1);  // still running
    DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
  }
}

TEST_F(InstallE2e, AnExtractionFailureReportsItsCodeAndDeletesTheArchive) {
  // A target file held open without sharing by a running program that is not listed,
  // as a running copy of the installed program would.
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(argument(3).c_str(), (work_ + "holder.exe").c_str(), FALSE);
  ChildProcess holder;
  ASSERT_TRUE(holder.start(("\"" + work_ + "holder.exe\" hold \"" + folder + "\\readme.txt\"").c_str()));
  for (int i = 0; i < 200 && !exists(folder + "\\readme.txt"); ++i) Sleep(50);
  const std::string installer = build_installer("");
  Installation run(installer);
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  const std::string tail = std::string("正在解压文件失败！错误代码：0\r\n\r\n") + "可能没有相应系统权限！\r\n\r\n" +
                           "请尝试 [以管理员身份运行] 安装：" + kErrorPage + "\r\n\r\n" + "点击 [取消] 退出本次安装。\r\n\r\n";
  const std::string expected_log =
      std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件。。。\r\n\r\n" + "正在解压文件。。。\r\n\r\n" + tail;
  for (int i = 0; i < 400 && run.log() != expected_log; ++i) Sleep(50);
  EXPECT_EQ(run.log(), expected_log);
  // The archive file is deleted last, after the guidance and the error page.
  const std::string archive = folder + "\\" + kSoftwareName + "安装包文件.zip";
  for (int i = 0; i < 200 && exists(archive); ++i) Sleep(50);
  EXPECT_FALSE(exists(archive));
  for (int i = 0; i < 100 && read_all(browser_log_).empty(); ++i) Sleep(50);
  EXPECT_EQ(read_all(browser_log_), std::string(kErrorPage) + "\n");
  EXPECT_EQ(holder.wait_for_exit(0), -1);  // not listed, so not ended
  post_close(run.window());
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.probe("exit hook").size(), 1u);
}

TEST_F(InstallE2e, CancelDuringTheWaitEndsBeforeAnythingIsWritten) {
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string installer = build_installer("");
  Installation run(installer);
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  // Posted behind the click that starts the sequence, the click is handled in the
  // sequence's first wait (after its first status line), before anything is written.
  post_click_button(run.control(kRejectButtonId));
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.probe("exit hook").size(), 1u);
  EXPECT_FALSE(exists(folder + "\\" + kSoftwareName + "安装包文件.zip"));
  EXPECT_FALSE(exists(folder + "\\readme.txt"));
}

TEST_F(InstallE2e, ClosingTheWindowDuringTheWaitEndsCleanly) {
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  Installation run(build_installer(""));
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  post_close(run.window());  // handled in the sequence's first wait, as the click above
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.probe("exit hook").size(), 1u);
  EXPECT_FALSE(exists(folder + "\\" + kSoftwareName + "安装包文件.zip"));
}

// A way out taken in one of the waits after the archive file was written: the sequence
// never resumes, and the archive file (which can be gigabytes) must not stay behind.
// 32 MiB of one byte make a small archive whose extraction takes a while: a click posted
// as soon as the archive file shows is handled in the first wait after it was written,
// or at the latest in the one after the extraction, before the sequence deletes it.
TEST_F(InstallE2e, LeavingInAWaitAfterTheArchiveWasWrittenDeletesIt) {
  std::ofstream(product_ + "app\\数据\\big.bin", std::ios::binary) << std::string(32 << 20, 'z');
  const std::string installer = build_installer("");
  struct Case {
    const char* way_out;
    void (*leave)(const Installation&);
  } cases[] = {
      {"取 消", [](const Installation& run) { post_click_button(run.control(kRejectButtonId)); }},
      {"the close button", [](const Installation& run) { post_close(run.window()); }},
  };
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way_out);
    const std::string folder = work_ + "target" + std::to_string(++runs);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string archive = folder + "\\" + kSoftwareName + "安装包文件.zip";
    Installation run(installer);
    ASSERT_TRUE(run.shown());
    run.install_into(folder);
    for (int i = 0; i < 20000 && !exists(archive); ++i) Sleep(1);
    ASSERT_TRUE(exists(archive));
    c.leave(run);
    EXPECT_EQ(run.exit_code(), 0);
    EXPECT_EQ(run.probe("exit hook").size(), 1u);
    const std::vector<std::string> status = run.probe("status: ");
    // Left in the middle: finish_install never ran.
    EXPECT_EQ(std::count(status.begin(), status.end(), "正在创建桌面快捷方式图标！"), 0);
    EXPECT_FALSE(exists(archive));
  }
}

TEST_F(InstallE2e, AnEmptyShortcutSettingGivesTheDefaultsAndNothingStarts) {
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  Installation run(build_installer(""));
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  EXPECT_EQ(run.exit_code(), 0);
  const LinkView link = read_link(desktop_folder() + kSoftwareName + ".lnk");
  EXPECT_EQ(link.target, folder + "\\" + kSoftwareName + "\\" + kSoftwareName + ".exe");
  EXPECT_EQ(link.description, std::string(kSoftwareName) + " - 桌面快捷图标");
  EXPECT_FALSE(exists(product_ + "app\\app.exe.ran"));
  EXPECT_FALSE(exists(folder + "\\app\\app.exe.ran"));
}

TEST_F(InstallE2e, TheProductLandsInAFolderOfItsOwnAndTheDefaultShortcutPointsIntoIt) {
  // The product's program under the software's name, which the default shortcut targets.
  CopyFileA(argument(3).c_str(), (product_ + kSoftwareName + ".exe").c_str(), FALSE);
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string record = work_ + "started.txt";
  // No --flat: --run names the program from the product folder; no --shortcut.
  Installation run(build_installer(std::string("--run \"") + kSoftwareName + ".exe record " + record + "\"", false));
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  EXPECT_EQ(run.exit_code(), 0);

  const std::string product = folder + "\\" + kSoftwareName + "\\";
  EXPECT_EQ(read_all(product + "readme.txt"), "top");
  EXPECT_EQ(read_all(product + "app\\数据\\说明.txt"), "readme");
  EXPECT_TRUE(exists(product + kSoftwareName + ".exe"));
  EXPECT_FALSE(exists(folder + "\\readme.txt"));  // nothing scattered into the install folder
  EXPECT_FALSE(exists(folder + "\\app"));

  const LinkView link = read_link(desktop_folder() + kSoftwareName + ".lnk");
  EXPECT_EQ(link.target, product + kSoftwareName + ".exe");
  EXPECT_TRUE(exists(link.target)) << link.target;
  for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
  const std::string started = read_all(record);
  EXPECT_NE(started.find(product + kSoftwareName + ".exe"), std::string::npos) << started;
  EXPECT_NE(started.find(" record " + record + "\n"), std::string::npos) << started;
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
}

std::wstring wide_of(const std::string& ansi) {
  std::wstring wide(ansi.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

// An installer copied where the code page cannot name its folder, or where its path is
// longer in the code page than MAX_PATH bytes, opens its own file, shows its window and
// installs; the path a user sees in the installer is not needed for any of it.
TEST_F(InstallE2e, InstallsFromFoldersTheCodePageCannotHold) {
  const std::string installer = build_installer("");
  const std::wstring work = wide_of(work_);
  std::wstring deep;  // 15 characters, 30 bytes in the code page, a level
  for (int level = 0; level < 9; ++level) deep += L"\u5F88\u957F\u7684\u5B89\u88C5\u7A0B\u5E8F\u6587\u4EF6\u5939\u540D\u5B57\u7532\u4E59\u4E19\\";
  struct Place {
    const char* what;
    std::wstring folder;  // ends in a backslash
  } places[] = {
      {"a Hangul folder", work + L"\uC124\uCE58 \uD30C\uC77C\\"},  // 설치 파일
      {"a path of more than MAX_PATH bytes", work + deep},
  };
  int round = 0;
  for (const Place& place : places) {
    // Each level made in turn: the system makes no missing parents.
    for (size_t at = work.size(); at < place.folder.size(); ++at)
      if (place.folder[at] == L'\\') CreateDirectoryW(place.folder.substr(0, at).c_str(), nullptr);
    const std::wstring copy = place.folder + L"setup.exe";
    ASSERT_TRUE(CopyFileW(wide_of(installer).c_str(), copy.c_str(), FALSE)) << place.what;
    int bytes = WideCharToMultiByte(CP_ACP, 0, copy.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (place.folder == work + deep) ASSERT_GT(bytes, MAX_PATH) << "the path must be too long in the code page";
    const std::string target = work_ + "target" + std::to_string(++round);
    CreateDirectoryA(target.c_str(), nullptr);

    ChildProcess process;
    ASSERT_TRUE(process.start_wide((L"\"" + copy + L"\"").c_str())) << place.what;
    // A sound package shows the window; the damaged-package message box would show instead.
    HWND window = wait_for_window(process.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
    ASSERT_NE(window, nullptr) << place.what;
    auto control = [&](int id) {
      HWND c = GetDlgItem(window, id);
      return c ? c : GetDlgItem(GetDlgItem(window, kFolderBoxId), id);
    };
    click_button(control(kAcceptButtonId));
    SendMessageA(control(kFolderPathId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    post_click_button(control(kAcceptButtonId));
    EXPECT_EQ(process.wait_for_exit(kTimeoutMs), 0) << place.what;
    EXPECT_EQ(read_all(target + "\\readme.txt"), "top") << place.what;
    EXPECT_EQ(read_all(target + "\\app\\数据\\说明.txt"), "readme") << place.what;
    // The probe file lies beside the installer, named through the same wide path.
    EXPECT_TRUE(GetFileAttributesW((copy + L".probe").c_str()) != INVALID_FILE_ATTRIBUTES) << place.what;
  }
}

// The form of a full path that the file functions take at any length.
std::wstring long_form(const std::wstring& path) { return L"\\\\?\\" + path; }

// The Linux path of a Windows path (Wine's own export, which gives UTF-8); empty when
// there is none.
std::wstring unix_path_of(const std::wstring& path) {
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  auto unix_file_name = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char* unix_path = unix_file_name ? unix_file_name(path.c_str()) : nullptr;
  if (!unix_path) return L"";
  std::wstring result(strlen(unix_path) + 1, L'\0');
  result.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, unix_path, -1, &result[0], static_cast<int>(result.size())) - 1));
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// Started from a download folder nested deeper than MAX_PATH characters, where it lies
// itself: no Windows program can start it there (CreateProcess refuses such a current
// folder), so it is started as a person's shell does, from Linux, and Wine starts it
// in the Windows folder instead. The pages, the installation and the start of the
// program all work, and the installer ends.
TEST_F(InstallE2e, StartedFromAFolderDeeperThanMaxPathItInstallsStartsTheProgramAndEnds) {
  const std::string record = work_ + "started.txt";
  const std::string installer = build_installer("--run \"app\\app.exe record " + record + "\"");
  std::wstring deep = wide_of(work_);
  while (deep.size() <= MAX_PATH + 20) {
    deep += L"\u5F88\u957F\u7684\u4E0B\u8F7D\u6587\u4EF6\u5939\u540D\u5B57\u7532\u4E59\u4E19\\";  // 很长的下载文件夹名字甲乙丙
    CreateDirectoryW(long_form(deep).c_str(), nullptr);
  }
  ASSERT_TRUE(CopyFileW(wide_of(installer).c_str(), long_form(deep + L"setup.exe").c_str(), FALSE));
  const std::wstring linux_folder = unix_path_of(long_form(deep));
  ASSERT_FALSE(linux_folder.empty());
  const std::string target = work_ + "target";
  CreateDirectoryA(target.c_str(), nullptr);

  // The shell's exit code cannot be waited for from here: the window going away says the
  // installer ended.
  ChildProcess shell;
  ASSERT_TRUE(shell.start_wide((L"/bin/sh -c \"cd '" + linux_folder + L"' && exec /usr/bin/wine setup.exe\"").c_str()));
  HWND window = wait_for_window(0, INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
  ASSERT_NE(window, nullptr);
  auto control = [&](int id) {
    HWND c = GetDlgItem(window, id);
    return c ? c : GetDlgItem(GetDlgItem(window, kFolderBoxId), id);
  };
  click_button(control(kAcceptButtonId));
  SendMessageA(control(kFolderPathId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  post_click_button(control(kAcceptButtonId));
  for (int i = 0; i < 600 && IsWindow(window); ++i) Sleep(100);
  EXPECT_FALSE(IsWindow(window)) << "the installer did not end";
  EXPECT_EQ(read_all(target + "\\readme.txt"), "top");
  for (int i = 0; i < 100 && read_all(record).empty(); ++i) Sleep(50);
  // Started in its own folder.
  EXPECT_EQ(read_all(record), "\"" + target + "\\app\\app.exe\" record " + record + "\n" + target + "\\app\n");
  DeleteFileA((desktop_folder() + kSoftwareName + ".lnk").c_str());
}

// The probe build reads and writes through views of a size the test chooses: a few KiB,
// so that a package of some hundred KiB meets every window boundary. The size is picked
// so that the archive's end tag lies across two views of the section search; the digest
// runs over a hundred views and the archive file is written from as many.
TEST_F(InstallE2e, InstallsThroughViewsFarSmallerThanThePackage) {
  std::string data(400000, '\0');
  uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  std::ofstream(product_ + "data.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  const std::string installer = build_installer("--level 0");
  const std::string bytes = read_all(installer);
  const ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_GT(package.size(), 400000);
  const std::string package_bytes(reinterpret_cast<const char*>(package.data()), static_cast<size_t>(package.size()));
  // The section that carries the archive: the solid one by default, decompressed from
  // the views as they come.
  const std::string solid_end_tag = std::string("</") + package_names::kSolidArchiveName + ">";
  const std::string end_tag = package_bytes.find(solid_end_tag) != std::string::npos
                                  ? solid_end_tag
                                  : std::string("</") + package_names::kArchiveName + ">";
  const size_t tag = package_bytes.find(end_tag);
  ASSERT_NE(tag, std::string::npos);
  int32_t view_size = 0;
  for (int32_t v = 3000; v < 5000 && view_size == 0; ++v) {
    const size_t into = tag % static_cast<size_t>(v);  // where the tag starts in its view
    if (into + end_tag.size() > static_cast<size_t>(v) && into < static_cast<size_t>(v)) view_size = v;
  }
  ASSERT_NE(view_size, 0);
  std::ofstream(installer + ".views", std::ios::binary) << view_size;

  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  Installation run(installer);
  ASSERT_TRUE(run.shown()) << "view size " << view_size;
  run.install_into(folder);
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_TRUE(read_all(folder + "\\data.bin") == data) << "view size " << view_size;
  EXPECT_EQ(read_all(folder + "\\readme.txt"), "top");
}

}  // namespace
