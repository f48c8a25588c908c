#include "installer/base/own_image.h"

#include "win/wide_path.h"

bool OwnImage::open() {
  const WidePath path = own_module_path();
  if (path.empty()) return false;
  // Shared for reading and deleting, as the loader itself has it open.
  file_ = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file_.valid()) return false;
  LARGE_INTEGER size;
  if (!file_calls.get_file_size(file_.get(), &size) || size.QuadPart <= 0) return false;
  size_ = size.QuadPart;
  mapping_.reset(file_calls.create_file_mapping(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping_.valid()) return false;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // 64 KiB on every Windows; anything that is not a power of two is not believed.
  if (info.dwAllocationGranularity != 0 && (info.dwAllocationGranularity & (info.dwAllocationGranularity - 1)) == 0)
    granularity_ = info.dwAllocationGranularity;
  return true;
}

const uint8_t* OwnImage::map(int64_t offset, int32_t count, void** token) {
  *token = nullptr;
  if (!mapping_.valid() || offset < 0 || count <= 0 || offset > size_ || count > size_ - offset) return nullptr;
  // A view begins on the allocation granularity (a power of two: the start is masked,
  // which spares the image a 64-bit division routine); the bytes before `offset` come along.
  const int64_t start = offset & ~static_cast<int64_t>(granularity_ - 1);
  const SIZE_T length = static_cast<SIZE_T>(offset - start + count);
  void* view = file_calls.map_view(mapping_.get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                   static_cast<DWORD>(start & 0xFFFFFFFF), length);
  if (!view) return nullptr;
  *token = view;
  return static_cast<const uint8_t*>(view) + (offset - start);
}

void OwnImage::unmap(void* token) { UnmapViewOfFile(token); }

bool OwnImage::copy(int64_t offset, int32_t count, uint8_t* out) {
  if (!file_.valid() || offset < 0 || count <= 0 || offset > size_ || count > size_ - offset) return false;
  for (int32_t done = 0; done < count;) {
    // The place goes with each read, never through the handle's file pointer: the digest
    // and the section search read the file from two threads at once.
    const int64_t at = offset + done;
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!file_calls.read_file(file_.get(), out + done, static_cast<DWORD>(count - done), &got, &place) || got == 0)
      return false;
    done += static_cast<int32_t>(got);
  }
  return true;
}
