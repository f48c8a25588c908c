// startup_time: time from process start to a visible window, for several programs in the
// same run, in rounds that rotate their order (the machine is shared: one start varies).
//   startup_time [--any-exit-code] ROUNDS PROGRAM...
//                                    one line per program: "<index> best_ms median_ms"
//   startup_time md5 FILE            the time of one MD5 pass over the file's bytes, as
//                                    the installer makes over its package: "md5_ms N"
// Each program is closed (WM_CLOSE) once its window shows and must end with code 0, or
// with any code after --any-exit-code (an installer of another maker may count the close
// as a cancelled installation).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/byte_views.h"
#include "package/md5.h"
#include "system/file_calls.h"
#include "win/scoped_handle.h"

namespace {

const DWORD kLookEveryMs = 10;

bool g_any_exit_code = false;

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

double now_ms() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds to the first visible top-level window, or a negative value on failure.
double time_to_window(const char* program) {
  std::string command = std::string("\"") + program + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  double start = now_ms();
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "cannot start %s (error %lu)\n", program, GetLastError());
    return -1;
  }
  Search search = {info.dwProcessId, nullptr};
  double elapsed = -1;
  // Wine delivers no window events across processes, so the window is looked for. Each
  // look is a round of calls to Wine's server, made by this (emulated) program: every
  // 2 ms, the looking took some 120 ms of processor time per start in this program alone
  // (more in the server), taken from the program measured on a machine of two
  // processors, while the MD5 pass it is compared with is timed with no one looking.
  // Every 10 ms costs a fifth of that, and adds 5 ms to each time on average, alike for
  // every program measured.
  while (elapsed < 0 && now_ms() - start < 300000) {
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found) elapsed = now_ms() - start;
    else if (WaitForSingleObject(info.hProcess, kLookEveryMs) == WAIT_OBJECT_0) break;
  }
  DWORD code = 1;
  bool ended = false;
  if (search.found) {
    // A program may show a window of progress before its main one (another maker's
    // installer checking a large file does): the time is that of the first, and each
    // window it shows is closed in turn until it ends.
    const double closing_since = now_ms();
    while (!ended && now_ms() - closing_since < 60000) {
      if (search.found) PostMessageA(search.found, WM_CLOSE, 0, 0);
      ended = WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0;
      search.found = nullptr;
      if (!ended) EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    }
    if (ended) GetExitCodeProcess(info.hProcess, &code);
  }
  if (!ended || (code != 0 && !g_any_exit_code)) {
    fprintf(stderr, "%s: %s\n", program,
            elapsed < 0 ? "showed no window" : ended ? "did not end with code 0 when closed" : "did not end when closed");
    TerminateProcess(info.hProcess, 1);
    elapsed = -1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return elapsed;
}

// The file is opened, sized and mapped through the installer's own file calls, as its
// own image is.
int md5_pass(const char* path) {
  const OpenedFile file = open_file(Text(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (!file.valid()) return 1;
  LARGE_INTEGER size;
  if (!file_calls.get_file_size(file.get(), &size)) return 1;
  const ScopedHandle mapping(file_calls.create_file_mapping(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return 1;
  // Timed from the mapping on, in views of the installer's size (a file of several GiB
  // has no room in a 32-bit address space): the first touch of each page is part of the pass.
  double start = now_ms();
  Md5 md5;
  for (int64_t at = 0; at < size.QuadPart; at += kDefaultViewSize) {
    const int64_t left = size.QuadPart - at;
    const SIZE_T count = static_cast<SIZE_T>(left < kDefaultViewSize ? left : kDefaultViewSize);
    const ScopedMappedView view(file_calls.map_view(mapping.get(), FILE_MAP_READ, static_cast<DWORD>(at >> 32),
                                                    static_cast<DWORD>(at & 0xFFFFFFFF), count));
    if (!view.valid()) return 1;
    md5.update(view.get(), count);
  }
  uint8_t digest[16];
  md5.finish(digest);
  printf("md5_ms %.1f\n", now_ms() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "md5")) return md5_pass(argv[2]);
  if (argc > 1 && !strcmp(argv[1], "--any-exit-code")) {
    g_any_exit_code = true;
    --argc;
    ++argv;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: startup_time [--any-exit-code] ROUNDS PROGRAM... | startup_time md5 FILE\n");
    return 1;
  }
  int rounds = atoi(argv[1]);
  int programs = argc - 2;
  std::vector<std::vector<double>> times(programs);
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < programs; ++k) {
      int i = (k + round) % programs;
      double t = time_to_window(argv[2 + i]);
      if (t < 0) return 1;
      times[i].push_back(t);
    }
  }
  for (int i = 0; i < programs; ++i) {
    std::vector<double>& t = times[i];
    std::sort(t.begin(), t.end());
    printf("%d %.1f %.1f\n", i, t.front(), t[t.size() / 2]);
  }
  return 0;
}
