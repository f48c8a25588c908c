// minizip's file functions over a buffer in memory: the archive is built in memory (the
// package that carries it is one buffer anyway) and read back from the package bytes.
#pragma once

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A buffer that minizip reads or writes as if it were a file. The object must outlive
// the zipFile/unzFile opened on it.
class MemoryZipFile {
 public:
  // For reading bytes that stay unchanged while the archive is open.
  MemoryZipFile(const uint8_t* data, size_t size);
  // For writing into `buffer`, which starts empty.
  explicit MemoryZipFile(std::vector<uint8_t>* buffer);

  // Pass to zipOpen2 / unzOpen2 together with any non-null file name.
  zlib_filefunc_def* functions() { return &functions_; }

 private:
  static voidpf open(voidpf opaque, const char* name, int mode);
  static uLong read(voidpf opaque, voidpf stream, void* buffer, uLong size);
  static uLong write(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static long tell(voidpf opaque, voidpf stream);
  static long seek(voidpf opaque, voidpf stream, uLong offset, int origin);
  static int close(voidpf opaque, voidpf stream);
  static int error(voidpf opaque, voidpf stream);

  size_t size() const { return writable_ ? writable_->size() : size_; }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t>* writable_ = nullptr;
  size_t position_ = 0;
  zlib_filefunc_def functions_{};
};
