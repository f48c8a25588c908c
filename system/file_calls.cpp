#include "system/file_calls.h"

#include "win/gbk_wide.h"

FileCalls file_calls = {
    CreateFileW, WriteFile, CloseHandle, CreateDirectoryW, SetFileTime, SetFileAttributesW, DeleteFileW,
    RemoveDirectoryW, GetFileAttributesW,
};

bool set_file_attributes_of(const Text& path, DWORD attributes) {
  return file_calls.set_file_attributes(wide_of_gbk(path).c_str(), attributes) != FALSE;
}

bool delete_file_of(const Text& path) { return file_calls.delete_file(wide_of_gbk(path).c_str()) != FALSE; }

bool create_folder_of(const Text& path) { return file_calls.create_folder(wide_of_gbk(path).c_str(), nullptr) != FALSE; }
