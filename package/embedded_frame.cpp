#include "package/embedded_frame.h"

#include <string.h>

namespace {

bool read_u16(const uint8_t* file, size_t size, uint64_t offset, uint32_t* value) {
  if (offset + 2 > size) return false;
  *value = static_cast<uint32_t>(file[offset]) | static_cast<uint32_t>(file[offset + 1]) << 8;
  return true;
}

bool read_u32(const uint8_t* file, size_t size, uint64_t offset, uint32_t* value) {
  if (offset + 4 > size) return false;
  *value = static_cast<uint32_t>(file[offset]) | static_cast<uint32_t>(file[offset + 1]) << 8 |
           static_cast<uint32_t>(file[offset + 2]) << 16 | static_cast<uint32_t>(file[offset + 3]) << 24;
  return true;
}

}  // namespace

int64_t pe_image_end(const uint8_t* file, size_t size) { return pe_image_end(file, size, size); }

int64_t pe_image_end(const uint8_t* file, size_t size, uint64_t file_size) {
  if (!file || size < 64 || file[0] != 'M' || file[1] != 'Z') return -1;
  uint32_t pe = 0, sections = 0, optional_size = 0, headers_size = 0;
  if (!read_u32(file, size, 0x3C, &pe)) return -1;
  if (static_cast<uint64_t>(pe) + 24 > size || memcmp(file + pe, "PE\0\0", 4) != 0) return -1;
  if (!read_u16(file, size, pe + 6ull, &sections) || !read_u16(file, size, pe + 20ull, &optional_size))
    return -1;
  // SizeOfHeaders sits at the same offset in the 32- and 64-bit optional headers.
  if (optional_size >= 64 && !read_u32(file, size, pe + 24ull + 60, &headers_size)) return -1;
  uint64_t end = headers_size;
  const uint64_t table = pe + 24ull + optional_size;
  for (uint32_t i = 0; i < sections; ++i) {
    uint32_t raw_size = 0, raw_offset = 0;
    if (!read_u32(file, size, table + 40ull * i + 16, &raw_size) ||
        !read_u32(file, size, table + 40ull * i + 20, &raw_offset))
      return -1;
    if (raw_size > 0 && raw_offset + static_cast<uint64_t>(raw_size) > end) end = raw_offset + static_cast<uint64_t>(raw_size);
  }
  // The headers, section table included, belong to the image: a table beyond its end
  // would be overwritten by the frame that follows the image.
  if (table + 40ull * sections > end) return -1;
  return end <= file_size ? static_cast<int64_t>(end) : -1;
}

EmbeddedPlace locate_embedded_package(ByteViews& file) {
  // The headers and the section table of any image we build lie in its first page; a
  // few more are read for images whose tables sit further in.
  uint8_t headers[16384];
  const int64_t headers_size = file.size() < static_cast<int64_t>(sizeof headers) ? file.size() : sizeof headers;
  if (!copy_from_views(file, 0, headers_size, headers, kDefaultViewSize)) return EmbeddedPlace();
  const int64_t frame = pe_image_end(headers, static_cast<size_t>(headers_size), static_cast<uint64_t>(file.size()));
  uint8_t header[kFrameHeaderSize];
  if (frame < 0 || frame + kFrameHeaderSize > file.size() ||
      !copy_from_views(file, frame, kFrameHeaderSize, header, kDefaultViewSize))
    return EmbeddedPlace();
  if (memcmp(header, kFrameMagic, sizeof kFrameMagic) != 0) return EmbeddedPlace();
  uint32_t length = 0;
  read_u32(header, sizeof header, 8, &length);
  const int64_t available = file.size() - frame - kFrameHeaderSize;
  if (length > available) return EmbeddedPlace();
  return EmbeddedPlace{true, frame + kFrameHeaderSize, length};
}

ByteString find_embedded_package(const uint8_t* file, size_t size) {
  MemoryViews views(file, static_cast<int64_t>(size));
  const EmbeddedPlace place = file ? locate_embedded_package(views) : EmbeddedPlace();
  if (!place.found || place.size > INT32_MAX) return ByteString();
  return ByteString::view_of(file + place.offset, static_cast<int32_t>(place.size));
}

void write_frame_header(uint32_t package_size, uint8_t header[kFrameHeaderSize]) {
  memcpy(header, kFrameMagic, sizeof kFrameMagic);
  const uint32_t n = package_size;
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(n >> (8 * i));
}
