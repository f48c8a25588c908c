// What must not depend on the system's code page: the shipped installer, run in every
// prefix (code page 936, and 1252 as on an English Windows) with the same expectations.
// The package's texts are GBK; the pages must read as their UTF-16, every installed name,
// the shortcut, the registry proposal, the processes ended and the log's bytes must be
// what they are on a Chinese system. This program itself names every file and reads
// every text through the W functions, converting with code page 936 named.
//
// Arguments: the shipped installer stub, the test child program (Windows paths), and the
// folder for screenshots (a Linux path).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "installer/window/control_ids.h"
#include "package/embedded_frame.h"
#include "package/names.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/ui_driver.h"

namespace {

namespace n = package_names;

const DWORD kTimeoutMs = 60000;
const char kSoftwareName[] = "示例软件";
const char kLicenseTitle[] = "示例软件 许可协议";
const char kLicenseText[] = "软件使用许可协议\r\n\r\n一、本软件仅供测试使用。\r\n二、錦運嘰：第二个字节是 0x5C 的字。";
const char kInstallTitle[] = "示例软件 安装";
const char kInstallText[] = "请选择安装目录，然后点击“安 装”。";
const char kRefusalLine[] = "安装失败！目标文件夹的名称含有本安装程序无法处理的字符，请选择其他文件夹。";
const std::string kSuccessLog = std::string("正在准备安装。。。\r\n\r\n") + "正在提取文件。。。\r\n\r\n" +
                                "正在解压文件。。。\r\n\r\n" + "正在解压完毕！\r\n\r\n" +
                                "正在创建桌面快捷方式图标！\r\n\r\n" + "安装成功！正在打开软件主程序！\r\n\r\n";
// Hangul: no character of it is in GBK.
const wchar_t kHangul[] = L"\xD55C\xAD6D\xC5B4";

std::string argument(size_t i) {
  std::vector<std::string> args;
  for (const std::string& a : ::testing::internal::GetArgvs())
    if (a.compare(0, 8, "--gtest_") != 0) args.push_back(a);
  return args.size() > i ? args[i] : std::string();
}

std::wstring w(const std::string& gbk) { return wide_of(Text::of_bytes(gbk.data(), static_cast<int32_t>(gbk.size()))); }

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string read_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// A stored ZIP archive; names are GBK bytes, a name ending in "/" is a folder.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body, directory;
  for (const auto& [name, data] : entries) {
    const bool folder = !name.empty() && name.back() == '/';
    const uint32_t offset = static_cast<uint32_t>(body.size()), crc = crc32_of(data);
    const uint32_t size = static_cast<uint32_t>(data.size());
    put32(body, 0x04034b50), put16(body, 20), put16(body, 0), put16(body, 0), put32(body, 0x00210000);
    put32(body, crc), put32(body, size), put32(body, size), put16(body, static_cast<uint32_t>(name.size())), put16(body, 0);
    body += name + data;
    put32(directory, 0x02014b50), put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0);
    put32(directory, 0x00210000), put32(directory, crc), put32(directory, size), put32(directory, size);
    put16(directory, static_cast<uint32_t>(name.size())), put16(directory, 0), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put32(directory, folder ? 0x10 : 0x20), put32(directory, offset);
    directory += name;
  }
  std::string end;
  put32(end, 0x06054b50), put32(end, 0), put16(end, static_cast<uint32_t>(entries.size()));
  put16(end, static_cast<uint32_t>(entries.size())), put32(end, static_cast<uint32_t>(directory.size()));
  put32(end, static_cast<uint32_t>(body.size())), put16(end, 0);
  return body + directory + end;
}

std::wstring desktop_folder() {
  wchar_t path[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
  return std::wstring(path) + L"\\";
}

struct LinkView {
  std::wstring target, description;
};

LinkView read_link(const std::wstring& path) {
  LinkView view;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return view;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      // The target as the shell resolves it, from the link's item list (names in UTF-16):
      // Wine keeps the link's plain path in the system's code page only.
      wchar_t buffer[MAX_PATH] = L"";
      PIDLIST_ABSOLUTE items = nullptr;
      if (SUCCEEDED(link->GetIDList(&items)) && items) {
        SHGetPathFromIDListW(items, buffer);
        CoTaskMemFree(items);
      }
      view.target = buffer;
      buffer[0] = L'\0';
      link->GetDescription(buffer, MAX_PATH);
      view.description = buffer;
    }
    file->Release();
  }
  link->Release();
  return view;
}

