// A file being written, through the file calls: made (or emptied) on creation, written
// in whole pieces, closed once. Every step says whether it worked, and the file counts
// as written only when every write and the closing did: a disk that fills up, or a
// write that takes fewer bytes than it was given, is a failure, never a shorter file
// that looks complete.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "text/text.h"
#include "win/wide_path.h"

class WrittenFile {
 public:
  // Creates or empties the file at `path`, open for writing and shared with nobody.
  WrittenFile(const Text& path, DWORD attributes);
  // The same for a path Windows gave in UTF-16 (the record beside the uninstaller).
  WrittenFile(const WidePath& path, DWORD attributes);
  ~WrittenFile();
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  bool created() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

  // Writes all `size` bytes. False when the file was not created, a write fails, or a
  // write takes no bytes at all; a write that takes only part is continued.
  bool write(const void* bytes, uint32_t size);
  // Sets the times that are not null; false when that fails.
  bool set_times(const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
  // Closes the file; false when it was not open or closing reports an error (a write
  // the system had held back failed).
  bool close();

 private:
  HANDLE handle_;
};
