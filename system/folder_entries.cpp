/*
 * The constructor runs find_first, which fills found_ with the first match at once. next() hands
 * out that entry on its first call and only then calls find_next, each call overwriting found_.
 */
#include "system/folder_entries.h"

#include "system/file_calls.h"
#include "system/windows_path.h"

void FindHandleTraits::close(Value v) { file_calls.find_close(v); }

template class ScopedResource<FindHandleTraits>;

FolderEntries::FolderEntries(const WidePath& pattern)
    : search_(file_calls.find_first(windows_path(pattern).c_str(), &found_)) {}

FolderEntries::FolderEntries(const Text& pattern)
    : search_(file_calls.find_first(windows_path(pattern).c_str(), &found_)) {}

bool FolderEntries::next() {
  if (!search_.valid()) return false;
  // Without this step the match found by the constructor would be skipped.
  if (first_) {
    first_ = false;
    return true;
  }
  return file_calls.find_next(search_.get(), &found_) != FALSE;
}

bool FolderEntries::entry_is_dot() const {
  const wchar_t* name = found_.cFileName;
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}
