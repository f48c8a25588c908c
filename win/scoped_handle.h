// The bottom layer of the Win32 code (archive/, system/, installer/ build on it): an
// owner for every kind of Windows resource the installer holds, so that each is released
// on every path by construction, never by hand. Move-only; the null or invalid value
// means "owns nothing".
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

template <typename Traits>
class ScopedResource {
 public:
  using Value = typename Traits::Value;
  ScopedResource() = default;
  explicit ScopedResource(Value v) : value_(v) {}
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~ScopedResource() { reset(); }

  Value get() const { return value_; }
  bool valid() const { return value_ != Traits::invalid(); }
  Value release() {
    Value v = value_;
    value_ = Traits::invalid();
    return v;
  }
  void reset(Value v = Traits::invalid()) {
    if (valid()) Traits::close(value_);
    value_ = v;
  }

 private:
  Value value_ = Traits::invalid();
};

struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { CloseHandle(v); }
};
struct KernelHandleTraits {  // most other kernel objects: NULL on failure
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value v) { CloseHandle(v); }
};
struct MappedViewTraits {
  using Value = const void*;
  static Value invalid() { return nullptr; }
  static void close(Value v) { UnmapViewOfFile(v); }
};

using ScopedFile = ScopedResource<FileHandleTraits>;
using ScopedHandle = ScopedResource<KernelHandleTraits>;
using ScopedMappedView = ScopedResource<MappedViewTraits>;

struct SnapshotTraits {  // CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { CloseHandle(v); }
};
using ScopedSnapshot = ScopedResource<SnapshotTraits>;

// A COM interface pointer, released when its owner goes away.
template <typename Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  explicit ScopedComPtr(Interface* pointer) : pointer_(pointer) {}
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;
  ~ScopedComPtr() {
    if (pointer_) pointer_->Release();
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  // For the functions that hand out a new reference through a void** argument.
  void** receive() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
    return reinterpret_cast<void**>(&pointer_);
  }

 private:
  Interface* pointer_ = nullptr;
};
struct BitmapTraits {  // GDI bitmaps made for the window
  using Value = HBITMAP;
  static Value invalid() { return nullptr; }
  static void close(Value v) { DeleteObject(v); }
};
struct IconTraits {  // icons made with CreateIconFromResourceEx
  using Value = HICON;
  static constexpr Value invalid() { return nullptr; }
  static void close(Value v) { DestroyIcon(v); }
};
struct ModuleTraits {  // libraries loaded at run time
  using Value = HMODULE;
  static Value invalid() { return nullptr; }
  static void close(Value v) { FreeLibrary(v); }
};

struct ActivationContextTraits {  // CreateActCtx: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { ReleaseActCtx(v); }
};

struct BrushTraits {  // CreateSolidBrush
  using Value = HBRUSH;
  static Value invalid() { return nullptr; }
  static void close(Value v) { DeleteObject(v); }
};
struct MemoryDCTraits {  // CreateCompatibleDC
  using Value = HDC;
  static Value invalid() { return nullptr; }
  static void close(Value v) { DeleteDC(v); }
};
struct GlobalMemoryTraits {  // GlobalAlloc
  using Value = HGLOBAL;
  static Value invalid() { return nullptr; }
  static void close(Value v) { GlobalFree(v); }
};

using ScopedBitmap = ScopedResource<BitmapTraits>;
using ScopedBrush = ScopedResource<BrushTraits>;
using ScopedMemoryDC = ScopedResource<MemoryDCTraits>;
using ScopedGlobalMemory = ScopedResource<GlobalMemoryTraits>;

// The screen's device context (GetDC of no window), released again.
class ScopedScreenDC {
 public:
  ScopedScreenDC() : dc_(GetDC(nullptr)) {}
  ~ScopedScreenDC() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScopedScreenDC(const ScopedScreenDC&) = delete;
  ScopedScreenDC& operator=(const ScopedScreenDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A window's painting between BeginPaint and EndPaint.
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~ScopedPaint() { EndPaint(window_, &paint_); }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  HDC dc_;
};

// An object selected into a device context; the one it replaced is selected back, so
// that the object can be deleted and the context released.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelection() {
    if (previous_) SelectObject(dc_, previous_);
  }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Memory the shell hands out (an item list of the folder browser), freed with
// CoTaskMemFree.
template <typename T>
class ScopedCoTaskMemory {
 public:
  explicit ScopedCoTaskMemory(T* pointer) : pointer_(pointer) {}
  ~ScopedCoTaskMemory() {
    if (pointer_) CoTaskMemFree(pointer_);
  }
  ScopedCoTaskMemory(const ScopedCoTaskMemory&) = delete;
  ScopedCoTaskMemory& operator=(const ScopedCoTaskMemory&) = delete;
  T* get() const { return pointer_; }

 private:
  T* pointer_;
};

// A started GDI+ session, shut down again through the function looked up with it.
class ScopedGdiplusSession {
 public:
  using Shutdown = void(WINAPI*)(ULONG_PTR token);
  ScopedGdiplusSession(ULONG_PTR token, Shutdown shutdown) : token_(token), shutdown_(shutdown) {}
  ~ScopedGdiplusSession() { shutdown_(token_); }
  ScopedGdiplusSession(const ScopedGdiplusSession&) = delete;
  ScopedGdiplusSession& operator=(const ScopedGdiplusSession&) = delete;

 private:
  ULONG_PTR token_;
  Shutdown shutdown_;
};
using ScopedIcon = ScopedResource<IconTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedActivationContext = ScopedResource<ActivationContextTraits>;

// The owners of kernel objects, which every library above this one holds, are made once,
// in win/scoped_handle.cpp: otherwise each library would carry its own copy of whatever
// the compiler did not inline. Those of the window's GDI and USER objects live in the
// installer's window code alone; a registry key's owner is system/registry_key.h's, which
// closes it through the registry's call table.
extern template class ScopedResource<FileHandleTraits>;
extern template class ScopedResource<KernelHandleTraits>;
extern template class ScopedResource<MappedViewTraits>;
extern template class ScopedResource<SnapshotTraits>;
extern template class ScopedResource<ModuleTraits>;
extern template class ScopedResource<ActivationContextTraits>;
extern template class ScopedResource<GlobalMemoryTraits>;
