// A decoder for PCX pictures, which no decoder of the platform reads: 8-bit pictures with
// a 256-colour palette and 24-bit pictures (three 8-bit planes), run-length encoded.
// Portable: the installer draws what it decodes, and mkinstaller refuses what it cannot.
#pragma once

#include <stdint.h>

#include "text/byte_string.h"

struct PcxImage {
  int32_t width = 0;
  int32_t height = 0;
  ByteString pixels;  // width * height pixels, 4 bytes each (blue, green, red, 255), rows top-down
};

// False for anything else, for a header that contradicts itself, for data that ends
// before the last row, and for a declared size beyond the picture limits; the pixel
// buffer is allocated only after the header has been found plausible for the data.
bool decode_pcx(const uint8_t* data, int32_t size, PcxImage* image);
