/*
 * Reads a whole file in one call. A file larger than the limit is refused before any allocation,
 * and so is a read that returns fewer bytes than the reported size.
 */
#include "system/small_file.h"

#include <windows.h>

#include "system/file_calls.h"

ByteString read_small_file(const WidePath& path, int32_t limit) {
  const OpenedFile file = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  LARGE_INTEGER size;
  if (!file.valid() || !file_calls.get_file_size(file.get(), &size) || size.QuadPart > limit)
    return ByteString();
  // The limit check above keeps this size within int32_t range.
  ByteString bytes = ByteString::with_size(static_cast<int32_t>(size.QuadPart));
  DWORD read = 0;
  if (!file_calls.read_file(file.get(), bytes.writable_data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
      read != size.QuadPart)
    return ByteString();
  return bytes;
}
