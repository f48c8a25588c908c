// Choosing an image from the bytes of an icon (.ico) or cursor (.cur) file. Portable: the
// installer's window turns the chosen image into an icon with CreateIconFromResourceEx,
// and mkinstaller refuses an icon in which there is none to choose.
#pragma once

#include <stdint.h>

// One image of the file: where its bytes are, and its size in pixels.
struct IconImage {
  int32_t offset = 0;
  int32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bit_count = 0;  // 0 for a PNG-compressed image
};

// The usable image whose width is nearest to `wanted` pixels, preferring more colours
// among equally near ones; `wanted` 0 asks for the largest. Only images whose bytes lie
// inside the file and whose header is consistent with them count: a directory or header
// that lies about sizes yields false rather than an image the system would read beyond.
bool choose_icon_image(const uint8_t* data, int32_t size, int32_t wanted, IconImage* chosen);
