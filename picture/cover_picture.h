// What the installer makes of the cover's bytes, up to the point where a decoder of the
// system takes over: the format, and either the way to a picture or the reason there is
// none. The installer draws what this allows and nothing else; mkinstaller refuses a
// cover for the same reasons, so that a publisher never ships a cover that the window
// silently leaves plain.
#pragma once

#include <stdint.h>

#include "picture/icon_file.h"
#include "picture/pcx_decoder.h"
#include "picture/picture_format.h"

enum class CoverProblem {
  kNone,               // the picture can be drawn
  kUnknownFormat,      // the first bytes name no format (empty bytes too)
  kNoDeclaredSize,     // BMP, JPEG, PNG or GIF whose header is cut short or declares no size
  kSizeBeyondLimits,   // a declared size of 0 or beyond the picture limits
  kNoUsableIconImage,  // icon or cursor file without an image that choose_icon_image takes
  kPcxNotDecodable,    // a PCX file that decode_pcx refuses
};

struct CoverPicture {
  PictureFormat format = PictureFormat::kUnknown;
  CoverProblem problem = CoverProblem::kUnknownFormat;
  // BMP, JPEG, PNG, GIF: the size the header declares; 0 where it declares none.
  int32_t width = 0;
  int32_t height = 0;
  IconImage icon_image;  // icon and cursor files: the largest usable image
  PcxImage pcx;          // PCX files: the decoded pixels
};

// BMP, JPEG, PNG and GIF go to the system's decoder once their declared size is within
// the limits; icon and cursor files show their largest usable image; PCX files are
// decoded here. The result holds no pointer into `data`: the icon image is an offset
// into it, the PCX pixels are a copy.
CoverPicture read_cover_picture(const uint8_t* data, int32_t size);
