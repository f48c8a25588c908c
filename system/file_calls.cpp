/*
 * Fills the file-call table with the real Windows functions and builds helpers on it. Each helper
 * passes its path through windows_path() before calling the table. Every GBK overload converts
 * with wide_of_gbk and delegates to its wide twin, so both name forms reach the same call. The
 * helpers return only success or failure and leave GetLastError() to the caller. Files opened here
 * are wrapped so that they are closed through the table as well.
 */
#include "system/file_calls.h"

#include "system/windows_path.h"
#include "win/gbk_wide.h"

// The initialisation is positional, so this order must match the fields of FileCalls one for one.
FileCalls file_calls = {
    CreateFileW,      ReadFile,         WriteFile,          CloseHandle,        SetFilePointerEx, GetFileSizeEx,
    CreateFileMappingW, MapViewOfFile,  CreateDirectoryW,   SetFileTime,        SetFileAttributesW, DeleteFileW,
    RemoveDirectoryW, GetFileAttributesW, FindFirstFileW,   FindNextFileW,      FindClose,        MoveFileExW,
    GetDiskFreeSpaceExW,
};

DWORD attributes_of(const WidePath& path) { return file_calls.get_attributes(windows_path(path).c_str()); }
DWORD attributes_of(const Text& path) { return attributes_of(wide_of_gbk(path)); }

bool set_file_attributes_of(const WidePath& path, DWORD attributes) {
  return file_calls.set_file_attributes(windows_path(path).c_str(), attributes) != FALSE;
}
bool set_file_attributes_of(const Text& path, DWORD attributes) {
  return set_file_attributes_of(wide_of_gbk(path), attributes);
}

bool delete_file_of(const WidePath& path) { return file_calls.delete_file(windows_path(path).c_str()) != FALSE; }
bool delete_file_of(const Text& path) { return delete_file_of(wide_of_gbk(path)); }

bool create_folder_of(const WidePath& path) {
  return file_calls.create_folder(windows_path(path).c_str(), nullptr) != FALSE;
}
bool create_folder_of(const Text& path) { return create_folder_of(wide_of_gbk(path)); }

bool remove_folder_of(const WidePath& path) { return file_calls.remove_folder(windows_path(path).c_str()) != FALSE; }
bool remove_folder_of(const Text& path) { return remove_folder_of(wide_of_gbk(path)); }

bool free_bytes_of(const Text& folder, uint64_t* free_bytes) {
  ULARGE_INTEGER available;
  // Only the space available to the calling user is asked for; the volume's total and total free
  // bytes are not.
  if (!file_calls.get_free_space(windows_path(folder).c_str(), &available, nullptr, nullptr)) return false;
  *free_bytes = available.QuadPart;
  return true;
}

bool delete_at_restart(const WidePath& path) {
  return file_calls.move_file(windows_path(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// Closing through the table lets a wrapper that tracks handles see each one go.
void CalledFileTraits::close(Value v) { file_calls.close_file(v); }

// The explicit instantiation pairs with the extern template in the header, so the class is
// compiled in this file alone.
template class ScopedResource<CalledFileTraits>;

OpenedFile open_file(const WidePath& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                     SECURITY_ATTRIBUTES* security) {
  // The handle is wrapped even when it is INVALID_HANDLE_VALUE; the caller tests the result's
  // validity.
  return OpenedFile(file_calls.create_file(windows_path(path).c_str(), access, share, security, disposition, flags,
                                           nullptr));
}

// The GBK form passes no security attributes, so the wide form's default of nullptr applies.
OpenedFile open_file(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return open_file(wide_of_gbk(path), access, share, disposition, flags);
}
