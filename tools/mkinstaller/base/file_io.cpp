/*
 * Whole-file work by path over C stdio and the filesystem library: open_file picks the wide
 * Windows call or plain fopen, read_file_bytes loads a file in 64 KiB chunks, and
 * write_file_pieces writes NAME.partial and renames it over NAME only after every write and the
 * close succeed. Failures become ToolError through file_error. The stamp and time functions use
 * each platform's own calls.
 */
#include "tools/mkinstaller/base/file_io.h"

#include "tools/mkinstaller/base/tool_error.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <sys/utime.h>
#include <windows.h>
#else
#include <utime.h>
#endif

namespace {

// A file that cannot be opened is most often named wrongly (bad input); one that fails
// while being read or written is the machine's trouble (an I/O error).
ToolError file_error(const char* what, const std::filesystem::path& path, int error) {
  // The verb alone picks the status: only "cannot open" gives kBadInput, so "cannot create" for
  // the temporary file exits with kInputOutput.
  const ExitStatus status = std::strcmp(what, "cannot open") == 0 ? ExitStatus::kBadInput : ExitStatus::kInputOutput;
  return ToolError(status, std::string(what) + " " + utf8_of(path) + ": " + std::strerror(error));
}

}  // namespace

UniqueFile open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return UniqueFile(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return UniqueFile(std::fopen(path.c_str(), mode));
#endif
}

bool seek_file(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  // mingw's own, over fsetpos: every msvcrt.dll has that, not all have _fseeki64.
  return fseeko64(f, static_cast<_off64_t>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool stamp_of(std::FILE* f, FileStamp& stamp) {
#ifdef _WIN32
  // The C runtime's stat keeps whole seconds only; the handle gives 100 ns.
  BY_HANDLE_FILE_INFORMATION info;
  // This call reports through GetLastError, not errno, so errno is set to EIO for callers that
  // read it.
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &info)) {
    errno = EIO;
    return false;
  }
  stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.written = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                       info.ftLastWriteTime.dwLowDateTime);
#else
  struct stat status;
  if (fstat(fileno(f), &status) != 0) return false;
  stamp.size = static_cast<uint64_t>(status.st_size);
  // Nanoseconds since 1970: 2 s and 5 ns give 2000000005. Windows keeps 100 ns ticks instead, so
  // stamps compare only within one build.
  stamp.written = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
#endif
  return true;
}

std::string utf8_of(const std::filesystem::path& path) { return path.u8string(); }

std::filesystem::path path_of_utf8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder gets its own message instead of an open or read failure. If the check itself fails,
  // its error is ignored and the open decides.
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("cannot read " + utf8_of(path) + ": it is a folder");
  UniqueFile f = open_file(path, "rb");
  if (!f) throw file_error("cannot open", path, errno);
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 both at end of file and on error; ferror tells which ended the loop.
  if (std::ferror(f.get())) throw file_error("cannot read", path, errno);
  return bytes;
}

std::string read_file_text(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_file_bytes(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
  write_file_pieces(path, {{bytes, size}});
}

void write_file_pieces(const std::filesystem::path& path, const std::vector<WritePiece>& pieces) {
  std::filesystem::path temporary = path;
  // "setup.exe" is written as "setup.exe.partial" beside it, so the final name only ever holds a
  // complete file.
  temporary += ".partial";
  UniqueFile f = open_file(temporary, "wb");
  if (!f) throw file_error("cannot create", temporary, errno);
  bool ok = true;
  // Once a write falls short, ok stays false and later pieces are skipped. An empty piece is never
  // passed to fwrite.
  for (const WritePiece& piece : pieces)
    ok = ok && (piece.size == 0 || std::fwrite(piece.data, 1, piece.size, f.get()) == piece.size);
  // errno is saved before fclose, which may change it. A close failure replaces it only when every
  // write succeeded, so the first error is the one reported.
  int error = errno;
  if (std::fclose(f.release()) != 0 && ok) ok = false, error = errno;
  std::error_code ignored;
  if (!ok) {
    // A failed removal is ignored, so the write error, not the cleanup, is what gets thrown.
    std::filesystem::remove(temporary, ignored);
    throw file_error("cannot write", temporary, error);
  }
  // filesystem::rename replaces an existing target on Windows too (MoveFileEx).
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ignored);
    throw ToolError(ExitStatus::kInputOutput, "cannot create " + utf8_of(path) + ": " + ec.message());
  }
}

bool file_modification_time(const std::filesystem::path& path, int64_t* unix_seconds) {
#ifdef _WIN32
  struct _stat64 status;
  if (_wstat64(path.c_str(), &status) != 0) return false;
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
#endif
  *unix_seconds = static_cast<int64_t>(status.st_mtime);
  return true;
}

bool set_file_modification_time(const std::filesystem::path& path, int64_t unix_seconds) {
#ifdef _WIN32
  struct __utimbuf64 times = {unix_seconds, unix_seconds};
  return _wutime64(path.c_str(), &times) == 0;
#else
  struct utimbuf times = {static_cast<time_t>(unix_seconds), static_cast<time_t>(unix_seconds)};
  return utime(path.c_str(), &times) == 0;
#endif
}
