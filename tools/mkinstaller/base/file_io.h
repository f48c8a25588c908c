// Whole-file reads and writes by path. Paths are std::filesystem::path so that non-ASCII
// names work on Windows too, where narrow fopen only knows the ANSI code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen by path; null when the file cannot be opened (errno says why).
UniqueFile open_file(const std::filesystem::path& path, const char* mode);

// Moves to `offset` from the file's start, beyond 2 GiB too; false when it cannot.
bool seek_file(std::FILE* f, uint64_t offset);

// What tells that a file was written to: its size and the time of its last write, as
// fine as the system keeps it.
struct FileStamp {
  uint64_t size = 0;
  int64_t written = 0;  // in the system's own units
  bool operator==(const FileStamp& other) const { return size == other.size && written == other.written; }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of an open file; false when the system cannot tell (errno says why).
bool stamp_of(std::FILE* f, FileStamp& stamp);

// The time of the file's last write in whole seconds since 1970 (UTC), read from the
// file itself (through a link, from what it leads to); false when it cannot be read.
bool file_modification_time(const std::filesystem::path& path, int64_t* unix_seconds);

// Sets the time of the file's (or folder's) last write; false when it cannot be set.
bool set_file_modification_time(const std::filesystem::path& path, int64_t unix_seconds);

// The path as UTF-8, for messages and for the names stored in archives.
std::string utf8_of(const std::filesystem::path& path);
// A path from UTF-8 (command-line arguments and project files are UTF-8).
std::filesystem::path path_of_utf8(const std::string& utf8);

// Reads the whole file; throws std::runtime_error naming the file.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);

// A borrowed run of bytes to write.
struct WritePiece {
  const uint8_t* data;
  size_t size;
};

// Writes the pieces one after the other beside `path` and renames the result into place,
// so that a failed write never leaves half a file under the requested name. Throws
// std::runtime_error.
void write_file_pieces(const std::filesystem::path& path, const std::vector<WritePiece>& pieces);

// Writes `bytes` beside `path` and renames the result into place, so that a failed
// write never leaves half a file under the requested name. Throws std::runtime_error.
void write_file_bytes(const std::filesystem::path& path, const uint8_t* bytes, size_t size);
inline void write_file_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  write_file_bytes(path, bytes.data(), bytes.size());
}
inline void write_file_bytes(const std::filesystem::path& path, const std::string& bytes) {
  write_file_bytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
