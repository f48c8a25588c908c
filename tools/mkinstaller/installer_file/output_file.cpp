/*
 * OutputFile writes the installer into PATH.partial through a 1 MiB stdio buffer and keeps track
 * of how much has been appended. write_at patches bytes that are already written and then returns
 * to the end. commit closes the file and renames it to PATH, and the destructor deletes the
 * partial file if commit never happened. FileViews reads a finished file through windows of
 * bounded size: each window is memory-mapped on POSIX and copied into a buffer on Windows. Every
 * map call must be paired with unmap on the token it returned.
 */
#include "tools/mkinstaller/installer_file/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// 1 MiB.
constexpr size_t kWriteBuffer = 1u << 20;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path), partial_(path), buffer_(kWriteBuffer) {
  partial_ += ".partial";
  file_ = open_file(partial_, "wb");
  if (!file_) fail("cannot create", errno);
  // The buffer is installed before the first I/O on the stream. It lives in buffer_ and must
  // outlive the FILE that uses it.
  std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
}

OutputFile::~OutputFile() {
  if (committed_) return;
  // The file is closed before buffer_ is destroyed, and before the removal, which cannot work on a
  // file that is still open on Windows.
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(partial_, ignored);
}

void OutputFile::fail(const char* what, int error) {
  throw std::runtime_error(std::string(what) + " " + utf8_of(partial_) + ": " + std::strerror(error));
}

void OutputFile::write(const void* data, size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, file_.get()) != size) fail("cannot write", errno);
  // size_ is the end of the file. write_at leaves it unchanged because it only overwrites existing
  // bytes.
  size_ += size;
}

void OutputFile::seek(uint64_t offset) {
  if (!seek_file(file_.get(), offset)) fail("cannot write", errno);
}

void OutputFile::write_at(uint64_t offset, const void* data, size_t size) {
  seek(offset);
  if (std::fwrite(data, 1, size, file_.get()) != size) fail("cannot write", errno);
  // Returning to size_ makes the next write append to the end instead of continuing from the
  // patched spot.
  seek(size_);
}

void OutputFile::flush() {
  if (std::fflush(file_.get()) != 0) fail("cannot write", errno);
}

void OutputFile::commit() {
  // The handle is released before fclose so that, even if closing fails, the destructor does not
  // close it a second time.
  std::FILE* f = file_.release();
  if (std::fclose(f) != 0) fail("cannot write", errno);
  // filesystem::rename replaces an existing target on Windows too (MoveFileEx).
  std::error_code ec;
  std::filesystem::rename(partial_, path_, ec);
  if (ec) throw std::runtime_error("cannot create " + utf8_of(path_) + ": " + ec.message());
  // The flag is set only after a successful rename. Until then, the destructor deletes the partial
  // file.
  committed_ = true;
}

#ifndef _WIN32

// Mapped, as the installer maps itself: the pages come straight from the system's cache,
// where the file just written still is, with no copy and no fresh memory to clear.
namespace {
struct Mapping {
  void* address;
  size_t length;
};
}  // namespace

const uint8_t* FileViews::map(int64_t offset, int32_t count, void** token) {
  *token = nullptr;
  // Comparing count against size_ - offset, rather than offset + count against size_, avoids
  // overflow.
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return nullptr;
  static const int64_t page = sysconf(_SC_PAGESIZE);
  // mmap needs an offset aligned to a page. With 4096-byte pages and offset 10000, start is 8192
  // and the pointer returned below is moved forward 1808 bytes.
  const int64_t start = offset - offset % page;
  // The extra byte keeps the length above zero when count is 0 and offset falls on a page
  // boundary, because mmap rejects a length of zero.
  const size_t length = static_cast<size_t>(offset - start + count) + 1;  // never 0
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  // On POSIX, the mapping stays valid after its descriptor is closed.
  close(fd);  // the mapping keeps the file
  if (address == MAP_FAILED) return nullptr;
  madvise(address, length, MADV_SEQUENTIAL);
  *token = new Mapping{address, length};
  return static_cast<const uint8_t*>(address) + (offset - start);
}

void FileViews::unmap(void* token) {
  Mapping* m = static_cast<Mapping*>(token);
  if (!m) return;
  munmap(m->address, m->length);
  delete m;
}

#else

const uint8_t* FileViews::map(int64_t offset, int32_t count, void** token) {
  *token = nullptr;
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return nullptr;
  UniqueFile f = open_file(path_, "rb");
  if (!f || !seek_file(f.get(), static_cast<uint64_t>(offset))) return nullptr;
  // At least one byte is allocated, so a window with count 0 still gets a real pointer to return.
  uint8_t* bytes = new (std::nothrow) uint8_t[count > 0 ? count : 1];
  if (!bytes) return nullptr;
  // Unbuffered: the window is one large read straight into its place.
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  if (std::fread(bytes, 1, static_cast<size_t>(count), f.get()) != static_cast<size_t>(count)) {
    delete[] bytes;
    return nullptr;
  }
  *token = bytes;
  return bytes;
}

void FileViews::unmap(void* token) { delete[] static_cast<uint8_t*>(token); }

#endif
