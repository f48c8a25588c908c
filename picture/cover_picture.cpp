#include "picture/cover_picture.h"

CoverPicture read_cover_picture(const uint8_t* data, int32_t size) {
  CoverPicture cover;
  cover.format = recognise_picture(data, size);
  switch (cover.format) {
    case PictureFormat::kBmp:
    case PictureFormat::kJpeg:
    case PictureFormat::kPng:
    case PictureFormat::kGif:
      // The header is read first: a picture that claims a huge size is refused before
      // any decoder allocates for it.
      if (!declared_picture_size(cover.format, data, size, &cover.width, &cover.height)) {
        cover.problem = CoverProblem::kNoDeclaredSize;
      } else if (!picture_size_acceptable(cover.width, cover.height)) {
        cover.problem = CoverProblem::kSizeBeyondLimits;
      } else {
        cover.problem = CoverProblem::kNone;
      }
      break;
    case PictureFormat::kIcon:
    case PictureFormat::kCursor:
      // Cursor images are shown as icons: only the picture matters here, not the hot spot.
      cover.problem =
          choose_icon_image(data, size, 0, &cover.icon_image) ? CoverProblem::kNone : CoverProblem::kNoUsableIconImage;
      break;
    case PictureFormat::kPcx:
      cover.problem = decode_pcx(data, size, &cover.pcx) ? CoverProblem::kNone : CoverProblem::kPcxNotDecodable;
      break;
    case PictureFormat::kUnknown:
      cover.problem = CoverProblem::kUnknownFormat;
      break;
  }
  return cover;
}
