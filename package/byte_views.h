// Bytes read through bounded views. An installer's own file may be larger than the part
// of a 32-bit address space that is free in one piece, so it is never mapped whole: each
// pass maps a window of it, reads it, and lets it go before mapping the next.
#pragma once

#include <stdint.h>

// Tens of MiB: few enough views that mapping costs nothing beside reading them, small
// enough that two at a time (the digest and the section search) fit any address space.
inline constexpr int32_t kDefaultViewSize = 32 << 20;

// The most a pass asks of a source that copies (see ByteViews::copies) at a time: one
// buffer of this size, reused for the whole pass, stays in the cache and faults in once.
inline constexpr int32_t kCopyPiece = 1 << 20;

// Implementations report failure by their results and never throw: the package code that
// calls them has no unwind tables in the shipped programs.
class ByteViews {
 public:
  virtual int64_t size() const = 0;
  // Maps [offset, offset + count) read-only: null when it cannot be mapped. `*token` is
  // what unmap needs. May be called from two threads at once.
  virtual const uint8_t* map(int64_t offset, int32_t count, void** token) = 0;
  virtual void unmap(void* token) = 0;

  // Whether the bytes cost less copied than mapped. A file does: a read into a buffer
  // that is reused costs no page faults, where every page of a fresh view faults in on
  // its first touch (under Wine, a fifth of an MD5 pass over the same bytes). A pass over
  // such a source reads it in pieces of at most kCopyPiece through `copy`.
  virtual bool copies() const;
  // Copies [offset, offset + count) to `out`; false when it cannot, or does not copy.
  // May be called from two threads at once.
  virtual bool copy(int64_t offset, int32_t count, uint8_t* out);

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

// The pieces of one pass over `views`, in turn: each mapped, or copied into one buffer
// when the views copy; a piece stays readable until the next is read.
class PieceReader {
 public:
  explicit PieceReader(ByteViews& views) : views_(views) {}
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;
  ~PieceReader();
  // The most a piece should hold when a pass over `view_size`-byte windows reads it.
  int32_t piece_size(int32_t view_size) const;
  // The bytes of [offset, offset + count); null when they cannot be read.
  const uint8_t* read(int64_t offset, int32_t count);

 private:
  void let_go();

  ByteViews& views_;
  void* token_ = nullptr;  // of the mapped piece
  bool mapped_ = false;
  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
};

// Copies [offset, offset + count) out of `views`, a window of at most `view_size` bytes
// at a time; false when the range lies outside or a window cannot be mapped.
bool copy_from_views(ByteViews& views, int64_t offset, int64_t count, uint8_t* out, int32_t view_size);

// Calls `consume(context, bytes, count)` for [offset, offset + count) of `views`, in
// order, one window of at most `view_size` bytes (kCopyPiece when the views copy) at a
// time, until it answers false (it must not throw); false as `copy_from_views`, or when
// `consume` did.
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
