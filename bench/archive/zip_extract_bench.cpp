// Times extract_zip_to_folder against miniunz (the same minizip and zlib, called
// in-process through its own main) on one archive, reports peak memory, and times the
// record work of an uninstaller's registration against the extraction it follows:
//   zip_extract_bench compare  ARCHIVE OURS_FOLDER PEER_FOLDER [peer-first]
//   zip_extract_bench memory   ARCHIVE FOLDER
//   zip_extract_bench register ARCHIVE FOLDER SOFTWARE_NAME
// Results go to stderr, one "key value" per line; miniunz's chatter goes to NUL.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "archive/zip_component.h"
#include "system/small_file.h"
#include "system/written_file.h"
#include "uninstall/install_record.h"
#include "uninstall/installed_paths.h"
#include "win/gbk_wide.h"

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

// The registration's record work on the files of one extraction, in the installer's
// order: what the archive will make is listed into the folder made for it before the
// extraction (a folder that exists then is not the installation's), the archive is
// extracted, then the record of every file and new folder is built, written, read back
// and read. The uninstaller's image and the registry entry are left out: their cost
// does not grow with the number of files. FOLDER must not exist yet.
int run_registration(const char* archive, char* folder, const char* software_name) {
  // The installer's folder is a full path with backslashes between levels (a record takes
  // no other); the run script's folders come with slashes.
  for (char* at = folder; *at; ++at)
    if (*at == '/') *at = '\\';
  if (!CreateDirectoryA(folder, nullptr)) {
    fprintf(stderr, "register: cannot make the fresh folder %s (error %lu)\n", folder,
            static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  const Text install_folder = join_text({folder, "\\"});
  const Text name(software_name);

  double start = seconds_now();
  const InstalledPaths paths = installed_paths_of(Text(archive), install_folder, name);
  const double listing = seconds_now() - start;

  CountingSink sink;
  ZipComponent zip;
  zip.attach_progress_sink(&sink);
  start = seconds_now();
  const int32_t extracted = zip.extract_zip_to_folder(Text(archive), install_folder);
  const double extraction = seconds_now() - start;

  start = seconds_now();
  InstallRecord record;
  record.software_name = name;
  record.install_folder = install_folder;
  record.product_folder = paths.all_in_product_folder ? name : Text();
  record.kill_before_install = join_text({name, ".exe"});
  // No "entry" line: one line among thousands, and kEntryCurrentUser, an inline constant
  // of a library built for link-time optimisation, is a second definition to the linker
  // in a program built without it (mingw's GCC 12).
  record.shortcut = "C:\\users\\Public\\Desktop\\bench.lnk";
  record.created_folders.append(Text());  // the folder made above
  for (int32_t i = 1; i <= paths.new_folders.count(); ++i) record.created_folders.append(paths.new_folders.at(i));
  for (int32_t i = 1; i <= paths.files.count(); ++i) record.files.append(paths.files.at(i));
  const Text record_path = join_text({install_folder, product_path_of(record), record_file_name(record)});
  const ByteString bytes = install_record_bytes(record);
  WrittenFile file(record_path, FILE_ATTRIBUTE_NORMAL);
  const bool written = file.created() && file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) && file.close();
  const ByteString stored = read_small_file(wide_of_gbk(record_path));
  InstallRecord read_back;
  const bool read = read_install_record(stored, &read_back);
  const double recording = seconds_now() - start;

  fprintf(stderr,
          "extract_result %d\nextract_events %d\nextract_seconds %.3f\n"
          "listing_seconds %.3f\nrecord_seconds %.3f\nregister_seconds %.3f\n"
          "listed %d\nfiles %d\nnew_folders %d\nrecord_bytes %d\nrecord_path %s\n",
          static_cast<int>(extracted), static_cast<int>(sink.events), extraction, listing, recording,
          listing + recording, paths.listed ? 1 : 0, static_cast<int>(paths.files.count()),
          static_cast<int>(paths.new_folders.count()), static_cast<int>(bytes.size()), record_path.c_str());
  // The figures count only for a registration that worked as the installer's must: the
  // record lists every file, reads back byte for byte, and the uninstaller would take it.
  bool sound = true;
  auto check = [&sound](bool ok, const char* what) {
    if (!ok) fprintf(stderr, "register: %s\n", what);
    sound = sound && ok;
  };
  check(extracted == 1, "the extraction failed");
  check(paths.listed && paths.files.count() > 0, "the archive's files were not listed");
  check(written, "the record could not be written");
  check(stored == bytes, "the record read back differs from the one written");
  check(read, "the record read back was refused");
  check(read && read_back.files.count() == record.files.count() &&
            read_back.created_folders.count() == record.created_folders.count(),
        "the record read back lists other files or folders");
  return sound ? 0 : 1;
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
  if (argc == 5 && strcmp(argv[1], "register") == 0) return run_registration(argv[2], argv[3], argv[4]);
  fprintf(stderr, "usage: zip_extract_bench compare ARCHIVE OURS_FOLDER PEER_FOLDER [peer-first]\n"
                  "       zip_extract_bench memory ARCHIVE FOLDER\n"
                  "       zip_extract_bench register ARCHIVE FOLDER SOFTWARE_NAME\n");
  return 2;
}
