// The Windows functions through which the installer writes to the disk: the archive
// file, every extracted file and folder, their times and attributes, and the removals.
// The program never changes the table: it holds the real functions. Tests put wrappers
// in it that fail on purpose (a full disk, a short write, a folder that cannot be made),
// to show that each such failure is reported and never taken for success.
#pragma once

#include <windows.h>

#include "text/text.h"

// The wide forms: a GBK name is turned into UTF-16 with code page 936 on its way in
// (win/gbk_wide.h), so that the name on the disk is the same whatever the system's code
// page.
struct FileCalls {
  decltype(&CreateFileW) create_file;
  decltype(&WriteFile) write_file;
  decltype(&CloseHandle) close_file;
  decltype(&CreateDirectoryW) create_folder;
  decltype(&SetFileTime) set_file_time;
  decltype(&SetFileAttributesW) set_file_attributes;
  decltype(&DeleteFileW) delete_file;
  decltype(&RemoveDirectoryW) remove_folder;
  decltype(&GetFileAttributesW) get_attributes;
};

// The same calls on a GBK name.
bool set_file_attributes_of(const Text& path, DWORD attributes);
bool delete_file_of(const Text& path);
bool create_folder_of(const Text& path);

extern FileCalls file_calls;
