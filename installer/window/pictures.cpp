/*
 * Turns the package's picture bytes into what the window shows: cover bitmaps and window icons.
 * make_cover_bitmap has read_cover_picture check and classify the bytes first, then draws icons
 * and cursors itself, copies PCX pixels into a DIB section, and hands BMP, JPEG, PNG and GIF to
 * GDI+. make_icon picks one image of an icon file for a side length and builds the icon from those
 * bytes where they lie.
 */
#include "installer/window/pictures.h"

#include <string.h>

#include "installer/window/gdiplus_decoder.h"
#include "picture/cover_picture.h"
#include "win/scoped_handle.h"

namespace {

// The version of the icon resource format that CreateIconFromResourceEx expects.
const DWORD kIconFormatVersion = 0x00030000;

// The image's bytes start at image.offset within the whole file; make_icon passes its side as
// width and height, bitmap_of_icon_image the image's own size.
ScopedIcon icon_from_image(const uint8_t* file, const IconImage& image, int width, int height) {
  // The function takes a non-const pointer but only reads the image.
  return ScopedIcon(CreateIconFromResourceEx(const_cast<BYTE*>(file + image.offset), static_cast<DWORD>(image.size),
                                             TRUE, kIconFormatVersion, width, height, LR_DEFAULTCOLOR));
}

// A 32-bit top-down DIB section holding the given blue-green-red-x pixels.
ScopedBitmap bitmap_of_pixels(const PcxImage& image) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  // A negative height makes the section top-down, so the first pixel row is the top one: a 94 by
  // 300 image gives -300.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // When the section cannot be made, the bitmap returned is invalid.
  if (bitmap.valid() && bits) memcpy(bits, image.pixels.data(), static_cast<size_t>(image.pixels.size()));
  return bitmap;
}

// An image of an icon or cursor file, drawn at its own size over `background`.
ScopedBitmap bitmap_of_icon_image(const uint8_t* file, const IconImage& image, COLORREF background) {
  ScopedIcon icon = icon_from_image(file, image, image.width, image.height);
  if (!icon.valid()) return ScopedBitmap();
  ScopedBitmap bitmap;
  ScopedMemoryDC canvas;
  {
    // The bitmap is made compatible with the screen, not the memory DC, whose default bitmap is
    // monochrome; the screen DC is released once both exist.
    ScopedScreenDC screen;
    canvas.reset(CreateCompatibleDC(screen.get()));
    bitmap.reset(CreateCompatibleBitmap(screen.get(), image.width, image.height));
  }
  if (canvas.valid() && bitmap.valid()) {
    ScopedSelection selected(canvas.get(), bitmap.get());
    RECT all = {0, 0, image.width, image.height};
    ScopedBrush brush(CreateSolidBrush(background));
    // The background goes down first so that the icon's transparent parts show that colour.
    FillRect(canvas.get(), &all, brush.get());
    DrawIconEx(canvas.get(), 0, 0, icon.get(), image.width, image.height, 0, nullptr, DI_NORMAL);
  }
  return bitmap;
}

}  // namespace

ScopedBitmap make_cover_bitmap(const ByteString& cover, COLORREF background) {
  const CoverPicture picture = read_cover_picture(cover.data(), cover.size());
  // Any problem read_cover_picture finds means no cover: an invalid bitmap.
  if (picture.problem != CoverProblem::kNone) return ScopedBitmap();
  switch (picture.format) {
    case PictureFormat::kIcon:
    case PictureFormat::kCursor:
      return bitmap_of_icon_image(cover.data(), picture.icon_image, background);
    case PictureFormat::kPcx:
      return bitmap_of_pixels(picture.pcx);
    default:
      // BMP, JPEG, PNG or GIF whose declared size is within the limits.
      return decode_with_gdiplus(cover.data(), cover.size(), background);
  }
}

ScopedIcon make_icon(const ByteString& icon_file, int side) {
  IconImage image;
  // No image for this side gives an invalid icon; set_window_icon falls back to the executable's
  // own icon only when both sizes fail.
  if (!choose_icon_image(icon_file.data(), icon_file.size(), side, &image)) return ScopedIcon();
  return icon_from_image(icon_file.data(), image, side, side);
}

const char* cover_format_name(const ByteString& cover) {
  // The short name goes into the test probe's cover record; kUnknown gives "none".
  switch (recognise_picture(cover.data(), cover.size())) {
    case PictureFormat::kBmp: return "bmp";
    case PictureFormat::kJpeg: return "jpeg";
    case PictureFormat::kPng: return "png";
    case PictureFormat::kGif: return "gif";
    case PictureFormat::kIcon: return "icon";
    case PictureFormat::kCursor: return "cursor";
    case PictureFormat::kPcx: return "pcx";
    case PictureFormat::kUnknown: break;
  }
  return "none";
}
