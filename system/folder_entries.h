// The entries of a folder that match a pattern ("C:\dir\*", "C:\dir\uninstall*.dat"),
// one at a time, through the file calls; the search is closed with its owner.
#pragma once

#include <windows.h>

#include "text/text.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

struct FindHandleTraits {  // FindFirstFile: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v);
};
extern template class ScopedResource<FindHandleTraits>;

class FolderEntries {
 public:
  explicit FolderEntries(const WidePath& pattern);
  explicit FolderEntries(const Text& pattern);
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  // Steps to the next matching entry (the first, on the first call); false when there is
  // none (more), or the search could not be made.
  bool next();
  // The entry next() stepped to.
  const WIN32_FIND_DATAW& entry() const { return found_; }
  // "." and "..", which every folder but a drive's root lists.
  bool entry_is_dot() const;

 private:
  ScopedResource<FindHandleTraits> search_;
  WIN32_FIND_DATAW found_;
  bool first_ = true;
};
