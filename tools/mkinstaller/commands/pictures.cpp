/*
 * Judges a publisher's icon or cover bytes with the installer's own picture code
 * (recognise_picture, choose_icon_image, read_cover_picture) and turns each failure into a
 * sentence, returning an empty string when the picture passes. Every entry point first rejects
 * files over INT32_MAX bytes, so the casts to int32_t that follow cannot wrap. icon_file_problem
 * adds its own checks after the installer's: no cursor files, and every directory entry lying
 * inside the file. cover_problem maps each CoverProblem to a message and uses picture_kind to name
 * the header.
 */
#include "tools/mkinstaller/commands/pictures.h"

#include <cstdint>

#include "picture/cover_picture.h"
#include "text/byte_reader.h"

namespace {

// What choose_icon_image takes, for the publisher who has to make another icon.
const char kUsableIconImages[] =
    "it takes PNG images and uncompressed bitmaps of 1, 4, 8, 16, 24 or 32 bits per pixel, "
    "1 to 256 pixels a side, whose bytes lie inside the file";

// Each helper builds a ByteReader over the whole vector and reads a little-endian value at the
// given byte offset.
uint32_t u16_at(const std::vector<uint8_t>& b, size_t offset) { return ByteReader(b.data(), b.size()).le16(offset); }
uint32_t u32_at(const std::vector<uint8_t>& b, size_t offset) { return ByteReader(b.data(), b.size()).le32(offset); }

// The installer reads pictures with 32-bit sizes; no real icon or cover comes near.
bool too_large(const std::vector<uint8_t>& b) { return b.size() > static_cast<size_t>(INT32_MAX); }

// Oversized input is reported as kUnknown without calling the recogniser, so the size cast never
// sees a value past INT32_MAX.
PictureFormat format_of(const std::vector<uint8_t>& b) {
  return too_large(b) ? PictureFormat::kUnknown : recognise_picture(b.data(), static_cast<int32_t>(b.size()));
}

std::string no_usable_icon_image(const std::vector<uint8_t>& b) {
  // The first four bytes named an icon or cursor file; its directory header has six.
  if (b.size() < 6) return "the icon file is cut short in its directory";
  // The image count is the 16-bit field at offset 4 of the directory header. With 3 images the
  // message reads "none of its 3 images is one the installer can show: ...".
  uint32_t count = u16_at(b, 4);
  if (count == 0) return "the icon file holds no image";
  return (count == 1 ? std::string("its one image is not") : "none of its " + std::to_string(count) + " images is") +
         " one the installer can show: " + kUsableIconImages;
}

}  // namespace

// The order matters: a cursor with no usable image gets the image reason, and the cursor reason
// only follows once choose_icon_image has accepted it.
std::string icon_file_problem(const std::vector<uint8_t>& b) {
  if (too_large(b)) return "it is far too large for an icon file";
  const PictureFormat format = format_of(b);
  if (format != PictureFormat::kIcon && format != PictureFormat::kCursor) return "it is not an icon file (.ico)";
  IconImage image;
  if (!choose_icon_image(b.data(), static_cast<int32_t>(b.size()), 0, &image)) return no_usable_icon_image(b);

  // The installer's window could show it; the installer file's own icon is made from
  // every image of the directory, as the file manager expects of an icon group.
  if (format == PictureFormat::kCursor) return "it is a cursor file (.cur), which cannot be the installer file's icon";
  uint32_t count = u16_at(b, 4);
  // Each directory entry is 16 bytes after the 6-byte header, so 3 images need 54 bytes; 16ull
  // keeps the product in 64 bits.
  if (b.size() < 6 + 16ull * count) return "the icon file is cut short in its directory";
  for (uint32_t i = 0; i < count; ++i) {
    // Bytes 8 and 12 of entry i hold its size and offset, so entry 1 is read at 30 and 34;
    // uint64_t keeps offset + size from wrapping.
    uint64_t size = u32_at(b, 6 + 16 * i + 8), offset = u32_at(b, 6 + 16 * i + 12);
    if (size == 0 || offset + size > b.size()) return "image " + std::to_string(i + 1) + " of the icon file lies outside it";
  }
  return {};
}

std::string cover_problem(const std::vector<uint8_t>& b) {
  if (too_large(b)) return "it is far too large for a cover picture";
  // kind is empty for an unrecognised format, but it only appears in the header messages.
  const CoverPicture cover = read_cover_picture(b.data(), static_cast<int32_t>(b.size()));
  const std::string kind = picture_kind(b);
  switch (cover.problem) {
    case CoverProblem::kNone:
      return {};
    case CoverProblem::kUnknownFormat:
      return "it is not a picture the installer recognises by its first bytes (BMP, JPEG, PNG, GIF 87a or 89a, "
             "ICO, CUR, or run-length encoded PCX of version 0, 2, 3, 4 or 5)";
    case CoverProblem::kNoDeclaredSize:
      return "its " + kind + " header is cut short or declares no picture size";
    case CoverProblem::kSizeBeyondLimits:
      return "its " + kind + " header declares " + std::to_string(cover.width) + " x " + std::to_string(cover.height) +
             " pixels; the installer shows 1 to " + std::to_string(kMaxPictureSide) + " pixels a side and at most " +
             std::to_string(kMaxPicturePixels) + " pixels in all";
    case CoverProblem::kNoUsableIconImage:
      return no_usable_icon_image(b);
    case CoverProblem::kPcxNotDecodable:
      return "the installer cannot decode this PCX file: it reads 8-bit pictures with a 256-colour palette and "
             "24-bit pictures in three planes, within the size limits and with data for every row";
  }
  // Reached only for a problem value that none of the cases above names.
  return "the installer cannot show it";
}

std::string picture_kind(const std::vector<uint8_t>& b) {
  switch (format_of(b)) {
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kIcon: return "ICO";
    case PictureFormat::kCursor: return "CUR";
    case PictureFormat::kPcx: return "PCX";
    case PictureFormat::kUnknown: break;
  }
  // Empty for kUnknown, which includes every file over INT32_MAX bytes.
  return {};
}
