#include "system/path_exists.h"

#include <windows.h>

#include "win/scoped_handle.h"

namespace {

struct FindHandleTraits {  // FindFirstFile: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { FindClose(v); }
};

}  // namespace

bool path_exists(const Text& path) {
  WIN32_FIND_DATAA found;
  ScopedResource<FindHandleTraits> search(FindFirstFileA(path.c_str(), &found));
  return search.valid();
}
