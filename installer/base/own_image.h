// The installer's own executable file, opened read-only through its wide path and read
// through bounded views (see package/byte_views.h): the package in its overlay may be
// far larger than the address space has room for in one piece. Passes over it read
// pieces into a buffer rather than map them: that spares a page fault per page.
#pragma once

#include <windows.h>

#include "package/byte_views.h"
#include "system/file_calls.h"
#include "win/scoped_handle.h"

class OwnImage : public ByteViews {
 public:
  OwnImage() = default;
  OwnImage(const OwnImage&) = delete;
  OwnImage& operator=(const OwnImage&) = delete;

  // Opens the running executable's file; false when it cannot be opened or mapped.
  bool open();

  int64_t size() const override { return size_; }
  const uint8_t* map(int64_t offset, int32_t count, void** token) override;
  void unmap(void* token) override;
  bool copies() const override { return true; }
  bool copy(int64_t offset, int32_t count, uint8_t* out) override;

 private:
  OpenedFile file_;
  ScopedHandle mapping_;
  int64_t size_ = 0;
  DWORD granularity_ = 65536;
};
