#include "archive/archive_file.h"

#include <stdlib.h>
#include <string.h>

#include "text/memory.h"

ArchiveFile::ArchiveFile() {
  for (Page& page : pages_) page = Page{0, 0, 0, false};
}

ArchiveFile::~ArchiveFile() { free(memory_); }

zlib_filefunc64_def ArchiveFile::file_functions() {
  zlib_filefunc64_def functions;
  functions.zopen64_file = open_function;
  functions.zread_file = read_function;
  functions.zwrite_file = write_function;
  functions.ztell64_file = tell_function;
  functions.zseek64_file = seek_function;
  functions.zclose_file = close_function;
  functions.zerror_file = error_function;
  functions.opaque = this;
  return functions;
}

bool ArchiveFile::open(const char* path) {
  // minizip passes on the GBK name it was given; the file is opened by its UTF-16 form.
  file_ = open_file(Text(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file_.valid()) return false;
  if (!memory_) memory_ = static_cast<uint8_t*>(checked_malloc(kPageSize * kPageCount));
  for (Page& page : pages_) page.loaded = false;
  position_ = 0;
  file_pointer_ = 0;
  failed_ = false;
  return true;
}

// A read at the file pointer, moved first only when it stands elsewhere: entry data is
// read front to back, so most reads need no move. (A read positioned through OVERLAPPED
// would need no move either, but Wine then reports its completion to its server, one
// round trip per read.) Reading at or past the end is not an error: minizip sees the
// short count.
uint32_t ArchiveFile::read_at(uint64_t offset, void* buffer, uint32_t size) {
  if (offset != file_pointer_) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!file_calls.set_file_pointer(file_.get(), to, nullptr, FILE_BEGIN)) {
      failed_ = true;
      return 0;
    }
    file_pointer_ = offset;
  }
  DWORD got = 0;
  if (!file_calls.read_file(file_.get(), buffer, size, &got, nullptr)) {
    failed_ = true;
    file_pointer_ = ~static_cast<uint64_t>(0);  // unknown: the next read moves it
    return 0;
  }
  file_pointer_ += got;
  return got;
}

uint32_t ArchiveFile::read_cached_at(uint64_t offset, void* buffer, uint32_t size) {
  const uint64_t saved = position_;
  position_ = offset;
  const uint32_t got = read(buffer, size);
  position_ = saved;
  return got;
}

const ArchiveFile::Page* ArchiveFile::page_for(uint64_t offset) {
  const uint64_t page_offset = offset & ~static_cast<uint64_t>(kPageSize - 1);
  Page* oldest = &pages_[0];
  for (Page& page : pages_) {
    if (page.loaded && page.offset == page_offset) {
      page.last_use = ++use_clock_;
      return &page;
    }
    if (!page.loaded || (oldest->loaded && page.last_use < oldest->last_use)) oldest = &page;
  }
  uint8_t* bytes = memory_ + (oldest - pages_) * kPageSize;
  oldest->offset = page_offset;
  oldest->length = read_at(page_offset, bytes, kPageSize);
  oldest->last_use = ++use_clock_;
  oldest->loaded = true;
  return oldest;
}

uint32_t ArchiveFile::read(void* buffer, uint32_t size) {
  if (!file_.valid()) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // Entry data comes in reads of a page or more: straight from the file.
  if (size >= kPageSize) {
    done = read_at(position_, out, size);
    position_ += done;
    return done;
  }
  while (done < size) {
    const Page* page = page_for(position_);
    const uint32_t within = static_cast<uint32_t>(position_ - page->offset);
    if (within >= page->length) break;  // end of the file
    uint32_t take = page->length - within;
    if (take > size - done) take = size - done;
    memcpy(out + done, memory_ + (page - pages_) * kPageSize + within, take);
    done += take;
    position_ += take;
  }
  return done;
}

bool ArchiveFile::seek(uint64_t offset, int origin) {
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      position_ = offset;
      return true;
    case ZLIB_FILEFUNC_SEEK_CUR:
      position_ += offset;
      return true;
    case ZLIB_FILEFUNC_SEEK_END: {
      LARGE_INTEGER size;
      if (!file_calls.get_file_size(file_.get(), &size)) return false;
      position_ = static_cast<uint64_t>(size.QuadPart) + offset;
      return true;
    }
  }
  return false;
}

voidpf ZCALLBACK ArchiveFile::open_function(voidpf opaque, const void* filename, int mode) {
  ArchiveFile* self = static_cast<ArchiveFile*>(opaque);
  // Only reading is offered: the archive itself is never changed.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return filename && self->open(static_cast<const char*>(filename)) ? self : nullptr;
}

uLong ZCALLBACK ArchiveFile::read_function(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<ArchiveFile*>(stream)->read(buf, static_cast<uint32_t>(size));
}

uLong ZCALLBACK ArchiveFile::write_function(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK ArchiveFile::tell_function(voidpf, voidpf stream) {
  return static_cast<ArchiveFile*>(stream)->position_;
}

long ZCALLBACK ArchiveFile::seek_function(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return static_cast<ArchiveFile*>(stream)->seek(offset, origin) ? 0 : -1;
}

int ZCALLBACK ArchiveFile::close_function(voidpf, voidpf stream) {
  static_cast<ArchiveFile*>(stream)->file_.reset();
  return 0;
}

int ZCALLBACK ArchiveFile::error_function(voidpf, voidpf stream) {
  return static_cast<ArchiveFile*>(stream)->failed_ ? 1 : 0;
}
