// silent_install_time: the time of a whole unattended installation, from the start of
// the installer's process to its end, for several installers in the same run, in rounds
// that rotate their order (the machine is shared: one run varies).
//   silent_install_time ROUNDS TARGET INSTALLER...
// Each run installs into a folder that does not exist yet, TARGET\<round>-<index>, with
// "/S /D=<folder>" (the switches both kinds of installer understand), and must end with
// code 0. One line per installer: "<index> best_ms median_ms".
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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

// Milliseconds from the start of the installer to its end, or a negative value on failure.
double time_install(const std::string& installer, const std::string& folder) {
  std::string command = "\"" + installer + "\" /S /D=" + folder;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  const double start = now_ms();
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    fprintf(stderr, "cannot start %s (error %lu)\n", installer.c_str(), GetLastError());
    return -1;
  }
  // An hour is far beyond any installation measured here: one that takes it hangs.
  const bool ended = WaitForSingleObject(info.hProcess, 3600000) == WAIT_OBJECT_0;
  const double elapsed = now_ms() - start;
  DWORD code = 1;
  if (ended) GetExitCodeProcess(info.hProcess, &code);
  if (!ended) TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (code != 0) {
    fprintf(stderr, "%s: %s (exit code %lu)\n", command.c_str(), ended ? "failed" : "did not end", code);
    return -1;
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: silent_install_time ROUNDS TARGET INSTALLER...\n");
    return 1;
  }
  const int rounds = atoi(argv[1]);
  const std::string target = argv[2];
  const int installers = argc - 3;
  if (rounds < 1 || !CreateDirectoryA(target.c_str(), nullptr)) {
    fprintf(stderr, "silent_install_time: a positive round count and a TARGET that does not exist yet\n");
    return 1;
  }
  std::vector<std::vector<double>> times(installers);
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < installers; ++k) {
      const int i = (k + round) % installers;
      const std::string folder = target + "\\" + std::to_string(round) + "-" + std::to_string(i);
      const double t = time_install(argv[3 + i], folder);
      if (t < 0) return 1;
      times[i].push_back(t);
    }
  }
  for (int i = 0; i < installers; ++i) {
    std::vector<double>& t = times[i];
    std::sort(t.begin(), t.end());
    printf("%d %.1f %.1f\n", i, t.front(), t[t.size() / 2]);
  }
  return 0;
}
