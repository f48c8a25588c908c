/*
 * Creates and tracks test folders and files, and hides or supplies a folder for one scope.
 * TestFolders records only what it created, so remove_all deletes its files first and then its
 * folders in reverse order, children before parents. FolderPresence decides at construction
 * whether to create a folder or rename it, and its destructor undoes exactly that.
 */
#include "tests/win/system/test_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

bool folder_exists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TestFolders::create(const std::string& path) {
  if (folder_exists(path)) return;
  // Parents first, each at a real backslash (GBK second bytes are stepped over).
  for (size_t i = 3; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c >= 0x80) {
      ++i;
    } else if (c == '\\') {
      create(path.substr(0, i));
    }
  }
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path << " error " << GetLastError();
  created_.push_back(path);
}

void TestFolders::create_file(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  CloseHandle(file);
  files_.push_back(path);
}

void TestFolders::remove_all() {
  // Files go first, since RemoveDirectoryA removes only empty folders; failures are ignored.
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) DeleteFileA(it->c_str());
  files_.clear();
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) RemoveDirectoryA(it->c_str());
  created_.clear();
}

FolderPresence::FolderPresence(const std::string& path, bool present) : path_(path) {
  bool exists = folder_exists(path);
  if (present && !exists) {
    created_ = CreateDirectoryA(path.c_str(), nullptr) != 0;
    EXPECT_TRUE(created_) << "could not create " << path;
  } else if (!present && exists) {
    // Renamed next to itself. On failure, aside_ is cleared so the destructor does not try to move
    // it back.
    aside_ = path + ".aside-for-test";
    if (!MoveFileA(path.c_str(), aside_.c_str())) {
      ADD_FAILURE() << "could not rename " << path << " error " << GetLastError();
      aside_.clear();
    }
  }
}

FolderPresence::~FolderPresence() {
  // Removes only a folder that this object created.
  if (created_) RemoveDirectoryA(path_.c_str());
  if (!aside_.empty() && !MoveFileA(aside_.c_str(), path_.c_str())) {
    ADD_FAILURE() << "could not restore " << path_ << " from " << aside_;
  }
}
