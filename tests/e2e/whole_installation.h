// Whole installations under Wine, shared by the tests that make them: an installer
// built by mkinstaller.exe from a product folder, started and driven from outside as a
// person would, and what it leaves behind looked at afterwards.
//
// The test programs take these arguments (Windows paths): the probe build of the
// installer stub, mkinstaller.exe, the test child program (installed as the product's
// program) and the browser recorder.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "installer/window/control_ids.h"
#include "tests/common/test_files.h"
#include "tests/e2e/ui_driver.h"

inline const DWORD kTimeoutMs = 60000;
inline const char kSoftwareName[] = "测试软件";
inline const char kErrorPage[] = "http://example.com/安装帮助";

// The i-th argument of the test program, GoogleTest's own options left out.
inline std::string argument(size_t i) {
  std::vector<std::string> args;
  for (const std::string& a : ::testing::internal::GetArgvs())
    if (a.compare(0, 8, "--gtest_") != 0) args.push_back(a);
  return args.size() > i ? args[i] : std::string();
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::vector<std::string> lines_with_prefix(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// Runs a program to its end; its exit code, or -1.
inline long run_to_end(const std::string& command_line) {
  ChildProcess child;
  if (!child.start(command_line.c_str())) return -1;
  return child.wait_for_exit(kTimeoutMs);
}

// Sets the default value of an HKEY_CLASSES_ROOT key for the test, and restores it.
class ClassKeyOverride {
 public:
  ClassKeyOverride(const std::string& key, const std::string& value) : key_(key) {
    char old[1024];
    LONG size = sizeof old;
    existed_ = RegQueryValueA(HKEY_CLASSES_ROOT, key_.c_str(), old, &size) == ERROR_SUCCESS;
    if (existed_) old_.assign(old, strnlen(old, sizeof old));
    RegSetValueA(HKEY_CLASSES_ROOT, key_.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size()));
  }
  ~ClassKeyOverride() {
    if (existed_) RegSetValueA(HKEY_CLASSES_ROOT, key_.c_str(), REG_SZ, old_.c_str(), static_cast<DWORD>(old_.size()));
  }

 private:
  std::string key_;
  bool existed_ = false;
  std::string old_;
};

// A shell link's target and description, read as Explorer reads it.
struct LinkView {
  std::string target, description;
};

inline LinkView read_link(const std::string& path) {
  LinkView view;
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
      if (SUCCEEDED(file->Load(wide, STGM_READ))) {
        char target[MAX_PATH] = "", description[MAX_PATH] = "";
        link->GetPath(target, MAX_PATH, nullptr, 0);
        link->GetDescription(description, MAX_PATH);
        view.target = target;
        view.description = description;
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return view;
}

// A fresh work folder, a product folder and the browser recorder for each test.
class WholeInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    work_ = std::string(temp) + "install_e2e_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(work_.c_str(), nullptr);
    // The product: its program (the test child), a Chinese-named folder and file.
    product_ = work_ + "product\\";
    CreateDirectoryA(product_.c_str(), nullptr);
    CreateDirectoryA((product_ + "app").c_str(), nullptr);
    CreateDirectoryA((product_ + "app\\数据").c_str(), nullptr);
    CopyFileA(argument(3).c_str(), (product_ + "app\\app.exe").c_str(), FALSE);
    std::ofstream(product_ + "app\\数据\\说明.txt", std::ios::binary) << "readme";
    std::ofstream(product_ + "readme.txt", std::ios::binary) << "top";
    browser_log_ = work_ + "browser.log";
    const std::string browser = "\"" + argument(4) + "\" \"" + browser_log_ + "\" \"%1\"";
    http_.reset(new ClassKeyOverride("http\\shell\\open\\command", browser));
  }

  void TearDown() override { http_.reset(); }

  // Builds the installer with mkinstaller.exe from the product folder. Flat: the product
  // folder's contents straight into the install folder, as most of these tests, which are
  // about other things, expect.
  std::string build_installer(const std::string& extra_options, bool flat = true) {
    // Without --shortcut the shortcut points at NAME\NAME.exe from the install folder,
    // which the build wants to find in the archive: a flat product gets that program.
    if (flat && extra_options.find("--shortcut") == std::string::npos) {
      CreateDirectoryA((product_ + kSoftwareName).c_str(), nullptr);
      CopyFileA(argument(3).c_str(), (product_ + kSoftwareName + "\\" + kSoftwareName + ".exe").c_str(), FALSE);
    }
    const std::string installer = work_ + "setup.exe";
    const std::string command = "\"" + argument(2) + "\" build \"" + product_.substr(0, product_.size() - 1) +
                                "\" --stub \"" + argument(1) + "\" -o \"" + installer + "\" --name " + kSoftwareName +
                                " --error-page " + kErrorPage + (flat ? " --flat " : " ") + extra_options;
    EXPECT_EQ(run_to_end(command), 0) << command;
    return installer;
  }

  std::string work_, product_, browser_log_;
  std::unique_ptr<ClassKeyOverride> http_;
};

// Copies of the test child, started under chosen image names and sleeping.
class RunningCopies {
 public:
  explicit RunningCopies(const std::string& folder) : folder_(folder) {}
  ChildProcess& start(const std::string& image_name) {
    CopyFileA(argument(3).c_str(), (folder_ + image_name).c_str(), FALSE);
    children_.emplace_back(new ChildProcess);
    EXPECT_TRUE(children_.back()->start(("\"" + folder_ + image_name + "\" sleep").c_str())) << image_name;
    return *children_.back();
  }

 private:
  std::string folder_;
  std::vector<std::unique_ptr<ChildProcess>> children_;
};

// One installer run driven from outside.
class Installation {
 public:
  explicit Installation(const std::string& installer, const std::string& arguments = "") : installer_(installer) {
    DeleteFileA((installer_ + ".probe").c_str());
    EXPECT_TRUE(process_.start(("\"" + installer_ + "\" " + arguments).c_str()));
    window_ = wait_for_window(process_.id(), INSTALLER_WINDOW_CLASS, nullptr, kTimeoutMs);
  }
  bool shown() const { return window_ != nullptr; }
  HWND control(int id) const {
    HWND c = GetDlgItem(window_, id);
    return c ? c : GetDlgItem(GetDlgItem(window_, kFolderBoxId), id);
  }
  // Accepts the license, puts `folder` into the folder box and clicks install.
  void install_into(const std::string& folder) {
    click_button(control(kAcceptButtonId));
    SendMessageA(control(kFolderPathId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    post_click_button(control(kAcceptButtonId));
  }
  std::string log() const {
    Text t = window_text(control(kContentBoxId));
    return std::string(t.c_str(), static_cast<size_t>(t.len()));
  }
  std::vector<std::string> probe(const std::string& prefix) const {
    return lines_with_prefix(read_all(installer_ + ".probe"), prefix);
  }
  long exit_code() { return process_.wait_for_exit(kTimeoutMs); }
  HWND window() const { return window_; }

 private:
  std::string installer_;
  ChildProcess process_;
  HWND window_ = nullptr;
};

