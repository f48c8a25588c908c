#include "system/small_file.h"

#include <windows.h>

#include "win/scoped_handle.h"

ByteString read_small_file(const WidePath& path, int32_t limit) {
  ScopedFile file(CreateFileW(long_path_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.get(), &size) || size.QuadPart > limit)
    return ByteString();
  ByteString bytes = ByteString::with_size(static_cast<int32_t>(size.QuadPart));
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.writable_data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
      read != size.QuadPart)
    return ByteString();
  return bytes;
}
