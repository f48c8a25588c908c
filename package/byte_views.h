// Bytes read through bounded views. An installer's own file may be larger than the part
// of a 32-bit address space that is free in one piece, so it is never mapped whole: each
// pass maps a window of it, reads it, and lets it go before mapping the next.
#pragma once

#include <stdint.h>

// Tens of MiB: few enough views that mapping costs nothing beside reading them, small
// enough that two at a time (the digest and the section search) fit any address space.
inline constexpr int32_t kDefaultViewSize = 32 << 20;

// Implementations report failure by their results and never throw: the package code that
// calls them has no unwind tables in the shipped programs.
class ByteViews {
 public:
  virtual int64_t size() const = 0;
  // Maps [offset, offset + count) read-only: null when it cannot be mapped. `*token` is
  // what unmap needs. May be called from two threads at once.
  virtual const uint8_t* map(int64_t offset, int32_t count, void** token) = 0;
  virtual void unmap(void* token) = 0;

 protected:
  ~ByteViews() = default;
};

// One mapped window, let go by its owner.
class ByteView {
 public:
  ByteView(ByteViews& views, int64_t offset, int32_t count);
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;
  ~ByteView();
  bool valid() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }

 private:
  ByteViews& views_;
  const uint8_t* data_ = nullptr;
  void* token_ = nullptr;
};

// Copies [offset, offset + count) out of `views`, a window of at most `view_size` bytes
// at a time; false when the range lies outside or a window cannot be mapped.
bool copy_from_views(ByteViews& views, int64_t offset, int64_t count, uint8_t* out, int32_t view_size);

// Calls `consume(context, bytes, count)` for [offset, offset + count) of `views`, in
// order, one window of at most `view_size` bytes at a time, until it answers false (it
// must not throw);
// false as `copy_from_views`, or when `consume` did.
bool for_each_window(ByteViews& views, int64_t offset, int64_t count, int32_t view_size,
                     bool (*consume)(void* context, const uint8_t* bytes, int32_t count), void* context);

// Bytes already in memory, seen as views that point into them.
class MemoryViews : public ByteViews {
 public:
  MemoryViews(const uint8_t* bytes, int64_t size) : bytes_(bytes), size_(size) {}
  int64_t size() const override { return size_; }
  const uint8_t* map(int64_t offset, int32_t count, void** token) override;
  void unmap(void*) override {}

 private:
  const uint8_t* bytes_;
  int64_t size_;
};
