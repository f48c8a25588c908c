#include "system/path_exists.h"

#include <windows.h>

#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

namespace {

struct FindHandleTraits {  // FindFirstFile: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { FindClose(v); }
};

}  // namespace

bool path_exists(const Text& path) {
  WIN32_FIND_DATAW found;
  ScopedResource<FindHandleTraits> search(FindFirstFileW(wide_of_gbk(path).c_str(), &found));
  return search.valid();
}
