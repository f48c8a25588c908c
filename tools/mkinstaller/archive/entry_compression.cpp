/*
 * Keeps pools of libdeflate and zlib compressor states so that each call borrows one under the
 * mutex, compresses without holding the lock, and returns it. A new state is built only when the
 * matching pool is empty, so each pool grows to the most states in use at once. Whole-file calls
 * go through libdeflate. Block calls reset a raw zlib stream before each block and may prime it
 * with the bytes that come just before.
 */
#include "tools/mkinstaller/archive/entry_compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <stdexcept>

struct Compressors::Whole {
  explicit Whole(int level) : state(libdeflate_alloc_compressor(level)) {
    if (!state) throw std::runtime_error("out of memory for a compressor");
  }
  ~Whole() { libdeflate_free_compressor(state); }
  libdeflate_compressor* state;
};

struct Compressors::Block {
  explicit Block(int level) {
    // -MAX_WBITS asks for raw deflate with no zlib header or trailer, which is what lets the
    // outputs of separate blocks be joined into one stream.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib cannot start compressing");
  }
  ~Block() { deflateEnd(&stream); }
  z_stream stream{};
};

Compressors::Compressors(int level) : level_(level) {}
Compressors::~Compressors() = default;

std::unique_ptr<Compressors::Whole> Compressors::take_whole() {
  {
    MutexLock lock(mutex_);
    if (!whole_.empty()) {
      std::unique_ptr<Whole> c = std::move(whole_.back());
      whole_.pop_back();
      return c;
    }
  }
  return std::make_unique<Whole>(level_);
}

void Compressors::give_back(std::unique_ptr<Whole> c) {
  MutexLock lock(mutex_);
  whole_.push_back(std::move(c));
}

std::unique_ptr<Compressors::Block> Compressors::take_block() {
  {
    MutexLock lock(mutex_);
    if (!block_.empty()) {
      std::unique_ptr<Block> c = std::move(block_.back());
      block_.pop_back();
      return c;
    }
  }
  return std::make_unique<Block>(level_);
}

void Compressors::give_back(std::unique_ptr<Block> c) {
  MutexLock lock(mutex_);
  block_.push_back(std::move(c));
}

size_t Compressors::whole_bound(size_t size) {
  std::unique_ptr<Whole> c = take_whole();
  size_t bound = libdeflate_deflate_compress_bound(c->state, size);
  give_back(std::move(c));
  return bound;
}

// The state goes back to the pool before the result is used, so a 0 (output did not fit `room`)
// leaves nothing borrowed.
size_t Compressors::deflate_whole(const uint8_t* in, size_t size, uint8_t* out, size_t room) {
  std::unique_ptr<Whole> c = take_whole();
  size_t written = libdeflate_deflate_compress(c->state, in, size, out, room);
  give_back(std::move(c));
  return written;
}

size_t Compressors::block_bound(size_t size) {
  // zlib's bound for stored blocks of at most 16 KiB (5 bytes each), the empty stored
  // block that ends a flushed block, and room to spare.
  return size + (size / 16384 + 1) * 5 + 64;
}

size_t Compressors::deflate_block(const uint8_t* in, size_t prime_size, size_t size, bool last, uint8_t* out,
                                  size_t room) {
  std::unique_ptr<Block> c = take_block();
  z_stream& s = c->stream;
  // deflateReset drops the history of whatever block used this state last. The dictionary is set
  // after the reset, from the `prime_size` bytes just before `in`, which must be readable.
  bool ok = deflateReset(&s) == Z_OK;
  if (ok && prime_size > 0) ok = deflateSetDictionary(&s, in - prime_size, static_cast<uInt>(prime_size)) == Z_OK;
  s.next_in = const_cast<uint8_t*>(in);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = out;
  s.avail_out = static_cast<uInt>(room);
  if (ok) {
    // Z_SYNC_FLUSH ends the block with an empty stored block: the next block starts on
    // a byte boundary, and nothing here marks the stream as finished.
    int result = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A middle block succeeds only when all input is consumed and some room is left: with
    // avail_out at 0, zlib may still hold output it could not write, and the block would be cut
    // short.
    ok = last ? result == Z_STREAM_END : (result == Z_OK && s.avail_in == 0 && s.avail_out > 0);
  }
  // This is computed even on failure, so the state is back in the pool before the exception is
  // thrown.
  size_t written = room - s.avail_out;
  give_back(std::move(c));
  if (!ok) throw std::runtime_error("zlib failed to compress");
  return written;
}
