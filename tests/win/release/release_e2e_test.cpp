// The shipped installer as it leaves the build, under Wine, through whole installations:
// it loads no DLL planted beside it, and it still works once signed with Authenticode.
//
// Arguments: the shipped stub, the planted marker DLL, the unprotected loader, the
// fixtures folder (Windows paths), a Linux work folder of this test run and
// mkinstaller.exe (Windows path).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "installer/window/control_ids.h"
#include "package/embedded_frame.h"
#include "tests/common/package_builder.h"
#include "tests/common/test_files.h"
#include "tests/e2e/ui_driver.h"

namespace {

const DWORD kTimeoutMs = 60000;
const char kLicenseTitle[] = "Release check license";
const char kSoftwareName[] = "ReleaseCheck";
const char kShortcutName[] = "ReleaseCheckLink";

std::string argument(size_t i) {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  return args.size() > i ? args[i] : std::string();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of this test run, fresh: its Linux path (for Linux programs) and the same
// folder as Wine's drive Z sees it.
struct WorkFolder {
  std::string linux_path;
  std::string windows_path;
  explicit WorkFolder(const std::string& name) {
    linux_path = argument(5) + "/" + prefix_arch() + "/" + name + "/";
    windows_path = "Z:" + linux_path;
    for (char& c : windows_path)
      if (c == '/') c = '\\';
    // Left-overs of an earlier run would hide or fake a mark.
    std::string pattern = windows_path + "*";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do DeleteFileA((windows_path + found.cFileName).c_str());
      while (FindNextFileA(find, &found));
      FindClose(find);
    }
    std::string path;
    for (char c : windows_path) {  // every level, as mkdir -p
      path += c;
      if (c == '\\') CreateDirectoryA(path.c_str(), nullptr);
    }
  }
};

// Runs a program and returns its exit code, -1 when it did not end in time.
long run(const std::string& command_line) {
  ChildProcess process;
  if (!process.start(command_line.c_str())) return -1;
  return process.wait_for_exit(kTimeoutMs);
}

// Builds an installer of the shipped stub with mkinstaller.exe, from a small product:
// a PNG cover (so that the picture decoder is loaded) and a desktop shortcut (so that
// the shell's link object is loaded).
std::string build_installer(const WorkFolder& folder, const std::string& name) {
  const std::string product = folder.windows_path + "product\\";
  CreateDirectoryA(product.c_str(), nullptr);
  CreateDirectoryA((product + "app").c_str(), nullptr);
  write_all(product + "readme.txt", "top");
  write_all(product + "app\\data.txt", "data");
  const std::string installer = folder.windows_path + name;
  const std::string command = "\"" + argument(6) + "\" build \"" + product.substr(0, product.size() - 1) +
                              "\" --stub \"" + argument(1) + "\" -o \"" + installer + "\" --name " + kSoftwareName +
                              " --license-title \"" + kLicenseTitle + "\" --cover \"" + argument(4) + "cover.png\"" +
                              " --shortcut \"readme.txt|" + kShortcutName + "\" --flat";
  EXPECT_EQ(run(command), 0) << command;
  return installer;
}

// Runs a shell script on the Linux side, in `folder`, and returns its exit status, -1
// when it did not end in time. Wine starts a Linux program as it is but gives no handle
// to wait on, so the script leaves its status in a file that is waited for instead.
long run_on_linux(const WorkFolder& folder, const std::string& name, const std::string& script) {
  std::string status = folder.windows_path + name + ".status";
  DeleteFileA(status.c_str());
  write_all(folder.windows_path + name + ".sh",
            "cd '" + folder.linux_path + "'\n{\n" + script + "\n} >" + name + ".log 2>&1\n" +
                "echo $? >" + name + ".status.part && mv " + name + ".status.part " + name + ".status\n");
  ChildProcess shell;
  if (!shell.start(("/bin/sh " + folder.linux_path + name + ".sh").c_str())) return -1;
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 100) {
    std::string code = read_all(status);
    if (!code.empty()) {
      if (code != "0\n") ADD_FAILURE() << name << ":\n" << read_all(folder.windows_path + name + ".log");
      return atol(code.c_str());
    }
    Sleep(100);
  }
  return -1;
}

std::string desktop_folder() {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
  return std::string(path) + "\\";
}