// A key of the native registry view, written and read through the W functions.
void set_native_value(const std::wstring& key_path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class CodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    stub_ = read_all(argument(1));
    ASSERT_FALSE(stub_.empty()) << "no stub at " << argument(1);
    // The work folder has a Chinese name: every name on the way is GBK.
    work_ = L"C:\\" + w("宽边测试") + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            w(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(work_.c_str(), nullptr);
  }
  void TearDown() override { CoUninitialize(); }

  // The package of these tests, with `extra` settings after the page texts.
  std::string package(const std::vector<std::pair<const char*, std::string>>& extra) const {
    // The first entry holds data: an archive that starts with an empty one is refused.
    const std::string zip = stored_zip({{"读我.txt", "top"},
                                        {"示例软件/", ""},
                                        {"示例软件/说明.txt", "readme"},
                                        {"示例软件/錦運.txt", "5C"},
                                        {"示例软件/数据/", ""},
                                        {"示例软件/数据/嘰.dat", "data"}});
    PackageBuilder b;
    b.add(n::kArchiveName, zip)
        .add(n::kLicenseTitleName, kLicenseTitle)
        .add(n::kLicenseTextName, kLicenseText)
        .add(n::kInstallTitleName, kInstallTitle)
        .add(n::kInstallTextName, kInstallText)
        .add(n::kSoftwareNameName, kSoftwareName);
    for (const auto& [name, value] : extra) b.add(name, value);
    return b.build();
  }

  std::wstring write_installer(const std::string& package_bytes) {
    uint8_t header[kFrameHeaderSize];
    write_frame_header(static_cast<uint32_t>(package_bytes.size()), header);
    const std::wstring path = work_ + w("示例软件安装") + L".exe";
    EXPECT_TRUE(write_file(path, stub_ + std::string(reinterpret_cast<char*>(header), kFrameHeaderSize) + package_bytes));
    return path;
  }

  // Runs the installer with `arguments` (UTF-16) to its end; its exit code.
  long run(const std::wstring& installer, const std::wstring& arguments) {
    ChildProcess process;
    EXPECT_TRUE(process.start_wide((L"\"" + installer + L"\" " + arguments).c_str()));
    return process.wait_for_exit(kTimeoutMs);
  }

  std::string stub_;
  std::wstring work_;
};

HWND control_of(HWND window, int id) {
  HWND c = GetDlgItem(window, id);
  return c ? c : GetDlgItem(GetDlgItem(window, kFolderBoxId), id);
}

