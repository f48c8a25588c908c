// Copies of the test child program under chosen image names, started and watched.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::string child_program_path() {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  return args.size() > 1 ? args[1] : std::string();
}

inline std::string test_folder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// A running copy of the child program; ended when the owner goes away.
class Child {
 public:
  // Copies the child program to `folder` + `image_name` and starts it with `args`.
  Child(const std::string& folder, const std::string& image_name, const std::string& args) {
    const std::string path = folder + image_name;
    CopyFileA(child_program_path().c_str(), path.c_str(), FALSE);
    std::string command = "\"" + path + "\" " + args;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      id_ = info.dwProcessId;
      WaitForInputIdle(process_, 5000);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!process_) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  // True when the process has ended within `ms`.
  bool ended_within(DWORD ms) const { return WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};
