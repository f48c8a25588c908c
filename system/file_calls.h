// The Windows functions through which the installer writes to the disk: the archive
// file, every extracted file and folder, their times and attributes, and the removals.
// The program never changes the table: it holds the real functions. Tests put wrappers
// in it that fail on purpose (a full disk, a short write, a folder that cannot be made),
// to show that each such failure is reported and never taken for success.
#pragma once

#include <windows.h>

struct FileCalls {
  decltype(&CreateFileA) create_file;
  decltype(&WriteFile) write_file;
  decltype(&CloseHandle) close_file;
  decltype(&CreateDirectoryA) create_folder;
  decltype(&SetFileTime) set_file_time;
  decltype(&SetFileAttributesA) set_file_attributes;
  decltype(&DeleteFileA) delete_file;
};

extern FileCalls file_calls;
