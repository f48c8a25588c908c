// peak_memory PROGRAM [ARGS...]: runs a program that shows a window, closes that window
// (WM_CLOSE) once it shows, and prints the program's exit code and the peak working set
// and peak private (pagefile) usage that Windows recorded for it. An installer with a
// sound package would otherwise wait on its license page forever; everything it does
// before the window shows (mapping and checking its package) is measured all the same.
// Gives up, ending the program, when no window shows or the program does not end in time.
// peak_memory --console PROGRAM [ARGS...]: the same figures for a program without a
// window (mkinstaller.exe), waited for to its end however long it takes.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

namespace {

const DWORD kWindowLimitMs = 300000;
const DWORD kEndLimitMs = 60000;

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
  search->found = window;
  return FALSE;
}

// Sample while it runs as well: Wine may drop the counters when the process ends.
void sample(HANDLE process, PROCESS_MEMORY_COUNTERS* peak) {
  PROCESS_MEMORY_COUNTERS now = {};
  if (!GetProcessMemoryInfo(process, &now, sizeof now)) return;
  if (now.PeakWorkingSetSize > peak->PeakWorkingSetSize) peak->PeakWorkingSetSize = now.PeakWorkingSetSize;
  if (now.PeakPagefileUsage > peak->PeakPagefileUsage) peak->PeakPagefileUsage = now.PeakPagefileUsage;
}

// Samples every 20 ms for up to `limit_ms`; true once the process has ended.
bool ended_within(HANDLE process, DWORD limit_ms, PROCESS_MEMORY_COUNTERS* peak) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < limit_ms;) {
    sample(process, peak);
    if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = argc > 1 && !strcmp(argv[1], "--console");
  const int first = console ? 2 : 1;
  if (argc <= first) {
    fprintf(stderr, "usage: peak_memory [--console] PROGRAM [ARGS...]\n");
    return 1;
  }
  char command[4096] = "";
  for (int i = first; i < argc; ++i) {
    strncat(command, "\"", sizeof command - strlen(command) - 1);
    strncat(command, argv[i], sizeof command - strlen(command) - 1);
    strncat(command, "\" ", sizeof command - strlen(command) - 1);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "peak_memory: cannot start %s (error %lu)\n", argv[first], GetLastError());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS peak = {};
  Search search = {info.dwProcessId, nullptr};
  bool ended = false;
  DWORD start = GetTickCount();
  while (console && !ended) {
    sample(info.hProcess, &peak);
    ended = WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0;
  }
  while (!search.found && !ended && GetTickCount() - start < kWindowLimitMs) {
    sample(info.hProcess, &peak);
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    ended = WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0;
  }
  const char* failure = nullptr;
  if (search.found) {
    // A moment on the shown page, as a person would see it, before it is closed.
    ended = ended_within(info.hProcess, 500, &peak);
    if (!ended) {
      PostMessageA(search.found, WM_CLOSE, 0, 0);
      ended = ended_within(info.hProcess, kEndLimitMs, &peak);
    }
    if (!ended) failure = "did not end when its window was closed";
  } else if (!ended) {
    failure = "showed no window";
  }
  DWORD code = 1;
  if (failure) {
    fprintf(stderr, "peak_memory: %s %s within the time limit; ended\n", argv[first], failure);
    TerminateProcess(info.hProcess, 1);
  } else {
    GetExitCodeProcess(info.hProcess, &code);
  }
  printf("exit=%lu peak_working_set_mib=%.1f peak_private_mib=%.1f\n", code,
         peak.PeakWorkingSetSize / 1048576.0, peak.PeakPagefileUsage / 1048576.0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return failure ? 1 : 0;
}
