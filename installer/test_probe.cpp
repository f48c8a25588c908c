// Only in the probe build that the end-to-end tests run (see test_probe.h).
#include "installer/test_probe.h"

#include <windows.h>

#include "installer/program.h"
#include "system/scoped_handle.h"

// The file is opened for appending on each call and closed again on return, so every line is in
// the file at once. OPEN_ALWAYS creates the file on the first record. If it cannot be opened, the
// line is dropped.
void probe_record(const Text& line) {
  Text path = join_text({own_executable_path(), ".probe"});
  ScopedFile file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  Text record = join_text({line, "\n"});
  DWORD written = 0;
  WriteFile(file.get(), record.c_str(), static_cast<DWORD>(record.len()), &written, nullptr);
}

bool probe_chosen_folder(Text* folder) {
  Text path = join_text({own_executable_path(), ".browse"});
  ScopedFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  char buffer[MAX_PATH];
  DWORD got = 0;
  // A failed read counts as an empty file, which means cancelled. Only the first MAX_PATH bytes
  // are read.
  if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) got = 0;
  *folder = Text::of_bytes(buffer, static_cast<int32_t>(got));
  return true;
}
