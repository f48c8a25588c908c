// Whole installations that must fail, and say so: archives with entries that cannot be
// installed whole, and a disk that refuses or fills up (made to fail on purpose through
// the probe build's "<installer>.faults" file). Each run is checked for its exact log,
// the progress bar's events, the files left behind, the error page, and exit code 0;
// never for the success line.
//
// Arguments (Windows paths): the probe build of the installer stub, mkinstaller.exe, the
// test child program, the browser recorder, the folder of the test archives, and for
// the SmallDisk cases the root of a small disk (see small_disk_run).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/names.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/whole_installation.h"

namespace {

std::string guidance() {
  return std::string("可能没有相应系统权限！\r\n\r\n") + "请尝试 [以管理员身份运行] 安装：" + kErrorPage + "\r\n\r\n" +
         "点击 [取消] 退出本次安装。\r\n\r\n";
}

std::string extraction_failed_log(const std::string& code) {
  return std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件。。。\r\n\r\n" + "正在解压文件。。。\r\n\r\n" +
         "正在解压文件失败！错误代码：" + code + "\r\n\r\n" + guidance();
}

std::string archive_not_written_log() {
  return std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件失败！\r\n\r\n" + guidance();
}

std::string archive_file_in(const std::string& folder) { return folder + "\\" + kSoftwareName + "安装包文件.zip"; }

class InstallFailures : public WholeInstallationTest {
 protected:
  // An installer whose package carries `archive` as it is, with the test's name and
  // error page: built with mkinstaller.exe --raw-package, which checks nothing.
  std::string installer_with_archive(const std::string& archive) {
    namespace n = package_names;
    PackageBuilder b;
    b.add(n::kArchiveName, archive)
        .add(n::kLicenseTitleName, "")
        .add(n::kLicenseTextName, "")
        .add(n::kInstallTitleName, "")
        .add(n::kInstallTextName, "")
        .add(n::kIconName, "")
        .add(n::kCoverName, "")
        .add(n::kRunAfterInstallName, "")
        .add(n::kKillBeforeInstallName, "")
        .add(n::kDesktopShortcutName, "")
        .add(n::kSoftwareNameName, kSoftwareName)
        .add(n::kErrorPageUrlName, kErrorPage);
    const std::string package = work_ + "package.bin";
    std::ofstream(package, std::ios::binary) << b.build();
    const std::string installer = work_ + "setup.exe";
    const std::string command = "\"" + argument(2) + "\" build --raw-package \"" + package + "\" --stub \"" +
                                argument(1) + "\" -o \"" + installer + "\"";
    EXPECT_EQ(run_to_end(command), 0) << command;
    return installer;
  }

  // Installs into a new folder and waits for the log to become `expected_log`; then
  // checks what every failure shows, closes the window and checks the exit.
  void install_and_expect_failure(const std::string& installer, const std::string& folder,
                                  const std::string& expected_log) {
    DeleteFileA(browser_log_.c_str());
    Installation run(installer);
    ASSERT_TRUE(run.shown());
    run.install_into(folder);
    for (int i = 0; i < 600 && run.log() != expected_log; ++i) Sleep(50);
    EXPECT_EQ(printable(run.log().c_str()), printable(expected_log.c_str()));
    EXPECT_FALSE(IsWindowEnabled(run.control(kAcceptButtonId)));  // 安 装 stays disabled
    for (int i = 0; i < 100 && read_all(browser_log_).empty(); ++i) Sleep(50);
    EXPECT_EQ(read_all(browser_log_), std::string(kErrorPage) + "\n");
    post_close(run.window());
    EXPECT_EQ(run.exit_code(), 0);
    const std::vector<std::string> status = run.probe("status: ");
    EXPECT_EQ(std::count(status.begin(), status.end(), "正在解压完毕！"), 0);
    progress_ = run.probe("progress: ");
  }

