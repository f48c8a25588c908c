// Folders on the prefix's drive C for the tests, removed again at the end.
#pragma once

#include <string>
#include <vector>

// Creates folders (parents first) and removes the ones it created, newest first.
class TestFolders {
 public:
  TestFolders() = default;
  TestFolders(const TestFolders&) = delete;
  TestFolders& operator=(const TestFolders&) = delete;
  ~TestFolders() { remove_all(); }

  // Creates `path` and any missing parents; fails the current test when it cannot.
  void create(const std::string& path);
  // Creates an empty file (its folder must exist).
  void create_file(const std::string& path);
  void remove_all();

 private:
  std::vector<std::string> created_;
  std::vector<std::string> files_;
};

// Makes a folder present (created empty) or absent (renamed aside) for the life of the
// object, and puts things back as they were afterwards.
class FolderPresence {
 public:
  FolderPresence(const std::string& path, bool present);
  FolderPresence(const FolderPresence&) = delete;
  FolderPresence& operator=(const FolderPresence&) = delete;
  ~FolderPresence();

 private:
  std::string path_;
  std::string aside_;  // where it was renamed to, when it was hidden
  bool created_ = false;
};

bool folder_exists(const std::string& path);
