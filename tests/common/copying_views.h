// Views for tests of the windowed reading: each view is a fresh heap copy of exactly the
// bytes asked for, so that under AddressSanitizer a read past the end of a view fails
// the test, and every view is counted and its size checked against a limit. With
// `Reading::copies` they are a source that copies, as a file is: passes then ask for
// copies of pieces, which are counted and checked the same way.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "package/byte_views.h"

class CopyingViews : public ByteViews {
 public:
  // `largest_view`: the most bytes one view may hold; a larger request fails the test
  // through `oversized()`.
  enum class Reading { maps, copies };
  CopyingViews(const void* bytes, int64_t size, int32_t largest_view, Reading reading = Reading::maps)
      : bytes_(static_cast<const uint8_t*>(bytes)), size_(size), largest_view_(largest_view), reading_(reading) {}
  int64_t size() const override { return size_; }
  const uint8_t* map(int64_t offset, int32_t count, void** token) override {
    if (offset < 0 || count <= 0 || offset > size_ || count > size_ - offset) return nullptr;
    if (count > largest_view_) oversized_ = true;
    uint8_t* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(count)));
    memcpy(copy, bytes_ + offset, static_cast<size_t>(count));
    ++views_;
    *token = copy;
    return copy;
  }
  void unmap(void* token) override { free(token); }
  bool copies() const override { return reading_ == Reading::copies; }
  bool copy(int64_t offset, int32_t count, uint8_t* out) override {
    if (!copies() || offset < 0 || count <= 0 || offset > size_ || count > size_ - offset) return false;
    if (count > largest_view_) oversized_ = true;
    memcpy(out, bytes_ + offset, static_cast<size_t>(count));
    ++views_;
    return true;
  }

  bool oversized() const { return oversized_; }
  int views() const { return views_; }

 private:
  const uint8_t* bytes_;
  int64_t size_;
  int32_t largest_view_;
  Reading reading_;
  std::atomic<bool> oversized_{false};
  std::atomic<int> views_{0};
};
