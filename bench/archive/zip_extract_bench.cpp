// Times extract_zip_to_folder against miniunz (the same minizip and zlib, called
// in-process through its own main) on one archive, and reports peak memory:
//   zip_extract_bench compare ARCHIVE OURS_FOLDER PEER_FOLDER [peer-first]
//   zip_extract_bench memory  ARCHIVE FOLDER
// Results go to stderr, one "key value" per line; miniunz's chatter goes to NUL.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "archive/zip_component.h"

extern "C" int miniunz_main(int argc, char** argv);

namespace {

double seconds_now() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Counts events the way the installer's progress bar takes them.
class CountingSink : public ExtractProgressSink {
 public:
  bool window_exists() override { return true; }
  ProgressReply extract_progress(int32_t percent) override {
    last_percent = percent;
    ++events;
    return ProgressReply::no_answer;
  }
  int32_t last_percent = -1;
  int32_t events = 0;
};

void report_memory(const char* label) {
  PROCESS_MEMORY_COUNTERS counters;
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    fprintf(stderr, "%s_peak_working_set_kib %lu\n", label, static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024));
    fprintf(stderr, "%s_peak_private_kib %lu\n", label, static_cast<unsigned long>(counters.PeakPagefileUsage / 1024));
  }
}

int run_ours(const char* archive, const char* folder) {
  CountingSink sink;
  ZipComponent zip;
  zip.attach_progress_sink(&sink);
  const double start = seconds_now();
  const int32_t result = zip.extract_zip_to_folder(Text(archive), Text(folder));
  const double elapsed = seconds_now() - start;
  fprintf(stderr, "ours_result %d\nours_events %d\nours_last_percent %d\nours_seconds %.3f\n",
          static_cast<int>(result), static_cast<int>(sink.events), static_cast<int>(sink.last_percent), elapsed);
  return result == 1 ? 0 : 1;
}

int run_peer(const char* archive, const char* folder) {
  // miniunz extracts into the current folder after changing into -d; it needs it made.
  CreateDirectoryA(folder, nullptr);
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  char* args[] = {const_cast<char*>("miniunz"), const_cast<char*>("-x"), const_cast<char*>("-o"),
                  const_cast<char*>(archive), const_cast<char*>("-d"), const_cast<char*>(folder), nullptr};
  const double start = seconds_now();
  const int result = miniunz_main(6, args);
  fflush(stdout);
  const double elapsed = seconds_now() - start;
  SetCurrentDirectoryA(saved);
  fprintf(stderr, "peer_result %d\npeer_seconds %.3f\n", result, elapsed);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // One line per extracted file from miniunz is not what is being measured.
  freopen("NUL", "w", stdout);
  if ((argc == 5 || argc == 6) && strcmp(argv[1], "compare") == 0) {
    // The second run may find the disk busier (or its cache warmer): bench/run runs
    // both orders.
    if (argc == 6 && strcmp(argv[5], "peer-first") == 0) {
      const int peer = run_peer(argv[2], argv[4]);
      return peer | run_ours(argv[2], argv[3]);
    }
    const int ours = run_ours(argv[2], argv[3]);
    return ours | run_peer(argv[2], argv[4]);
  }
  if (argc == 4 && strcmp(argv[1], "memory") == 0) {
    report_memory("before");
    const int ours = run_ours(argv[2], argv[3]);
    report_memory("after");
    return ours;
  }
  fprintf(stderr, "usage: zip_extract_bench compare ARCHIVE OURS_FOLDER PEER_FOLDER [peer-first]\n"
                  "       zip_extract_bench memory ARCHIVE FOLDER\n");
  return 2;
}
