// install_peak INSTALLER FOLDER: one whole installation driven as a person would (accept
// the license, type the folder, install), with the peak working set and peak private
// memory that Windows recorded for the installer, and the time from start to its end.
// install_peak --floor PROGRAM: the same figures for a program that only shows a window,
// closed once it shows: what any GUI program costs under this Wine (and emulator).
// Prints "exit=N seconds=S peak_working_set_mib=W peak_private_mib=P".
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "installer/window/control_ids.h"

namespace {

const DWORD kWindowLimitMs = 300000;
const DWORD kEndLimitMs = 900000;

struct Search {
  DWORD pid;
  const char* class_name;  // null: any visible top-level window of the process
  HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  if (search->class_name && lstrcmpA(name, search->class_name) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

void sample(HANDLE process, PROCESS_MEMORY_COUNTERS* peak) {
  PROCESS_MEMORY_COUNTERS now = {};
  if (!GetProcessMemoryInfo(process, &now, sizeof now)) return;
  if (now.PeakWorkingSetSize > peak->PeakWorkingSetSize) peak->PeakWorkingSetSize = now.PeakWorkingSetSize;
  if (now.PeakPagefileUsage > peak->PeakPagefileUsage) peak->PeakPagefileUsage = now.PeakPagefileUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: install_peak INSTALLER FOLDER | install_peak --floor PROGRAM\n");
    return 1;
  }
  const bool floor_only = strcmp(argv[1], "--floor") == 0;
  if (floor_only) ++argv;
  std::string command = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  DWORD start = GetTickCount();
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "install_peak: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS peak = {};
  Search search = {info.dwProcessId, floor_only ? nullptr : INSTALLER_WINDOW_CLASS, nullptr};
  while (!search.found && GetTickCount() - start < kWindowLimitMs) {
    sample(info.hProcess, &peak);
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  if (!search.found) {
    fprintf(stderr, "install_peak: %s showed no window\n", argv[1]);
    TerminateProcess(info.hProcess, 1);
    return 1;
  }
  HWND window = search.found;
  if (floor_only) {
    PostMessageA(window, WM_CLOSE, 0, 0);
  } else {
    SendMessageA(GetDlgItem(window, kAcceptButtonId), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(GetDlgItem(window, kFolderBoxId), kFolderPathId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(argv[2]));
    PostMessageA(GetDlgItem(window, kAcceptButtonId), BM_CLICK, 0, 0);
  }
  // Sample while it runs as well: Wine may drop the counters when the process ends. A
  // run that does not end in time (a page left waiting, a message box) fails the
  // benchmark instead of holding it up.
  const DWORD driven = GetTickCount();
  bool ended = false;
  while (!ended && GetTickCount() - driven < kEndLimitMs) {
    sample(info.hProcess, &peak);
    ended = WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0;
  }
  DWORD code = 1;
  if (ended) {
    GetExitCodeProcess(info.hProcess, &code);
  } else {
    fprintf(stderr, "install_peak: %s did not end within %lu s; ended\n", argv[1], kEndLimitMs / 1000);
    TerminateProcess(info.hProcess, 1);
  }
  printf("exit=%lu seconds=%.1f peak_working_set_mib=%.1f peak_private_mib=%.1f\n", code,
         (GetTickCount() - start) / 1000.0, peak.PeakWorkingSetSize / 1048576.0, peak.PeakPagefileUsage / 1048576.0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code == 0 ? 0 : 1;
}
