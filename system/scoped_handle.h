// Owners for Windows handles, so that every handle is closed on every path by
// construction. Move-only; the null/invalid value means "owns nothing".
#pragma once

#include <windows.h>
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
struct RegKeyTraits {  // RegOpenKeyEx
  using Value = HKEY;
  static Value invalid() { return nullptr; }
  static void close(Value v) { RegCloseKey(v); }
};

struct ActivationContextTraits {  // CreateActCtx: INVALID_HANDLE_VALUE on failure
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value v) { ReleaseActCtx(v); }
};

using ScopedBitmap = ScopedResource<BitmapTraits>;
using ScopedIcon = ScopedResource<IconTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedActivationContext = ScopedResource<ActivationContextTraits>;
using ScopedRegKey = ScopedResource<RegKeyTraits>;
