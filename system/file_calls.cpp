#include "system/file_calls.h"

FileCalls file_calls = {
    CreateFileA, WriteFile, CloseHandle, CreateDirectoryA, SetFileTime, SetFileAttributesA, DeleteFileA,
};
