// peak_memory PROGRAM [ARGS...]: runs a program to its end and prints its exit code and
// the peak working set and peak private (pagefile) usage that Windows recorded for it.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_memory PROGRAM [ARGS...]\n");
    return 1;
  }
  char command[4096] = "";
  for (int i = 1; i < argc; ++i) {
    strncat(command, "\"", sizeof command - strlen(command) - 1);
    strncat(command, argv[i], sizeof command - strlen(command) - 1);
    strncat(command, "\" ", sizeof command - strlen(command) - 1);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "peak_memory: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  // Sample while it runs as well: Wine may drop the counters when the process ends.
  PROCESS_MEMORY_COUNTERS peak = {};
  for (;;) {
    PROCESS_MEMORY_COUNTERS now = {};
    if (GetProcessMemoryInfo(info.hProcess, &now, sizeof now)) {
      if (now.PeakWorkingSetSize > peak.PeakWorkingSetSize) peak.PeakWorkingSetSize = now.PeakWorkingSetSize;
      if (now.PeakPagefileUsage > peak.PeakPagefileUsage) peak.PeakPagefileUsage = now.PeakPagefileUsage;
    }
    if (WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  printf("exit=%lu peak_working_set_mib=%.1f peak_private_mib=%.1f\n", code,
         peak.PeakWorkingSetSize / 1048576.0, peak.PeakPagefileUsage / 1048576.0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