  std::vector<std::string> progress_;  // the progress events of the last run
};

TEST_F(InstallFailures, EntriesThatCannotBeInstalledWholeFailTheInstallation) {
  // one.txt, a damaged two.txt, three.txt (make_test_archives.py).
  const char* archives[] = {"local_name_differs.zip", "local_size_larger.zip",  "method_12.zip",
                            "stored_wrong_crc.zip",   "deflated_wrong_crc.zip", "encrypted_stored.zip"};
  for (const char* zip : archives) {
    SCOPED_TRACE(zip);
    const std::string installer = installer_with_archive(read_all(argument(5) + "\\" + zip));
    const std::string folder = work_ + zip + "_target";
    CreateDirectoryA(folder.c_str(), nullptr);
    install_and_expect_failure(installer, folder, extraction_failed_log("0"));
    EXPECT_EQ(progress_, (std::vector<std::string>{"0", "100"}));  // one.txt, then the closing event
    EXPECT_EQ(read_all(folder + "\\one.txt"), "one");
    EXPECT_FALSE(exists(folder + "\\two.txt"));  // nothing that looks installed
    EXPECT_FALSE(exists(folder + "\\three.txt"));
    EXPECT_FALSE(exists(archive_file_in(folder)));
  }
}

// An entry that Windows would write to a device (NUL, AUX, COM7, ...) or under another
// name (a trailing dot or blank dropped) is refused as a ".." is: the extraction stops at
// it with result 0, and nothing of it is written (make_test_archives.py).
TEST_F(InstallFailures, EntriesNamedAsDevicesOrEndingInADotOrBlankFailTheInstallation) {
  const char* archives[] = {"changed_aux_txt.zip",       "changed_nul.zip",          "changed_com7.zip",
                            "changed_lpt1_folder.zip",   "changed_con_blank_ext.zip", "changed_trailing_dot.zip",
                            "changed_trailing_blank.zip", "changed_dot_folder.zip"};
  for (const char* zip : archives) {
    SCOPED_TRACE(zip);
    const std::string installer = installer_with_archive(read_all(argument(5) + "\\" + zip));
    const std::string folder = work_ + zip + "_target";
    CreateDirectoryA(folder.c_str(), nullptr);
    install_and_expect_failure(installer, folder, extraction_failed_log("0"));
    EXPECT_EQ(progress_, (std::vector<std::string>{"0", "100"}));  // one.txt, then the closing event
    // one.txt alone: nothing of the refused entry, nothing after it.
    std::vector<std::string> found;
    WIN32_FIND_DATAA item;
    HANDLE walk = FindFirstFileA((folder + "\\*").c_str(), &item);
    ASSERT_NE(walk, INVALID_HANDLE_VALUE);
    do {
      if (strcmp(item.cFileName, ".") != 0 && strcmp(item.cFileName, "..") != 0) found.push_back(item.cFileName);
    } while (FindNextFileA(walk, &item));
    FindClose(walk);
    EXPECT_EQ(found, (std::vector<std::string>{"one.txt"}));
    EXPECT_EQ(read_all(folder + "\\one.txt"), "one");
  }
}

TEST_F(InstallFailures, AHiddenReadOnlyFileOfTheArchivesNameIsReplacedAndRemoved) {
  const std::string folder = work_ + "target";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string in_the_way = archive_file_in(folder);
  std::ofstream(in_the_way, std::ios::binary) << "left from an earlier attempt";
  ASSERT_TRUE(SetFileAttributesA(in_the_way.c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  Installation run(build_installer(""));
  ASSERT_TRUE(run.shown());
  run.install_into(folder);
  EXPECT_EQ(run.exit_code(), 0);
  const std::vector<std::string> status = run.probe("status: ");
  ASSERT_GE(status.size(), 4u);
  EXPECT_EQ(status[3], "正在解压完毕！");
  EXPECT_FALSE(exists(in_the_way));
  EXPECT_TRUE(read_all(browser_log_).empty());
  // The desktop is the prefix's, shared with the other installation tests.
  char desktop[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
  EXPECT_TRUE(DeleteFileA((std::string(desktop) + "\\" + kSoftwareName + ".lnk").c_str()));
}

// The product gets a file of 2.5 MiB that does not compress: the archive file is
// written in three pieces of at most 1 MiB, and the file itself in many chunks.
class DiskFaults : public InstallFailures {
 protected:
  void SetUp() override {
    InstallFailures::SetUp();
    std::mt19937 noise(12);
    std::string bytes(2560 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(noise());
    std::ofstream(product_ + "app\\数据\\big.bin", std::ios::binary) << bytes;
    installer_ = build_installer("");
  }

  void run_with_fault(const std::string& rule, const std::string& expected_log) {
    SCOPED_TRACE(rule);
    std::ofstream(installer_ + ".faults", std::ios::binary) << rule << "\n";
    const std::string folder = work_ + "target" + std::to_string(++runs_);
    CreateDirectoryA(folder.c_str(), nullptr);
    install_and_expect_failure(installer_, folder, expected_log);
  }

  std::string installer_;
  int runs_ = 0;
};

TEST_F(DiskFaults, TheArchiveFileThatCannotBeWrittenWholeIsReported) {
  for (const char* rule : {"create 1 安装包文件.zip", "write 1 安装包文件.zip", "write 3 安装包文件.zip",
                           "short 2 安装包文件.zip", "close 1 安装包文件.zip"}) {
    run_with_fault(rule, archive_not_written_log());
    EXPECT_TRUE(progress_.empty());  // nothing was extracted
    EXPECT_FALSE(exists(work_ + "target" + std::to_string(runs_) + "\\readme.txt"));
  }
}

TEST_F(DiskFaults, AnEntryThatCannotBeWrittenWholeFailsTheExtraction) {
  for (const char* rule : {"create 1 big.bin", "write 1 big.bin", "write 3 big.bin", "short 1 big.bin",
                           "close 1 big.bin", "folder 1 数据\\"}) {
    run_with_fault(rule, extraction_failed_log("0"));
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), "100");  // the closing event
    EXPECT_FALSE(exists(archive_file_in(work_ + "target" + std::to_string(runs_))));
  }
}

// The archive file, written whole, cannot be read back from its N-th read on, as a disk
// with a bad sector has it: on the first read (the look at what the archive will make,
// before the extraction), on the second, or part way through big.bin's data (read in
// pieces of 64 KiB). The extraction fails and says so, never the success line.
TEST_F(DiskFaults, AnArchiveThatCannotBeReadBackFailsTheExtraction) {
  for (const char* rule : {"read 1 安装包文件.zip", "read 2 安装包文件.zip", "read 12 安装包文件.zip"}) {
    run_with_fault(rule, extraction_failed_log("0"));
    const std::string target = work_ + "target" + std::to_string(runs_);
    EXPECT_NE(read_all(target + "\\app\\数据\\big.bin").size(), 2560u * 1024) << "big.bin came out whole";
    EXPECT_FALSE(exists(archive_file_in(target)));
  }
}

// A real disk that fills up: drive X: of the prefix is a tmpfs of 4 MiB that
// small_disk_run made for this run and passes as the last argument.
class SmallDisk : public InstallFailures {
 protected:
  void SetUp() override {
    InstallFailures::SetUp();
    disk_ = argument(6);
    ASSERT_FALSE(disk_.empty()) << "run through small_disk_run";
  }
  void TearDown() override {
    // Room for the next case: what a failed installation leaves stays only until then.
    run_to_end("cmd /c rd /s /q \"" + disk_ + "target\"");
    InstallFailures::TearDown();
  }
  void add_product_file(const std::string& bytes) {
    std::ofstream(product_ + "app\\数据\\big.bin", std::ios::binary) << bytes;
  }
  std::string disk_;
};

TEST_F(SmallDisk, AnArchiveLargerThanTheDiskIsNotWritten) {
  std::mt19937 noise(7);
  std::string bytes(6 * 1024 * 1024, '\0');  // does not compress: a 6 MiB archive
  for (char& c : bytes) c = static_cast<char>(noise());
  add_product_file(bytes);
  const std::string folder = disk_ + "target";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  install_and_expect_failure(build_installer(""), folder, archive_not_written_log());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(SmallDisk, AProductLargerThanTheDiskFailsItsExtraction) {
  add_product_file(std::string(12 * 1024 * 1024, 'z'));  // a small archive, 12 MiB installed
  const std::string folder = disk_ + "target";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  // The ZIP kind: its archive fits the disk where the product does not. A solid archive
  // stores its entries, so its room check refuses before anything is written.
  install_and_expect_failure(build_installer("--compression zip"), folder, extraction_failed_log("0"));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), "100");
  EXPECT_FALSE(exists(archive_file_in(folder)));  // deleted after the failed extraction
}

}  // namespace
