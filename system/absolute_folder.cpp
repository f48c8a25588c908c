/*
 * Turns a GBK folder into a full path through GetFullPathNameW. It asks once for the length and
 * once for the path, and falls back to the given folder on any failure or lossy conversion.
 */
#include "system/absolute_folder.h"

#include <windows.h>

#include "text/memory.h"
#include "win/gbk_wide.h"

namespace {

// Enough for the long form of any path the file interfaces accept.
const DWORD kMaxFullPath = 32768;

}  // namespace

Text absolute_folder(const Text& folder) {
  if (folder.empty()) return folder;
  const WidePath wide = wide_of_gbk(folder);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0 || needed > kMaxFullPath) return folder;
  HeapBuffer buffer(sizeof(wchar_t) * needed);
  wchar_t* chars = reinterpret_cast<wchar_t*>(buffer.bytes());
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, chars, nullptr);
  // A result that no longer fits means the current folder changed between the two calls.
  if (n == 0 || n >= needed) return folder;
  bool lossless = true;
  const Text gbk = gbk_of_wide(chars, static_cast<int32_t>(n), &lossless);
  return lossless ? gbk : folder;
}
