// How an install package travels inside an installer: the stub's PE image, then a frame
// of our own (8-byte magic, 32-bit little-endian length, the package bytes) in the
// overlay right behind the image's last section. The reader finds the frame through the
// PE section table, never from the end of the file, so a certificate table appended by
// Authenticode signing leaves it where it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/byte_views.h"
#include "text/byte_string.h"

inline constexpr uint8_t kFrameMagic[8] = {0x89, 'S', 'F', 'X', '\r', '\n', 0x1A, '\n'};
inline constexpr int32_t kFrameHeaderSize = 12;

// Offset of the first byte after the PE image's headers and sections, or -1 when `file`
// is not a well-formed PE file (one whose section table lies outside the image is not).
int64_t pe_image_end(const uint8_t* file, size_t size);
// The same from the first `headers_size` bytes of a file of `file_size` bytes: -1 also
// when the headers or the section table lie beyond them.
int64_t pe_image_end(const uint8_t* headers, size_t headers_size, uint64_t file_size);

// Where the framed package lies in a file: up to the frame's unsigned 32-bit length.
struct EmbeddedPlace {
  bool found = false;
  int64_t offset = 0;
  int64_t size = 0;
};

// The package framed at the image end of the file seen through `file`; not found when
// the frame is missing, damaged or cut short. Reads only the headers and the frame.
EmbeddedPlace locate_embedded_package(ByteViews& file);

// The package framed at the image end of `file`, as a view into `file`; empty when
// the frame is missing, damaged or cut short, or too large for a ByteString.
ByteString find_embedded_package(const uint8_t* file, size_t size);

// The frame header for a package of `package_size` bytes.
void write_frame_header(uint32_t package_size, uint8_t header[kFrameHeaderSize]);
