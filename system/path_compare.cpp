/*
 * same_path and lies_inside upper-case both strings with the invariant locale and compare the code
 * units. same_file compares the volume serial and file index of opened handles, and falls back to
 * same_path.
 */
#include "system/path_compare.h"

#include <windows.h>

#include "system/file_calls.h"
#include "text/memory.h"

namespace {

// The first `length` characters of `a` and `b`, each upper-cased on its own (the
// invariant table, as the file system's own up-case table does), are the same.
bool same_upper_cased(const wchar_t* a, const wchar_t* b, int32_t length) {
  // An empty prefix matches and needs no buffers or LCMapStringW calls.
  if (length == 0) return true;
  HeapBuffer x(sizeof(wchar_t) * static_cast<size_t>(length)), y(sizeof(wchar_t) * static_cast<size_t>(length));
  wchar_t* upper_a = reinterpret_cast<wchar_t*>(x.chars());
  wchar_t* upper_b = reinterpret_cast<wchar_t*>(y.chars());
  // A failed mapping returns 0, not `length`, so the paths count as different.
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, a, length, upper_a, length) != length ||
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, b, length, upper_b, length) != length)
    return false;
  return memcmp(upper_a, upper_b, sizeof(wchar_t) * static_cast<size_t>(length)) == 0;
}

bool identity_of(const WidePath& path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens folders as well as files without asking to read
  // them. Full sharing lets files that others hold open still be opened.
  const OpenedFile file = open_file(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS);
  return file.valid() && GetFileInformationByHandle(file.get(), info);
}

}  // namespace

bool same_path(const WidePath& a, const WidePath& b) {
  return a.length() == b.length() && same_upper_cased(a.c_str(), b.c_str(), a.length());
}

bool lies_inside(const WidePath& path, const WidePath& folder) {
  // Only folder's length is compared, so "C:\App\" matches "C:\app\bin\x.dll", while its trailing
  // backslash keeps "C:\Apps\" out.
  return path.length() >= folder.length() && same_upper_cased(path.c_str(), folder.c_str(), folder.length());
}

bool same_file(const WidePath& a, const WidePath& b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  // The fallback covers paths that do not exist or cannot be opened.
  if (!identity_of(a, &x) || !identity_of(b, &y)) return same_path(a, b);
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}