TEST_F(CodePage, PagesReadAsTheirTextsAndTheFolderComesFromAChineseUninstallEntry) {
  // An earlier installation of "示例软件", its uninstall entry in Chinese: the install page
  // proposes its folder.
  const std::wstring earlier = work_ + w("早先目录") + L"\\";
  CreateDirectoryW(earlier.c_str(), nullptr);
  CreateDirectoryW((earlier + w(kSoftwareName)).c_str(), nullptr);
  const std::wstring key = kUninstallKey + w(kSoftwareName);
  set_native_value(key, L"UninstallString", earlier + w(kSoftwareName) + L"\\" + w("卸载.exe"));

  const std::wstring installer = write_installer(package({}));
  ChildProcess process;
  ASSERT_TRUE(process.start_wide((L"\"" + installer + L"\"").c_str()));
  HWND window = wait_for_window(process.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window_wide_text(window), w(kLicenseTitle));
  EXPECT_EQ(window_wide_text(control_of(window, kContentBoxId)), w(kLicenseText));
  EXPECT_EQ(window_wide_text(control_of(window, kAcceptButtonId)), w("接 受"));
  EXPECT_EQ(window_wide_text(control_of(window, kRejectButtonId)), w("拒 绝"));
  EXPECT_EQ(window_wide_text(control_of(window, kFolderPathId)), earlier);
  const std::string artefacts = argument(3);
  if (!artefacts.empty()) {
    Sleep(1500);  // the caption bar is painted a moment after the window shows
    take_screenshot((artefacts + "license_page." + prefix_arch() + ".png").c_str(), window);
  }

  click_button(control_of(window, kAcceptButtonId));
  EXPECT_EQ(window_wide_text(window), w(kInstallTitle));
  EXPECT_EQ(window_wide_text(control_of(window, kContentBoxId)), w(kInstallText));
  EXPECT_EQ(window_wide_text(control_of(window, kAcceptButtonId)), w("安 装"));
  EXPECT_EQ(window_wide_text(control_of(window, kRejectButtonId)), w("取 消"));
  EXPECT_EQ(window_wide_text(control_of(window, kFolderLabelId)), w("目标文件夹"));
  post_close(window);
  EXPECT_EQ(process.wait_for_exit(kTimeoutMs), 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
}

TEST_F(CodePage, UnattendedInstallWritesTheNamesOfAChineseSystem) {
  // A running program whose image name is Chinese, listed to be ended.
  const std::wstring running = work_ + w("进程甲.exe");
  ASSERT_TRUE(CopyFileW(w(argument(2)).c_str(), running.c_str(), FALSE));
  ChildProcess listed;
  ASSERT_TRUE(listed.start_wide((L"\"" + running + L"\" sleep").c_str()));
  Sleep(1000);

  const std::wstring installer = write_installer(package({{n::kKillBeforeInstallName, "进程甲.exe"},
                                                          {n::kDesktopShortcutName, "示例软件\\说明.txt|示例软件说明|说明 - 描述"}}));
  const std::wstring folder = work_ + w("安装到这里") + L"\\";
  const std::wstring log = work_ + w("安装 日志.log");
  EXPECT_EQ(run(installer, L"/S /LOG=\"" + log + L"\" /D=" + folder), 0);

  EXPECT_EQ(read_file(log), kSuccessLog);
  for (const char* name : {"读我.txt", "示例软件\\说明.txt", "示例软件\\錦運.txt", "示例软件\\数据\\嘰.dat"})
    EXPECT_TRUE(exists(folder + w(name))) << name;
  EXPECT_EQ(read_file(folder + w("示例软件\\錦運.txt")), "5C");
  EXPECT_NE(listed.wait_for_exit(5000), -1) << "the process named 进程甲.exe still runs";

  const std::wstring link_path = desktop_folder() + w("示例软件说明.lnk");
  const LinkView link = read_link(link_path);
  EXPECT_EQ(link.target, folder + w("示例软件\\说明.txt"));
  EXPECT_EQ(link.description, w("说明 - 描述"));
  DeleteFileW(link_path.c_str());
}

// A folder GBK cannot hold is refused before anything is written: /S answers 2, the
// interactive installer says so and stays on the install page.
TEST_F(CodePage, AFolderGbkCannotHoldIsRefused) {
  const std::wstring installer = write_installer(package({}));
  const std::wstring folder = work_ + kHangul + L"\\";
  const std::wstring log = work_ + L"refused.log";
  EXPECT_EQ(run(installer, L"/S /LOG=\"" + log + L"\" /D=" + folder), 2);
  EXPECT_EQ(read_file(log), std::string(kRefusalLine) + "\r\n\r\n");
  EXPECT_FALSE(exists(folder));

  ChildProcess process;
  ASSERT_TRUE(process.start_wide((L"\"" + installer + L"\" /D=" + folder).c_str()));
  HWND window = wait_for_window(process.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
  ASSERT_NE(window, nullptr);
  // /D= fills the folder box with the folder as it is.
  EXPECT_EQ(window_wide_text(control_of(window, kFolderPathId)), folder);
  click_button(control_of(window, kAcceptButtonId));
  click_button(control_of(window, kAcceptButtonId));
  EXPECT_EQ(window_text(control_of(window, kContentBoxId)), Text((std::string(kRefusalLine) + "\r\n\r\n").c_str()));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(window_wide_text(window), w(kInstallTitle));
  EXPECT_FALSE(exists(folder));
  post_close(window);
  EXPECT_EQ(process.wait_for_exit(kTimeoutMs), 0);
}

// A user folder named in Hangul: the desktop is no GBK text, and the shortcut lands there.
TEST_F(CodePage, TheShortcutLandsOnADesktopGbkCannotName) {
  const std::wstring profile = work_ + kHangul;
  const std::wstring desktop = profile + L"\\Desktop";
  CreateDirectoryW(profile.c_str(), nullptr);
  CreateDirectoryW(desktop.c_str(), nullptr);
  const wchar_t shell_folders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key), ERROR_SUCCESS);
  wchar_t saved[1024] = L"";
  DWORD saved_size = sizeof saved, saved_type = REG_EXPAND_SZ;
  const bool had = RegQueryValueExW(key, L"Desktop", nullptr, &saved_type, reinterpret_cast<BYTE*>(saved),
                                    &saved_size) == ERROR_SUCCESS;
  RegSetValueExW(key, L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                 static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t)));
  ASSERT_EQ(desktop_folder(), desktop + L"\\") << "the prefix does not take the desktop from the registry";

  const std::wstring installer = write_installer(package({}));
  const std::wstring folder = work_ + w("安装到这里") + L"\\";
  const long code = run(installer, L"/S /D=" + folder);
  if (had) RegSetValueExW(key, L"Desktop", 0, saved_type, reinterpret_cast<const BYTE*>(saved), saved_size);
  RegCloseKey(key);
  EXPECT_EQ(code, 0);
  const LinkView link = read_link(desktop + L"\\" + w(kSoftwareName) + L".lnk");
  EXPECT_EQ(link.target, folder + w("示例软件\\示例软件.exe"));
}

}  // namespace

namespace {

// An empty run_after_install starts nothing, not even what an unquoted install folder
// with a blank would find at the drive's root ("C:\My.exe" for "C:\My Apps\").
TEST_F(CodePage, AnEmptyProgramSettingStartsNothingWithRun) {
  const std::wstring planted = L"C:\\My.exe", mark = planted + L".ran";
  ASSERT_TRUE(CopyFileW(w(argument(2)).c_str(), planted.c_str(), FALSE));
  DeleteFileW(mark.c_str());
  const std::wstring installer = write_installer(package({}));
  EXPECT_EQ(run(installer, L"/S /RUN /D=C:\\My Apps\\"), 0);
  Sleep(2000);
  EXPECT_FALSE(exists(mark)) << "C:\\My.exe was started";
  EXPECT_TRUE(exists(L"C:\\My Apps\\" + w("示例软件\\说明.txt")));
  DeleteFileW(mark.c_str());
  DeleteFileW(planted.c_str());
  DeleteFileW((desktop_folder() + w(kSoftwareName) + L".lnk").c_str());
}

}  // namespace
