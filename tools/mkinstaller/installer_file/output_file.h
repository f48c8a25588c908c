// The installer being built, written piece by piece beside its final name and renamed
// into place only when it is complete and read back, so that a failed build never
// leaves half an installer under the requested name; and the finished file read back
// through bounded views, as the installer reads itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "package/byte_views.h"
#include "tools/mkinstaller/base/file_io.h"

class OutputFile {
 public:
  // Creates PATH.partial. Throws std::runtime_error.
  explicit OutputFile(const std::filesystem::path& path);
  // Removes the partial file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, size_t size);
  uint64_t size() const { return size_; }
  // Overwrites bytes already written (a length known only at the end); later writes
  // still go to the end.
  void write_at(uint64_t offset, const void* data, size_t size);
  // Everything written so far reaches the file, for reading it back.
  void flush();
  const std::filesystem::path& partial_path() const { return partial_; }
  // Closes the file and renames it to PATH.
  void commit();

 private:
  void seek(uint64_t offset);
  [[noreturn]] void fail(const char* what, int error);

  std::filesystem::path path_;
  std::filesystem::path partial_;
  UniqueFile file_;
  std::vector<char> buffer_;  // stdio's buffer: large writes are few system calls
  uint64_t size_ = 0;
  bool committed_ = false;
};

// A file read through bounded windows, as the installer reads itself: mapped on POSIX
// systems, copied into memory on Windows. Safe for two threads at once (each window
// opens the file on its own).
class FileViews : public ByteViews {
 public:
  FileViews(std::filesystem::path path, int64_t size) : path_(std::move(path)), size_(size) {}
  int64_t size() const override { return size_; }
  const uint8_t* map(int64_t offset, int32_t count, void** token) override;
  void unmap(void* token) override;

 private:
  std::filesystem::path path_;
  int64_t size_;
};