// A whole installation as a person makes it: the license page of the installer's own
// package, accept, (`browse`: the folder browser opened and cancelled, which loads most
// of the shell's helpers), a new install folder, install, and the installer's end. The
// installed files and the shortcut are checked and removed again.
void install(const WorkFolder& folder, const std::string& installer, bool browse) {
  const std::string target = folder.windows_path + "installed-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(target.c_str(), nullptr);
  ChildProcess process;
  ASSERT_TRUE(process.start(("\"" + installer + "\"").c_str()));
  HWND window = wait_for_window(process.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
  ASSERT_NE(window, nullptr) << installer << ": no window";
  EXPECT_EQ(string_of(window_text(window)), kLicenseTitle);
  click_button(GetDlgItem(window, kAcceptButtonId));
  HWND folder_box = GetDlgItem(window, kFolderBoxId);
  if (browse) {
    post_click_button(GetDlgItem(folder_box, kBrowseButtonId));
    HWND browser = wait_for_window(process.id(), "#32770", nullptr, kTimeoutMs);
    ASSERT_NE(browser, nullptr) << "no folder browser";
    press_dialog_button(browser, IDCANCEL);
  }
  SendMessageA(GetDlgItem(folder_box, kFolderPathId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  post_click_button(GetDlgItem(window, kAcceptButtonId));
  EXPECT_EQ(process.wait_for_exit(kTimeoutMs), 0);
  EXPECT_EQ(read_all(target + "\\readme.txt"), "top");
  EXPECT_EQ(read_all(target + "\\app\\data.txt"), "data");
  const std::string link = desktop_folder() + kShortcutName + ".lnk";
  EXPECT_TRUE(exists(link)) << link;
  DeleteFileA(link.c_str());
}

// DLLs that are not on the loader's list of known DLLs, which Windows therefore looks
// for in the program's folder first unless told otherwise: the ones this installer and
// the system DLLs it uses load (common controls, themes, GDI+ and its codecs, shell
// helpers). Not version.dll: Wine's own user32 imports it, so under Wine it is loaded
// with user32 before the first instruction of any program (Windows' user32 does not).
const char* const kPlantedNames[] = {"comctl32", "uxtheme", "gdiplus", "dwmapi", "propsys", "userenv",
                                     "cryptbase", "oleacc", "winmm", "msimg32", "windowscodecs"};

std::vector<std::string> marks_in(const WorkFolder& folder) {
  std::vector<std::string> marks;
  for (const char* name : kPlantedNames)
    if (exists(folder.windows_path + name + ".dll.loaded")) marks.push_back(name);
  return marks;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

TEST(ReleaseE2e, NoDllPlantedBesideTheInstallerIsLoaded) {
  WorkFolder folder("planting");
  std::string marker = read_all(argument(2));
  ASSERT_FALSE(marker.empty()) << "the planted marker DLL " << argument(2);
  for (const char* name : kPlantedNames) write_all(folder.windows_path + name + ".dll", marker);

  // The control: an ordinary program in that folder loads every planted DLL, so this
  // Wine, with these overrides, does show a planting where one happens.
  std::string control = folder.windows_path + "unprotected_loader.exe";
  write_all(control, read_all(argument(3)));
  std::string names;
  for (const char* name : kPlantedNames) names += std::string(" ") + name + ".dll";
  EXPECT_EQ(run("\"" + control + "\"" + names), 0);
  EXPECT_EQ(marks_in(folder).size(), sizeof kPlantedNames / sizeof *kPlantedNames)
      << "marks of the control: " << joined(marks_in(folder));
  for (const char* name : kPlantedNames) DeleteFileA((folder.windows_path + name + ".dll.loaded").c_str());
  DeleteFileA(control.c_str());

  install(folder, build_installer(folder, "setup.exe"), true);
  EXPECT_TRUE(marks_in(folder).empty()) << "planted DLLs loaded by the installer: " << joined(marks_in(folder));
}

TEST(ReleaseE2e, SignedInstallerVerifiesAndStillFindsItsPackage) {
  WorkFolder folder("signing");
  std::string unsigned_bytes = read_all(build_installer(folder, "unsigned.exe"));

  // A throw-away certificate for code signing, made for this run only; the signature
  // must verify against it.
  ASSERT_EQ(run_on_linux(folder, "sign",
                         "set -e\n"
                         "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Installer-test-signer"
                         " -addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem\n"
                         "osslsigncode sign -h sha256 -n Installer-test -certs cert.pem -key key.pem"
                         " -in unsigned.exe -out signed.exe\n"
                         "osslsigncode verify -CAfile cert.pem -in signed.exe"),
            0);

  // The signature is a certificate table appended to the file; the package must still
  // be where the PE headers say the image ends.
  std::string signed_bytes = read_all(folder.windows_path + "signed.exe");
  ASSERT_GT(signed_bytes.size(), unsigned_bytes.size());
  ByteString package = find_embedded_package(reinterpret_cast<const uint8_t*>(signed_bytes.data()), signed_bytes.size());
  ByteString expected = find_embedded_package(reinterpret_cast<const uint8_t*>(unsigned_bytes.data()), unsigned_bytes.size());
  ASSERT_GT(expected.size(), 0);
  EXPECT_EQ(string_of(package), string_of(expected));

  install(folder, folder.windows_path + "signed.exe", false);
}

}  // namespace
