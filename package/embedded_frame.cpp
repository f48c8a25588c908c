#include "package/embedded_frame.h"

#include <string.h>

#include "package/pe_headers.h"
#include "text/byte_reader.h"

int64_t pe_image_end(const uint8_t* file, size_t size) { return pe_image_end(file, size, size); }

int64_t pe_image_end(const uint8_t* file, size_t size, uint64_t file_size) {
  const PeHeaders headers(file, size);
  if (!headers.valid()) return -1;
  uint32_t headers_size = 0;
  // SizeOfHeaders sits at the same offset in the 32- and 64-bit optional headers; an
  // optional header too short to hold it leaves the image to its sections.
  if (headers.optional_header_size() >= kPeSizeOfHeaders + 4 && !headers.optional_field(kPeSizeOfHeaders, &headers_size))
    return -1;
  uint64_t end = headers_size;
  for (uint32_t i = 0; i < headers.section_count(); ++i) {
    PeSection section;
    if (!headers.section(i, &section)) return -1;
    const uint64_t section_end = section.raw_offset + static_cast<uint64_t>(section.raw_size);
    if (section.raw_size > 0 && section_end > end) end = section_end;
  }
  // The headers, section table included, belong to the image: a table beyond its end
  // would be overwritten by the frame that follows the image.
  if (headers.section_header(headers.section_count()) > end) return -1;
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
  length = ByteReader(header, sizeof header).le32(8);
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
