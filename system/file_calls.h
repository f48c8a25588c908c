// The Windows functions through which the installer and the uninstaller reach files: the
// archive read and extracted, every file and folder made, their times and attributes,
// existence checks and folder listings, the install record, the own image, and the
// removals. The program never changes the table: it holds the real functions. Tests put
// wrappers in it that fail on purpose (a full disk, a short write, a read error, a folder
// that cannot be made or removed), to show that each such failure is reported and never
// taken for success. Nothing above system/ calls these functions but through the table
// (the probe build's own files aside, which its faults must not reach).
#pragma once

#include <stdint.h>
#include <windows.h>

#include "text/text.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

// The wide forms: every name reaches them through windows_path() (system/windows_path.h),
// so that the name on the disk is the same whatever the system's code page, at any length.
struct FileCalls {
  decltype(&CreateFileW) create_file;
  decltype(&ReadFile) read_file;
  decltype(&WriteFile) write_file;
  decltype(&CloseHandle) close_file;
  decltype(&SetFilePointerEx) set_file_pointer;
  decltype(&GetFileSizeEx) get_file_size;
  decltype(&CreateFileMappingW) create_file_mapping;
  decltype(&MapViewOfFile) map_view;
  decltype(&CreateDirectoryW) create_folder;
  decltype(&SetFileTime) set_file_time;
  decltype(&SetFileAttributesW) set_file_attributes;
  decltype(&DeleteFileW) delete_file;
  decltype(&RemoveDirectoryW) remove_folder;
  decltype(&GetFileAttributesW) get_attributes;
  decltype(&FindFirstFileW) find_first;
  decltype(&FindNextFileW) find_next;
  decltype(&FindClose) find_close;
  decltype(&MoveFileExW) move_file;
  decltype(&GetDiskFreeSpaceExW) get_free_space;
};

extern FileCalls file_calls;

// The same calls on a GBK name, and on a name Windows gave in UTF-16. Each says whether it
// worked; GetLastError() then tells why not.
DWORD attributes_of(const Text& path);
DWORD attributes_of(const WidePath& path);
bool set_file_attributes_of(const Text& path, DWORD attributes);
bool set_file_attributes_of(const WidePath& path, DWORD attributes);
bool delete_file_of(const Text& path);
bool delete_file_of(const WidePath& path);
bool create_folder_of(const Text& path);
bool create_folder_of(const WidePath& path);
bool remove_folder_of(const Text& path);
bool remove_folder_of(const WidePath& path);
// Free bytes for this user on the volume of `folder`; false when Windows cannot say (a
// write then meets a full disk, if it is one, as any write does).
bool free_bytes_of(const Text& folder, uint64_t* free_bytes);
// Asks Windows to delete the file, or the folder once it is empty, at the next restart.
bool delete_at_restart(const WidePath& path);

// A file handle from the table's create_file, closed through its close_file: a wrapper
// that follows a handle (to fail its reads, say) then sees it go, and does not take the
// next file that gets the same handle value for it.
struct CalledFileTraits {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v);  // in file_calls.cpp: defined once in the whole image
};
using OpenedFile = ScopedResource<CalledFileTraits>;
extern template class ScopedResource<CalledFileTraits>;

// The file at `path` opened as CreateFileW opens it; invalid when it could not be.
OpenedFile open_file(const WidePath& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                     SECURITY_ATTRIBUTES* security = nullptr);
OpenedFile open_file(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
