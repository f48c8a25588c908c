// Uninstalling whole installations: installers built by mkinstaller.exe, installed into
// the prefix, then taken off again by the uninstaller they left, started the ways Windows
// starts it (the entry's quiet command line, Wine's own list of installed programs) or by
// hand. What is left afterwards is compared with what was there before.
//
// Arguments (Windows paths): the probe build of the installer stub, mkinstaller.exe, the
// test child program and the browser recorder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "uninstall/install_record.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/whole_installation.h"

namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string desktop_folder() {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
  return std::string(path) + "\\";
}

// A value of the entry in the native view (the one the proposal of a folder reads); "" when
// missing. Numbers as decimal text.
std::string entry_value(const std::string& software, const char* name, HKEY root = HKEY_LOCAL_MACHINE) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, (kUninstallKey + software).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return "";
  char data[2048] = "";
  DWORD size = sizeof data - 1, type = 0;
  const LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return "";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return std::string(data, strnlen(data, size));
}

// Whether the entry exists in any view, machine-wide or for the user.
bool entry_exists(const std::string& software) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(root, (kUninstallKey + software).c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
      }
    }
  return false;
}

// The uninstaller's copy removes the uninstaller after it ends: give it time.
bool gone_within(const std::string& path, int ms) {
  for (int waited = 0; waited < ms && exists(path); waited += 100) Sleep(100);
  return !exists(path);
}

// Runs a Windows program of the prefix with its output in `output_file`; its exit code.
long run_with_output(const std::string& command_line, const std::string& output_file) {
  return run_to_end("cmd.exe /c \"" + command_line + " > \"" + output_file + "\" 2>&1\"");
}

