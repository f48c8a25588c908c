// The archive file as minizip reads it: opened for reading and shared for reading only,
// so that nobody can change or delete it while it is extracted, with a small page cache
// in front of it. minizip reads headers a byte or two at a time and moves back and
// forth between the central directory (at the end of the file) and the local headers
// (spread through it); without the cache every one of those reads is a system call.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <minizip/ioapi.h>

#include "system/file_calls.h"

class ArchiveFile {
 public:
  ArchiveFile();
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // minizip's file functions, bound to this object. unzOpen2_64 opens the file through
  // them and unzClose closes it; the object must outlive the unzFile.
  zlib_filefunc64_def file_functions();

  // Reads `size` bytes at `offset` straight from the file, past the cache (entry data
  // is read once, in large pieces). Gives the count read; fewer at the end or on error.
  uint32_t read_at(uint64_t offset, void* buffer, uint32_t size);
  // Reads a few bytes at `offset` through the cache (a header minizip has just read is
  // still there), leaving minizip's position where it was.
  uint32_t read_cached_at(uint64_t offset, void* buffer, uint32_t size);

 private:
  static const uint32_t kPageSize = 16384;  // a power of two
  static const int kPageCount = 4;

  struct Page {
    uint64_t offset;  // multiple of kPageSize
    uint32_t length;  // bytes loaded; below kPageSize only at the end of the file
    uint32_t last_use;
    bool loaded;
  };

  bool open(const char* path);
  uint32_t read(void* buffer, uint32_t size);
  bool seek(uint64_t offset, int origin);
  const Page* page_for(uint64_t offset);

  static voidpf ZCALLBACK open_function(voidpf opaque, const void* filename, int mode);
  static uLong ZCALLBACK read_function(voidpf opaque, voidpf stream, void* buf, uLong size);
  static uLong ZCALLBACK write_function(voidpf opaque, voidpf stream, const void* buf, uLong size);
  static ZPOS64_T ZCALLBACK tell_function(voidpf opaque, voidpf stream);
  static long ZCALLBACK seek_function(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int ZCALLBACK close_function(voidpf opaque, voidpf stream);
  static int ZCALLBACK error_function(voidpf opaque, voidpf stream);

  OpenedFile file_;
  uint64_t position_ = 0;      // minizip's position
  uint64_t file_pointer_ = 0;  // the handle's own
  bool failed_ = false;
  uint8_t* memory_ = nullptr;  // kPageCount pages of kPageSize bytes
  Page pages_[kPageCount];
  uint32_t use_clock_ = 0;
};
