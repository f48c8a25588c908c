/*
 * Creates a file for writing, replacing any existing one, and owns its handle until close or
 * destruction. write loops until every byte is written. write, set_times and close return false
 * once the file was not created or is already closed.
 */
#include "system/written_file.h"

#include "system/file_calls.h"
#include "system/windows_path.h"
#include "win/gbk_wide.h"

// An empty path never reaches create_file, so the handle starts invalid and created() is false.
WrittenFile::WrittenFile(const WidePath& path, DWORD attributes)
    : handle_(path.empty() ? INVALID_HANDLE_VALUE
                           : file_calls.create_file(windows_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, attributes, nullptr)) {}

WrittenFile::WrittenFile(const Text& path, DWORD attributes) : WrittenFile(wide_of_gbk(path), attributes) {}

WrittenFile::~WrittenFile() { close(); }

bool WrittenFile::write(const void* bytes, uint32_t size) {
  if (!created()) return false;
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    DWORD written = 0;
    // A zero count or one larger than asked ends with false, instead of looping forever or
    // stepping past the buffer.
    if (!file_calls.write_file(handle_, next, size, &written, nullptr) || written == 0 || written > size)
      return false;
    next += written;
    size -= written;
  }
  return true;
}

bool WrittenFile::set_times(const FILETIME* created, const FILETIME* accessed, const FILETIME* written) {
  return this->created() && file_calls.set_file_time(handle_, created, accessed, written) != FALSE;
}

bool WrittenFile::close() {
  if (!created()) return false;
  const bool closed = file_calls.close_file(handle_) != FALSE;
  // The handle is invalidated even when closing fails, so the destructor's close does not close it
  // twice.
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}
