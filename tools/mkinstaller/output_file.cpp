/*
 * Writes a file through a temporary path.partial that replaces the target only on commit, and
 * serves read-only windows of an existing file. OutputFile buffers writes in a 1 MiB buffer and
 * tracks the appended size, so write_at can patch earlier bytes and then return to the end. It
 * deletes the partial file if it is destroyed before commit. FileViews::map copies the requested
 * range into a heap block whose pointer doubles as the token for unmap.
 */
#include "tools/mkinstaller/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

constexpr size_t kWriteBuffer = 1u << 20;

}  // namespace

// buffer_ must stay alive as long as the stream, because setvbuf hands this memory to stdio.
OutputFile::OutputFile(const std::filesystem::path& path) : path_(path), partial_(path), buffer_(kWriteBuffer) {
  partial_ += ".partial";
  file_ = open_file(partial_, "wb");
  if (!file_) fail("cannot create", errno);
  std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
}

// Without a commit, the stream is closed before the partial file is removed, and a removal error
// is ignored so the destructor never throws.
OutputFile::~OutputFile() {
  if (committed_) return;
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
  size_ += size;
}

void OutputFile::seek(uint64_t offset) {
  if (!seek_file(file_.get(), offset)) fail("cannot write", errno);
}

// write_at does not add to size_, so it may only overwrite bytes already written; afterwards it
// seeks back to size_, the end of the data.
void OutputFile::write_at(uint64_t offset, const void* data, size_t size) {
  seek(offset);
  if (std::fwrite(data, 1, size, file_.get()) != size) fail("cannot write", errno);
  seek(size_);
}

void OutputFile::flush() {
  if (std::fflush(file_.get()) != 0) fail("cannot write", errno);
}

void OutputFile::commit() {
  // The handle is released first so the destructor never closes it a second time, even when fclose
  // fails.
  std::FILE* f = file_.release();
  if (std::fclose(f) != 0) fail("cannot write", errno);
  // filesystem::rename replaces an existing target on Windows too (MoveFileEx).
  std::error_code ec;
  std::filesystem::rename(partial_, path_, ec);
  if (ec) throw std::runtime_error("cannot create " + utf8_of(path_) + ": " + ec.message());
  committed_ = true;
}

const uint8_t* FileViews::map(int64_t offset, int32_t count, void** token) {
  *token = nullptr;
  // The bounds are checked without overflow: count is compared with size_ - offset rather than
  // offset + count with size_.
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return nullptr;
  UniqueFile f = open_file(path_, "rb");
  if (!f || !seek_file(f.get(), static_cast<uint64_t>(offset))) return nullptr;
  // A count of 0 still allocates one byte, so success always returns a non-null pointer.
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
