#include "installer/base/status_log_file.h"

#include <windows.h>

#include "system/file_calls.h"

void StatusLogFile::append_entry(const Text& entry) const {
  if (path_.empty()) return;
  // Opened for each entry, so that every entry is on the disk the moment it is written,
  // whatever becomes of the installer afterwards; shared, so that it can be watched.
  // A full path from a starting folder deeper than MAX_PATH is longer still: open_file
  // gives it the long form.
  const OpenedFile file =
      open_file(path_, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) return;
  const Text record = join_text({entry, "\r\n\r\n"});
  DWORD written = 0;
  file_calls.write_file(file.get(), record.c_str(), static_cast<DWORD>(record.len()), &written, nullptr);
}