uint32_t get32(const std::string& f, size_t at) {
  return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8 | static_cast<uint8_t>(f[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24;
}
void put32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}
// Where the security entry of a PE32 file's data directories lies (the fifth entry).
size_t security_entry(const std::string& f) { return get32(f, 0x3C) + 24 + 96 + 8 * 4; }

// Signs `installer` as a publisher's signing tool does, as far as the file's layout goes:
// a certificate table (WIN_CERTIFICATE, revision 2.0, PKCS#7) appended behind everything,
// eight-byte aligned, and the security entry pointing to it by file offset.
void sign(const std::string& installer) {
  std::string f = read_all(installer);
  f.resize((f.size() + 7) / 8 * 8, '\0');
  std::string certificate(0x48, '\xC5');
  put32(certificate, 0, static_cast<uint32_t>(certificate.size()));
  put32(certificate, 4, 0x00020200);
  put32(f, security_entry(f), static_cast<uint32_t>(f.size()));
  put32(f, security_entry(f) + 4, static_cast<uint32_t>(certificate.size()));
  std::ofstream(installer, std::ios::binary | std::ios::trunc) << f + certificate;
}

// The uninstaller's final box: the next box of its title once `confirm` was answered;
// null when none shows within a minute.
HWND final_box_after(HWND confirm) {
  HWND done = nullptr;
  for (int i = 0; i < 600 && !done; ++i) {
    done = wait_for_window(0, "#32770", "卸载程序", 100);
    if (done == confirm) done = nullptr;
  }
  return done;
}

class Uninstall : public WholeInstallationTest {
 protected:
  // A product of its own name, so that no other test's entry is taken for it. Not flat:
  // the product lies in its own folder, uninstall.exe beside its files.
  std::string build(const std::string& software, const std::string& extra = "") {
    return build_from(product_, software, extra);
  }
  // The shortcut points at a file of the source: mkinstaller refuses one to nothing.
  std::string build_from(const std::string& source, const std::string& software, const std::string& extra = "",
                         const std::string& shortcut_target = "app\\app.exe") {
    const std::string installer = work_ + software + "-setup.exe";
    const std::string command = "\"" + argument(2) + "\" build \"" + source.substr(0, source.size() - 1) +
                                "\" --stub \"" + argument(1) + "\" -o \"" + installer + "\" --name " + software +
                                " --shortcut \"" + shortcut_target + "|" + software + "快捷方式\" " + extra;
    EXPECT_EQ(run_to_end(command), 0) << command;
    return installer;
  }
  long install(const std::string& installer, const std::string& folder) {
    return run_to_end("\"" + installer + "\" /S /D=" + folder);
  }
};

// The table: install unattended into a folder the installation makes, change something,
// run the entry's QuietUninstallString as Windows runs it, and look at what is left.
TEST_F(Uninstall, QuietUninstallTakesOffWhatTheRecordListsAndNothingElse) {
  // What the installation puts into the product folder ("" is the folder itself).
  const std::vector<std::string> kEverything = {"",    "readme.txt", "app\\app.exe", "app\\数据\\说明.txt",
                                                "app", "app\\数据",   "uninstall.exe", "uninstall.dat"};
  struct Case {
    const char* name;
    // Done between installing and uninstalling, in the product folder.
    std::function<void(const std::string& product, std::vector<HANDLE>& held)> change;
    long exit_code;
    std::vector<std::string> left;  // relative to the product folder; "" is the folder itself
    bool entry_left;
    bool signed_installer = false;
    DWORD readme_attributes = FILE_ATTRIBUTE_ARCHIVE;  // what a file that stayed keeps
  };
  const Case cases[] = {
      {"everything", [](const std::string&, std::vector<HANDLE>&) {}, 0, {}, false},
      {"a user's file stays with its folder",
       [](const std::string& product, std::vector<HANDLE>&) {
         std::ofstream(product + "app\\数据\\我的.txt", std::ios::binary) << "mine";
       },
       2, {"", "app", "app\\数据", "app\\数据\\我的.txt"}, false},
      {"a file held open stays, listed, with the record, the uninstaller and the entry",
       [](const std::string& product, std::vector<HANDLE>& held) {
         held.push_back(CreateFileA((product + "readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
       },
       2, {"", "readme.txt", "uninstall.exe", "uninstall.dat"}, true},
      {"a read-only file held open keeps its attribute",
       [](const std::string& product, std::vector<HANDLE>& held) {
         SetFileAttributesA((product + "readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
         held.push_back(CreateFileA((product + "readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
       },
       2, {"", "readme.txt", "uninstall.exe", "uninstall.dat"}, true, false, FILE_ATTRIBUTE_READONLY},
      {"a damaged record deletes nothing",
       [](const std::string& product, std::vector<HANDLE>&) {
         std::string record = read_all(product + "uninstall.dat");
         record[record.find("readme")] = 'R';
         std::ofstream(product + "uninstall.dat", std::ios::binary) << record;
       },
       1, kEverything, true},
      {"a record naming ..\\..\\windows\\win.ini deletes nothing",
       [](const std::string& product, std::vector<HANDLE>&) {
         // A record that passes its check (written with the build's salt) but leads out.
         std::string record = read_all(product + "uninstall.dat");
         record = record.substr(0, record.find("check "));
         record += "file ..\\..\\windows\\win.ini\r\n";
         record += "check " + string_of(compute_check_text(bytes_of(record))) + "\r\n";
         std::ofstream(product + "uninstall.dat", std::ios::binary) << record;
       },
       1, kEverything, true},
      {"a record that names C:\\ and an ancestor as the product deletes nothing",
       [](const std::string& product, std::vector<HANDLE>&) {
         // folder C:\, product "users\...\NAME", file windows\win.ini: it passes the check and
         // names the uninstaller's own folder, but the product folder is not the software's.
         std::string record = read_all(product + "uninstall.dat");
         const std::string name = record.substr(record.find("name ") + 5, record.find("\r\n", record.find("name ")) -
                                                                              record.find("name ") - 5);
         record = "install record 1\r\nname " + name + "\r\nfolder C:\\\r\nproduct " +
                  product.substr(3, product.size() - 4) + "\r\nkill \r\nentry machine\r\nfile windows\\win.ini\r\n";
         record += "check " + string_of(compute_check_text(bytes_of(record))) + "\r\n";
         std::ofstream(product + "uninstall.dat", std::ios::binary) << record;
       },
       1, kEverything, true},
      {"a signed installer leaves a valid unsigned uninstaller", [](const std::string&, std::vector<HANDLE>&) {}, 0,
       {}, false, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string software = "卸载测试" + std::to_string(++round);
    const std::string folder = work_ + "装到 这里" + std::to_string(round);
    const std::string product = folder + "\\" + software + "\\";
    const std::string installer = build(software);
    if (c.signed_installer) {
      sign(installer);
      ASSERT_NE(get32(read_all(installer), security_entry(read_all(installer))), 0u);
    }
    ASSERT_EQ(install(installer, folder), 0);
    ASSERT_TRUE(exists(product + "uninstall.exe"));
    if (c.signed_installer) {
      // The image alone: no directory entry pointing past its end, no table behind it.
      const std::string uninstaller = read_all(product + "uninstall.exe");
      EXPECT_EQ(get32(uninstaller, security_entry(uninstaller)), 0u);
      EXPECT_EQ(get32(uninstaller, security_entry(uninstaller) + 4), 0u);
      EXPECT_EQ(uninstaller.find(std::string(0x40, '\xC5')), std::string::npos);
    }
    ASSERT_TRUE(exists(desktop_folder() + software + "快捷方式.lnk"));
    const std::string quiet = entry_value(software, "QuietUninstallString");
    ASSERT_EQ(quiet, "\"" + product + "uninstall.exe\" /S");
    const std::string win_ini = read_all("C:\\windows\\win.ini");

    std::vector<HANDLE> held;
    c.change(product, held);
    EXPECT_EQ(run_to_end(quiet + " /LOG=\"" + work_ + "uninstall.log\""), c.exit_code)
        << read_all(work_ + "uninstall.log");
    for (HANDLE h : held) CloseHandle(h);
    bool uninstaller_left = false;
    for (const std::string& l : c.left) uninstaller_left |= l == "uninstall.exe";
    if (!uninstaller_left) {
      EXPECT_TRUE(gone_within(product + "uninstall.exe", 20000));
    }
    // The copy removes the folders that held only the uninstaller after it: wait for the
    // last of them.
    if (c.left.empty()) EXPECT_TRUE(gone_within(folder, 20000));
    for (const std::string& relative : kEverything) {
      bool expected = false;
      for (const std::string& l : c.left) expected |= l == relative;
      EXPECT_EQ(exists(product + relative), expected) << relative;
    }
    for (const std::string& l : c.left) EXPECT_TRUE(exists(product + l)) << l;
    // The install folder was made by the installation: it goes with the product.
    EXPECT_EQ(exists(folder), !c.left.empty());
    EXPECT_EQ(exists(desktop_folder() + software + "快捷方式.lnk"), c.exit_code == 1);
    EXPECT_EQ(entry_exists(software), c.entry_left);
    EXPECT_EQ(read_all("C:\\windows\\win.ini"), win_ini);
    if (exists(product + "readme.txt") && c.exit_code == 2) {
      EXPECT_EQ(GetFileAttributesA((product + "readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
                c.readme_attributes & FILE_ATTRIBUTE_READONLY);
    }
    if (c.exit_code != 2 || !uninstaller_left) continue;
    // What stayed because it was in use goes when the uninstaller runs again.
    EXPECT_EQ(run_to_end(quiet), 0);
    EXPECT_TRUE(gone_within(folder, 20000));
    EXPECT_FALSE(entry_exists(software));
  }
}

// The entry as Windows shows it, in the view the proposal reads.
TEST_F(Uninstall, TheEntryHoldsWhatWindowsShows) {
  const std::string software = "条目测试";
  const std::string folder = work_ + "条目";
  const std::string product = folder + "\\" + software + "\\";
  ASSERT_EQ(install(build(software, "--version 2.5.0.1 --publisher 示例公司 --home-page http://example.com/主页"), folder), 0);
  EXPECT_EQ(entry_value(software, "DisplayName"), software);
  EXPECT_EQ(entry_value(software, "DisplayVersion"), "2.5.0.1");
  EXPECT_EQ(entry_value(software, "Publisher"), "示例公司");
  EXPECT_EQ(entry_value(software, "URLInfoAbout"), "http://example.com/主页");
  EXPECT_EQ(entry_value(software, "DisplayIcon"), product + "uninstall.exe");
  EXPECT_EQ(entry_value(software, "UninstallString"), "\"" + product + "uninstall.exe\"");
  EXPECT_EQ(entry_value(software, "QuietUninstallString"), "\"" + product + "uninstall.exe\" /S");
  EXPECT_EQ(entry_value(software, "InstallLocation"), folder + "\\" + software);
  // KiB of the installed files, rounded up.
  const DWORD bytes = GetCompressedFileSizeA((product_ + "app\\app.exe").c_str(), nullptr) + 6 + 3;
  EXPECT_EQ(entry_value(software, "EstimatedSize"), std::to_string((bytes + 1023) / 1024));
  EXPECT_EQ(entry_value(software, "NoModify"), "1");
  EXPECT_EQ(entry_value(software, "NoRepair"), "1");
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(product + "uninstall.exe", 20000));
}

// A registration that cannot be written (a folder where uninstall.exe goes) leaves the
// product installed and running, says why in the log, and ends /S with exit code 4.
TEST_F(Uninstall, AFailedRegistrationIsExitCode4AndLogged) {
  const std::string software = "注册失败测试";
  const std::string folder = work_ + "注册失败";
  const std::string product = folder + "\\" + software + "\\";
  const std::string installer = build(software);
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA(product.c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA((product + "uninstall.exe").c_str(), nullptr));
  const std::string log = work_ + "注册失败.log";
  EXPECT_EQ(run_to_end("\"" + installer + "\" /S /LOG=\"" + log + "\" /D=" + folder), 4) << read_all(log);
  EXPECT_NE(read_all(log).find("注册卸载程序失败！错误代码："), std::string::npos) << read_all(log);
  EXPECT_TRUE(exists(product + "app\\app.exe"));
  EXPECT_FALSE(exists(product + "uninstall.dat"));
  EXPECT_FALSE(entry_exists(software));
  DeleteFileA((desktop_folder() + software + "快捷方式.lnk").c_str());
}

TEST_F(Uninstall, APackageWithoutTheSectionWritesNoKeyAndNoUninstaller) {
  const std::string software = "无卸载测试";
  const std::string folder = work_ + "无卸载";
  ASSERT_EQ(install(build(software, "--no-uninstaller"), folder), 0);
  EXPECT_TRUE(exists(folder + "\\" + software + "\\readme.txt"));
  EXPECT_FALSE(exists(folder + "\\" + software + "\\uninstall.exe"));
  EXPECT_FALSE(exists(folder + "\\" + software + "\\uninstall.dat"));
  EXPECT_FALSE(entry_exists(software));
  DeleteFileA((desktop_folder() + software + "快捷方式.lnk").c_str());
}

// A second installer of the same product proposes the folder of the first, through our
// own (quoted) UninstallString.
TEST_F(Uninstall, ASecondInstallerProposesTheFolderOfTheFirst) {
  const std::string software = "提议测试";
  const std::string folder = work_ + "自选 目录";
  const std::string installer = build(software);
  ASSERT_EQ(install(installer, folder), 0);
  Installation second(installer);
  ASSERT_TRUE(second.shown());
  click_button(second.control(kAcceptButtonId));
  const Text proposed = window_text(second.control(kFolderPathId));
  EXPECT_EQ(std::string(proposed.c_str()), folder + "\\");
  post_close(second.window());
  second.exit_code();
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(folder, 20000));
}

// Two versions over each other: one uninstall takes off what both left.
TEST_F(Uninstall, OneUninstallRemovesTwoVersionsInstalledOverEachOther) {
  const std::string software = "两版测试";
  const std::string folder = work_ + "两版";
  const std::string product = folder + "\\" + software + "\\";
  std::ofstream(product_ + "only-in-1.txt", std::ios::binary) << "1";
  ASSERT_EQ(install(build(software, "--version 1.0"), folder), 0);
  DeleteFileA((product_ + "only-in-1.txt").c_str());
  CreateDirectoryA((product_ + "新").c_str(), nullptr);
  std::ofstream(product_ + "新\\only-in-2.txt", std::ios::binary) << "2";
  ASSERT_EQ(install(build(software, "--version 2.0"), folder), 0);
  ASSERT_TRUE(exists(product + "only-in-1.txt"));
  ASSERT_TRUE(exists(product + "新\\only-in-2.txt"));
  EXPECT_EQ(entry_value(software, "DisplayVersion"), "2.0");
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(folder, 20000));
  EXPECT_FALSE(entry_exists(software));
}

// Wine's own list of installed programs, a real client of the entry: it lists the product,
// removes it through our UninstallString (the confirmation and the final box answered as
// a person would), and lists it no more.
TEST_F(Uninstall, WinesListOfInstalledProgramsShowsAndRemovesTheProduct) {
  const std::string software = "列表测试";
  const std::string folder = work_ + "列表";
  ASSERT_EQ(install(build(software), folder), 0);
  const std::string listing = work_ + "list.txt";
  run_with_output("uninstaller.exe --list", listing);
  EXPECT_NE(read_all(listing).find(software + "|||" + software), std::string::npos) << read_all(listing);

  ChildProcess remover;
  ASSERT_TRUE(remover.start(("uninstaller.exe --remove " + software).c_str()));
  HWND confirm = wait_for_window(0, "#32770", "卸载程序", kTimeoutMs);
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(std::string(read_message_box(confirm).text.c_str()).find(software), std::string::npos);
  press_dialog_button(confirm, IDYES);
  HWND done = final_box_after(confirm);
  ASSERT_NE(done, nullptr);
  EXPECT_NE(std::string(read_message_box(done).text.c_str()).find("已从计算机上删除"), std::string::npos);
  press_dialog_button(done, IDOK);
  remover.wait_for_exit(kTimeoutMs);
  EXPECT_TRUE(gone_within(folder, 20000));
  run_with_output("uninstaller.exe --list", listing);
  EXPECT_EQ(read_all(listing).find(software), std::string::npos) << read_all(listing);
}

// The machine as it is after a while: several products in one folder, the same product
// installed twice, names with a 0x5C second byte, files in use, links. A test program of
// its own under Wine, so that each stays within its time.
class UntidyMachine : public Uninstall {};

// Two flat products in one folder: each has an uninstaller, a record and an entry of its
// own. A file both installed is the other's too: it stays until the last of them goes.
TEST_F(UntidyMachine, TwoFlatProductsInOneFolderEachRemoveOnlyTheirOwn) {
  const std::string a = "平铺甲", b = "平铺乙";
  const std::string folder = work_ + "共用";
  const std::string dir = folder + "\\";
  ASSERT_EQ(install(build(a, "--flat"), folder), 0);
  const std::string other = work_ + "product_b\\";
  CreateDirectoryA(other.c_str(), nullptr);
  std::ofstream(other + "readme.txt", std::ios::binary) << "b's readme";
  std::ofstream(other + "b.txt", std::ios::binary) << "b";
  ASSERT_EQ(install(build_from(other, b, "--flat", "b.txt"), folder), 0);
  for (const std::string& name : {a, b}) {
    EXPECT_TRUE(exists(dir + "uninstall-" + name + ".exe")) << name;
    EXPECT_TRUE(exists(dir + "uninstall-" + name + ".dat")) << name;
    EXPECT_EQ(entry_value(name, "UninstallString"), "\"" + dir + "uninstall-" + name + ".exe\"");
  }

  // A's: its own files and folders go; the folder it made stays, holding B.
  EXPECT_EQ(run_to_end(entry_value(a, "QuietUninstallString") + " /LOG=\"" + work_ + "a.log\""), 2)
      << read_all(work_ + "a.log");
  EXPECT_TRUE(gone_within(dir + "uninstall-" + a + ".exe", 20000));
  EXPECT_FALSE(exists(dir + "uninstall-" + a + ".dat"));
  EXPECT_FALSE(exists(dir + "app"));
  EXPECT_FALSE(entry_exists(a));
  EXPECT_EQ(read_all(dir + "readme.txt"), "b's readme");
  EXPECT_TRUE(exists(dir + "b.txt"));
  EXPECT_TRUE(exists(dir + "uninstall-" + b + ".exe"));
  EXPECT_TRUE(exists(dir + "uninstall-" + b + ".dat"));
  EXPECT_EQ(entry_value(b, "UninstallString"), "\"" + dir + "uninstall-" + b + ".exe\"");

  // B's: the rest.
  EXPECT_EQ(run_to_end(entry_value(b, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(dir + "uninstall-" + b + ".exe", 20000));
  EXPECT_FALSE(exists(dir + "readme.txt"));
  EXPECT_FALSE(exists(dir + "b.txt"));
  EXPECT_FALSE(entry_exists(b));
}

// The same product installed again elsewhere takes the entry over: the first
// installation's uninstaller then removes its own files and leaves the entry alone.
TEST_F(UntidyMachine, AnEarlierInstallationsUninstallerLeavesTheLaterOnesEntry) {
  const std::string software = "两处测试";
  const std::string one = work_ + "一处", two = work_ + "二处";
  const std::string installer = build(software);
  ASSERT_EQ(install(installer, one), 0);
  ASSERT_EQ(install(installer, two), 0);
  const std::string second = two + "\\" + software + "\\uninstall.exe";
  ASSERT_EQ(entry_value(software, "UninstallString"), "\"" + second + "\"");
  EXPECT_EQ(run_to_end("\"" + one + "\\" + software + "\\uninstall.exe\" /S"), 0);
  EXPECT_TRUE(gone_within(one, 20000));
  EXPECT_EQ(entry_value(software, "UninstallString"), "\"" + second + "\"");
  EXPECT_TRUE(exists(two + "\\" + software + "\\app\\app.exe"));
  // The shortcut leads into the second installation: it is the second's to remove.
  EXPECT_TRUE(exists(desktop_folder() + software + "快捷方式.lnk"));
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(two, 20000));
  EXPECT_FALSE(entry_exists(software));
  EXPECT_FALSE(exists(desktop_folder() + software + "快捷方式.lnk"));
}

// The entry is written fresh: values another product of that name left (which would hide
// it from the list, or hand it to another uninstaller) are gone. The uninstall deletes the
// entry where the record says it wrote it, and no key of that name under the other root.
TEST_F(UntidyMachine, TheEntryIsWrittenFreshAndOnlyOursIsDeleted) {
  const std::string software = "旧值测试";
  const std::string folder = work_ + "旧值";
  const std::string path = kUninstallKey + software;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  RegSetValueExA(key, "SystemComponent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegSetValueExA(key, "WindowsInstaller", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegSetValueExA(key, "ModifyPath", 0, REG_SZ, reinterpret_cast<const BYTE*>("msiexec /i x"), 13);
  RegCloseKey(key);
  // The user's key of the same name, another program's.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>("other.exe"), 10);
  RegCloseKey(key);

  ASSERT_EQ(install(build(software), folder), 0);
  EXPECT_EQ(entry_value(software, "SystemComponent"), "");
  EXPECT_EQ(entry_value(software, "WindowsInstaller"), "");
  EXPECT_EQ(entry_value(software, "ModifyPath"), "");
  EXPECT_EQ(entry_value(software, "DisplayName"), software);
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(folder, 20000));
  EXPECT_EQ(entry_value(software, "DisplayName"), "");
  EXPECT_EQ(entry_value(software, "UninstallString", HKEY_CURRENT_USER), "other.exe");
}

// Names whose second GBK byte is 0x5C, the backslash (運 is DF 5C): in the software name,
// inside the product and at the end of the install folder. The product installs, registers
// and uninstalls whole.
TEST_F(UntidyMachine, NamesWithA5CSecondByteInstallAndUninstall) {
  const std::string software = "運行測試";
  const std::string folder = work_ + "装到運";
  const std::string product = folder + "\\" + software + "\\";
  CreateDirectoryA((product_ + "運").c_str(), nullptr);
  std::ofstream(product_ + "運\\誠.txt", std::ios::binary) << "x";
  const std::string log = work_ + "運.log";
  ASSERT_EQ(run_to_end("\"" + build(software) + "\" /S /LOG=\"" + log + "\" /D=" + folder), 0) << read_all(log);
  ASSERT_TRUE(exists(product + "運\\誠.txt"));
  // The folder got its backslash: the shortcut leads into it, not beside it.
  EXPECT_EQ(read_link(desktop_folder() + software + "快捷方式.lnk").target, product + "app\\app.exe");
  EXPECT_EQ(entry_value(software, "UninstallString"), "\"" + product + "uninstall.exe\"");
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString") + " /LOG=\"" + log + "\""), 0) << read_all(log);
  EXPECT_TRUE(gone_within(folder, 20000));
  EXPECT_FALSE(entry_exists(software));
}

// The copy's switch counts only as the first argument: in a folder given to /D=, it is a
// part of the folder's name.
TEST_F(UntidyMachine, TheCleanupSwitchInsideAFolderNameIsNoSwitch) {
  const std::string software = "开关测试";
  const std::string folder = work_ + "x/CLEANUP=y";
  ASSERT_EQ(install(build(software), folder), 0);
  const std::string product = work_ + "x\\CLEANUP=y\\" + software + "\\";
  EXPECT_TRUE(exists(product + "app\\app.exe"));
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString")), 0);
  EXPECT_TRUE(gone_within(product, 20000));
}

// Failures made on purpose by the probe build (the uninstaller is one, written from it):
// a file that cannot be deleted, an entry that cannot be deleted. Each ends with exit code
// 2 and leaves what a second run needs to finish; the second run finishes.
TEST_F(UntidyMachine, AFailedDeletionLeavesWhatASecondRunNeedsToFinish) {
  struct Case {
    const char* name;
    const char* fault;  // the rule for uninstall.exe.faults
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"a file", "delete 1 说明.txt", {"app\\数据\\说明.txt", "uninstall.exe", "uninstall.dat"}},
      {"the entry", "key 1 故障测试2", {"uninstall.exe", "uninstall.dat"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string software = "故障测试" + std::to_string(++round);
    const std::string folder = work_ + "故障" + std::to_string(round);
    const std::string product = folder + "\\" + software + "\\";
    ASSERT_EQ(install(build(software), folder), 0);
    std::ofstream(product + "uninstall.exe.faults", std::ios::binary) << c.fault << "\r\n";
    const std::string quiet = entry_value(software, "QuietUninstallString");
    EXPECT_EQ(run_to_end(quiet + " /LOG=\"" + work_ + "fault.log\""), 2) << read_all(work_ + "fault.log");
    for (const std::string& l : c.left) EXPECT_TRUE(exists(product + l)) << l;
    EXPECT_FALSE(exists(product + "readme.txt"));
    EXPECT_TRUE(entry_exists(software));
    // The probe build notes the rules it read beside itself: neither file is the product's.
    DeleteFileA((product + "uninstall.exe.faults").c_str());
    DeleteFileA((product + "uninstall.exe.probe").c_str());
    EXPECT_EQ(run_to_end(quiet + " /LOG=\"" + work_ + "fault.log\""), 0) << read_all(work_ + "fault.log");
    EXPECT_TRUE(gone_within(folder, 20000));
    EXPECT_FALSE(entry_exists(software));
  }
}

// A machine-wide installation taken off by an administrator whose token is filtered, as
// UAC gives it (Wine gives an elevated one: the probe build's rule "limited" makes it read
// as filtered). The uninstaller says in its confirmation that it will ask for rights, and
// restarts itself once through the "runas" verb, with the mark that it is the restart:
// declined, nothing changes and it answers 0; allowed (Wine allows it without a prompt),
// the restart removes without asking again. A quiet uninstall never asks: it removes what
// its rights allow, answers 2 and names in its log what stayed.
TEST_F(UntidyMachine, AFilteredTokenRestartsElevatedOnceAndAQuietUninstallNeverAsks) {
  const std::string software = "权限测试";
  const std::string folder = work_ + "权限";
  const std::string product = folder + "\\" + software + "\\";
  const std::string uninstaller = product + "uninstall.exe";
  ASSERT_EQ(install(build(software), folder), 0);
  ASSERT_NE(read_all(product + "uninstall.dat").find("entry machine"), std::string::npos);
  auto runas_lines = [&] {
    std::string lines, line;
    std::istringstream probe(read_all(uninstaller + ".probe"));
    while (std::getline(probe, line))
      if (line.rfind("runas: ", 0) == 0) lines += line + "\n";
    return lines;
  };
  const std::string expected_runas = "runas: " + uninstaller + " /ELEVATED\n";

  // Declined at the prompt.
  std::ofstream(uninstaller + ".faults", std::ios::binary) << "limited 0 -\r\nrunas 1 uninstall.exe\r\n";
  {
    ChildProcess first;
    ASSERT_TRUE(first.start(("\"" + uninstaller + "\"").c_str()));
    HWND confirm = wait_for_window(first.id(), "#32770", "卸载程序", kTimeoutMs);
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(std::string(read_message_box(confirm).text.c_str()).find("卸载需要管理员权限"), std::string::npos);
    press_dialog_button(confirm, IDYES);
    EXPECT_EQ(first.wait_for_exit(kTimeoutMs), 0);
  }
  EXPECT_EQ(runas_lines(), expected_runas);
  EXPECT_TRUE(exists(product + "readme.txt"));
  EXPECT_TRUE(exists(uninstaller));
  EXPECT_TRUE(entry_exists(software));

  // Quiet: no restart; a file its rights do not reach (access denied) stays, named.
  DeleteFileA((uninstaller + ".probe").c_str());
  std::ofstream(uninstaller + ".faults", std::ios::binary) << "limited 0 -\r\ndelete 1 readme.txt\r\n";
  const std::string log = work_ + "权限.log";
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString") + " /LOG=\"" + log + "\""), 2) << read_all(log);
  EXPECT_EQ(runas_lines(), "");
  EXPECT_NE(read_all(log).find("当前帐户没有管理员权限"), std::string::npos) << read_all(log);
  EXPECT_NE(read_all(log).find("readme.txt"), std::string::npos) << read_all(log);
  EXPECT_TRUE(exists(product + "readme.txt"));
  EXPECT_FALSE(exists(product + "app\\app.exe"));

  // Allowed: one restart, which neither asks again nor restarts again, and finishes.
  DeleteFileA((uninstaller + ".probe").c_str());
  std::ofstream(uninstaller + ".faults", std::ios::binary) << "limited 0 -\r\n";
  ChildProcess second;
  ASSERT_TRUE(second.start(("\"" + uninstaller + "\"").c_str()));
  HWND confirm = wait_for_window(second.id(), "#32770", "卸载程序", kTimeoutMs);
  ASSERT_NE(confirm, nullptr);
  press_dialog_button(confirm, IDYES);
  EXPECT_EQ(second.wait_for_exit(kTimeoutMs), 0);
  HWND done = final_box_after(confirm);
  ASSERT_NE(done, nullptr);
  // The restart's final box (it names the product folder, which the probe's files keep).
  EXPECT_NE(std::string(read_message_box(done).text.c_str()).find(software), std::string::npos);
  press_dialog_button(done, IDOK);
  EXPECT_EQ(runas_lines(), expected_runas);
  EXPECT_TRUE(gone_within(uninstaller, 20000));
  EXPECT_FALSE(exists(product + "readme.txt"));
  EXPECT_FALSE(entry_exists(software));
  // The probe's own files, no part of the product, keep its folder.
  DeleteFileA((uninstaller + ".faults").c_str());
  DeleteFileA((uninstaller + ".probe").c_str());
}

// A recorded folder that has become a link (a junction to another drive, say) is not gone
// through: what lies below it stays, it stays, and both are listed. Wine makes no
// junctions, so the probe build reports app\数据 as one.
TEST_F(UntidyMachine, AFolderThatBecameALinkIsNotGoneThrough) {
  const std::string software = "链接测试";
  const std::string folder = work_ + "链接";
  const std::string product = folder + "\\" + software + "\\";
  ASSERT_EQ(install(build(software), folder), 0);
  std::ofstream(product + "uninstall.exe.faults", std::ios::binary) << "link 0 app\\数据\r\n";
  const std::string log = work_ + "link.log";
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString") + " /LOG=\"" + log + "\""), 2) << read_all(log);
  EXPECT_TRUE(exists(product + "app\\数据\\说明.txt"));
  EXPECT_NE(read_all(log).find("链接或交接点，未进入：" + product + "app\\数据"), std::string::npos) << read_all(log);
  EXPECT_FALSE(exists(product + "readme.txt"));
  EXPECT_FALSE(exists(product + "app\\app.exe"));
  // Not the record's own to finish: the uninstaller and the entry go.
  EXPECT_TRUE(gone_within(product + "uninstall.exe", 20000));
  EXPECT_FALSE(entry_exists(software));
}

// Removals that fail where the uninstaller's own files are concerned: a recorded folder
// that cannot be removed, and then the record itself. Both are named in the log, the run
// ends with exit code 2, and the line of a complete removal never appears.
TEST_F(UntidyMachine, AFolderAndARecordThatCannotBeRemovedAreReportedNotTakenForSuccess) {
  const std::string software = "删除失败测试";
  const std::string folder = work_ + "删除失败";
  const std::string product = folder + "\\" + software + "\\";
  ASSERT_EQ(install(build(software), folder), 0);
  std::ofstream(product + "uninstall.exe.faults", std::ios::binary) << "remove 1 数据\r\ndelete 1 uninstall.dat\r\n";
  const std::string log = work_ + "删除失败.log";
  EXPECT_EQ(run_to_end(entry_value(software, "QuietUninstallString") + " /LOG=\"" + log + "\""), 2) << read_all(log);
  const std::string written = read_all(log);
  EXPECT_NE(written.find("文件夹中还有其他文件，未删除：" + product + "app\\数据"), std::string::npos) << written;
  EXPECT_NE(written.find("无法删除安装记录：" + product + "uninstall.dat"), std::string::npos) << written;
  EXPECT_EQ(written.find("已从计算机上删除。"), std::string::npos) << written;
  EXPECT_TRUE(exists(product + "app\\数据"));
  EXPECT_TRUE(exists(product + "uninstall.dat"));
  EXPECT_FALSE(exists(product + "app\\数据\\说明.txt"));
  EXPECT_FALSE(exists(product + "readme.txt"));
  EXPECT_TRUE(gone_within(product + "uninstall.exe", 20000));
}

// An entry that cannot be written fails the registration, and leaves no key behind.
TEST_F(UntidyMachine, AnEntryThatCannotBeWrittenLeavesNoKey) {
  const std::string software = "条目失败测试";
  const std::string folder = work_ + "条目失败";
  const std::string installer = build(software);
  std::ofstream(installer + ".faults", std::ios::binary) << "value 1 UninstallString\r\n";
  const std::string log = work_ + "条目失败.log";
  EXPECT_EQ(run_to_end("\"" + installer + "\" /S /LOG=\"" + log + "\" /D=" + folder), 4) << read_all(log);
  EXPECT_NE(read_all(log).find("注册卸载程序失败！错误代码：5"), std::string::npos) << read_all(log);
  EXPECT_FALSE(entry_exists(software));
  DeleteFileA((desktop_folder() + software + "快捷方式.lnk").c_str());
}

// The final box may stay open as long as the person likes: the copy that removes the
// uninstaller waits for it to end, with no limit.
TEST_F(UntidyMachine, TheUninstallerGoesEvenAfterItsFinalBoxStayedOpenTwoMinutes) {
  const std::string software = "久留测试";
  const std::string folder = work_ + "久留";
  const std::string product = folder + "\\" + software + "\\";
  ASSERT_EQ(install(build(software), folder), 0);
  ChildProcess uninstaller;
  ASSERT_TRUE(uninstaller.start(("\"" + product + "uninstall.exe\"").c_str()));
  HWND confirm = wait_for_window(0, "#32770", "卸载程序", kTimeoutMs);
  ASSERT_NE(confirm, nullptr);
  press_dialog_button(confirm, IDYES);
  HWND done = final_box_after(confirm);
  ASSERT_NE(done, nullptr);
  Sleep(125000);
  EXPECT_TRUE(exists(product + "uninstall.exe"));  // still running: still there
  press_dialog_button(done, IDOK);
  uninstaller.wait_for_exit(kTimeoutMs);
  EXPECT_TRUE(gone_within(folder, 20000));
}

}  // namespace
