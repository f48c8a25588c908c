#include "system/windows_path.h"

#include <windows.h>

#include "win/gbk_wide.h"

namespace {

bool begins_with(const WidePath& path, const wchar_t* prefix) {
  for (int32_t i = 0; prefix[i]; ++i)
    if (i >= path.length() || path.c_str()[i] != prefix[i]) return false;
  return true;
}

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

WidePath windows_path(const WidePath& path) {
  if (path.length() < MAX_PATH) return path;
  const wchar_t* p = path.c_str();
  // "\\?\" turns off the name rules that make a relative path relative, so only a full
  // path gets it; a device name ("\\.\") and a path already in that form stay as they are.
  if (begins_with(path, L"\\\\?\\") || begins_with(path, L"\\\\.\\")) return path;
  if (begins_with(path, L"\\\\")) return with_suffix(WidePath(L"\\\\?\\UNC", 7), p + 1);
  if (is_drive_letter(p[0]) && p[1] == L':' && p[2] == L'\\') return with_suffix(WidePath(L"\\\\?\\", 4), p);
  return path;
}

WidePath windows_path(const Text& path) { return windows_path(wide_of_gbk(path)); }
