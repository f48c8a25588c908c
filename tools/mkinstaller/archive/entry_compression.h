// Deflating the archive's entries. A file that fits one buffer is compressed whole with
// libdeflate, which is two to three times faster than zlib at the same level for the same
// or a smaller size, but knows no preset dictionary. A larger file is split into blocks
// that several cores compress at once with zlib, as parallel gzip tools do: each block
// primed with the 32 KiB before it, so that matches reach back as in one stream, and
// ended on a byte boundary, so that the blocks' bytes joined are one deflate stream.
// Either way the bytes depend only on the input and the level, not on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/mkinstaller/base/worker_threads.h"

// Files up to this size are compressed whole; larger ones in blocks.
inline constexpr uint64_t kWholeFileLimit = 32u << 20;
inline constexpr uint32_t kSplitBlockSize = 128u << 10;
inline constexpr uint32_t kSplitPrimeSize = 32u << 10;  // deflate's window

// Compressor states (hundreds of KiB each) kept between entries; safe for any thread.
class Compressors {
 public:
  explicit Compressors(int level);  // 1 to 9
  ~Compressors();
  Compressors(const Compressors&) = delete;
  Compressors& operator=(const Compressors&) = delete;

  // Room `deflate_whole` needs for `size` bytes.
  size_t whole_bound(size_t size);
  // Raw deflate of the whole input; the bytes written, 0 when they would not fit `room`.
  size_t deflate_whole(const uint8_t* in, size_t size, uint8_t* out, size_t room);

  // Room `deflate_block` needs for a block of `size` bytes.
  static size_t block_bound(size_t size);
  // One block of a split file: `prime_size` bytes that precede it (at `in - prime_size`),
  // the block, ended on a byte boundary or, when `last`, as the stream's final block.
  // Returns the bytes written; throws std::runtime_error when zlib fails.
  size_t deflate_block(const uint8_t* in, size_t prime_size, size_t size, bool last, uint8_t* out, size_t room);

 private:
  struct Whole;
  struct Block;
  std::unique_ptr<Whole> take_whole();
  void give_back(std::unique_ptr<Whole> c);
  std::unique_ptr<Block> take_block();
  void give_back(std::unique_ptr<Block> c);

  const int level_;
  Mutex mutex_;
  std::vector<std::unique_ptr<Whole>> whole_;
  std::vector<std::unique_ptr<Block>> block_;
};
