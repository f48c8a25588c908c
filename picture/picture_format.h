// Recognising a picture by its first bytes, and the size its header declares. Portable:
// the installer and mkinstaller both run it, and the native tests under the sanitizers.
#pragma once

#include <stdint.h>

enum class PictureFormat { kUnknown, kBmp, kJpeg, kPng, kGif, kIcon, kCursor, kPcx };

PictureFormat recognise_picture(const uint8_t* data, int32_t size);

// The largest picture the installer decodes, in pixels (16 MB as 32-bit pixels). A cover
// is about 94 x 300; anything far larger is a damaged or hostile header, and refusing it
// before decoding keeps a lying header from making the decoder allocate gigabytes.
const int32_t kMaxPicturePixels = 4 * 1024 * 1024;
const int32_t kMaxPictureSide = 16384;

// True when width and height are both at least 1, each at most kMaxPictureSide, and
// together at most kMaxPicturePixels.
bool picture_size_acceptable(int64_t width, int64_t height);

// The width and height that the header of a BMP, JPEG, PNG or GIF file declares; false
// when the header is cut short or declares no size.
bool declared_picture_size(PictureFormat format, const uint8_t* data, int32_t size, int32_t* width,
                           int32_t* height);
