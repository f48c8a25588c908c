#include "installer/window/gdiplus_decoder.h"

#include <objbase.h>
#include <string.h>

#include "installer/base/system_dll.h"
#include "picture/picture_format.h"
#include "win/scoped_handle.h"
#include "text/text.h"

namespace {

// The flat interface of gdiplus.dll, as far as it is used here.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
using GpStatus = int;
const GpStatus kOk = 0;
using StartupFunction = GpStatus(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, void*);
using ShutdownFunction = void(WINAPI*)(ULONG_PTR);
using CreateBitmapFromStreamFunction = GpStatus(WINAPI*)(IStream*, void**);
using GetImageSideFunction = GpStatus(WINAPI*)(void*, UINT*);
using CreateHbitmapFunction = GpStatus(WINAPI*)(void*, HBITMAP*, DWORD);
using DisposeImageFunction = GpStatus(WINAPI*)(void*);

struct Gdiplus {
  StartupFunction startup;
  ShutdownFunction shutdown;
  CreateBitmapFromStreamFunction create_bitmap_from_stream;
  GetImageSideFunction get_image_width;
  GetImageSideFunction get_image_height;
  CreateHbitmapFunction create_hbitmap;
  DisposeImageFunction dispose_image;
};

template <typename Function>
bool look_up(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *function != nullptr;
}

bool look_up_all(HMODULE module, Gdiplus* g) {
  return look_up(module, "GdiplusStartup", &g->startup) && look_up(module, "GdiplusShutdown", &g->shutdown) &&
         look_up(module, "GdipCreateBitmapFromStream", &g->create_bitmap_from_stream) &&
         look_up(module, "GdipGetImageWidth", &g->get_image_width) &&
         look_up(module, "GdipGetImageHeight", &g->get_image_height) &&
         look_up(module, "GdipCreateHBITMAPFromBitmap", &g->create_hbitmap) &&
         look_up(module, "GdipDisposeImage", &g->dispose_image);
}

// A stream over a copy of the bytes (GDI+ reads pictures from streams only). The
// stream owns the memory once it is made.
IStream* stream_of(const uint8_t* data, int32_t size) {
  ScopedGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size)));
  if (!memory.valid()) return nullptr;
  void* bytes = GlobalLock(memory.get());
  if (!bytes) return nullptr;
  memcpy(bytes, data, static_cast<size_t>(size));
  GlobalUnlock(memory.get());
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, &stream))) return nullptr;
  memory.release();
  return stream;
}

// A GDI+ bitmap, disposed of when its owner goes away.
class GdiplusImage {
 public:
  GdiplusImage(const Gdiplus& g, void* image) : g_(g), image_(image) {}
  ~GdiplusImage() {
    if (image_) g_.dispose_image(image_);
  }
  GdiplusImage(const GdiplusImage&) = delete;
  GdiplusImage& operator=(const GdiplusImage&) = delete;
  void* get() const { return image_; }

 private:
  const Gdiplus& g_;
  void* image_;
};

ScopedBitmap decode(const Gdiplus& g, const uint8_t* data, int32_t size, COLORREF background) {
  ScopedComPtr<IStream> stream(stream_of(data, size));
  if (!stream.get()) return ScopedBitmap();
  void* created = nullptr;
  if (g.create_bitmap_from_stream(stream.get(), &created) != kOk || !created) return ScopedBitmap();
  GdiplusImage bitmap(g, created);
  HBITMAP result = nullptr;
  UINT width = 0, height = 0;
  // The decoder's own idea of the size counts too: a GIF frame may be larger than the
  // screen its header declares.
  if (g.get_image_width(bitmap.get(), &width) == kOk && g.get_image_height(bitmap.get(), &height) == kOk &&
      picture_size_acceptable(width, height)) {
    DWORD argb = 0xFF000000u | (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    if (g.create_hbitmap(bitmap.get(), &result, argb) != kOk) result = nullptr;
  }
  return ScopedBitmap(result);
}

}  // namespace

ScopedBitmap decode_with_gdiplus(const uint8_t* data, int32_t size, COLORREF background) {
  // GDI+ is not on the loader's known list, and it loads the imaging codecs DLL by name
  // when it decodes: both come from the system folder by full path, the codecs first
  // (Windows XP has none, and keeps GDI+ side by side: load_gdiplus).
  ScopedModule codecs(load_system_dll(L"windowscodecs.dll"));
  ScopedModule module(load_gdiplus());
  Gdiplus g;
  if (!module.valid() || !look_up_all(module.get(), &g)) return ScopedBitmap();
  GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
  ULONG_PTR token = 0;
  if (g.startup(&token, &input, nullptr) != kOk) return ScopedBitmap();
  ScopedGdiplusSession session(token, g.shutdown);
  return decode(g, data, size, background);
}
