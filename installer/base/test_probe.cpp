// Only in the probe build that the end-to-end tests run (see test_probe.h).
#include "installer/base/test_probe.h"

#include <windows.h>

#include "system/windows_path.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

namespace {

// "<own path><suffix>", in the form that any length of path allows. The probe's own files
// are read and written past the file calls: the faults it puts into them are for the
// installer's files, and must neither count nor hit its own.
WidePath beside_own_file(const wchar_t* suffix) { return windows_path(with_suffix(own_module_path(), suffix)); }

}  // namespace

void probe_record(const Text& line) {
  ScopedFile file(CreateFileW(beside_own_file(L".probe").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  Text record = join_text({line, "\n"});
  DWORD written = 0;
  WriteFile(file.get(), record.c_str(), static_cast<DWORD>(record.len()), &written, nullptr);
}

bool probe_chosen_folder(Text* folder) {
  ScopedFile file(CreateFileW(beside_own_file(L".browse").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  char buffer[MAX_PATH];
  DWORD got = 0;
  if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) got = 0;
  *folder = Text::of_bytes(buffer, static_cast<int32_t>(got));
  return true;
}

int32_t view_size_for_reading() {
  ScopedFile file(CreateFileW(beside_own_file(L".views").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  char digits[16] = "";
  DWORD got = 0;
  if (!file.valid() || !ReadFile(file.get(), digits, sizeof digits - 1, &got, nullptr)) return kDefaultViewSize;
  int32_t size = 0;
  for (DWORD i = 0; i < got && digits[i] >= '0' && digits[i] <= '9' && size < 100000000; ++i) size = size * 10 + (digits[i] - '0');
  return size > 0 ? size : kDefaultViewSize;
}
