// The bytes of an entry on their way from the source into the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/mkinstaller/archive/byte_pool.h"

// Bytes without the zero-filling of std::vector: entries are large and written once.
struct EntryBytes {
  PoolBlock block;
  size_t size = 0;
  static EntryBytes of_size(size_t n) { return {PoolBlock{std::unique_ptr<uint8_t[]>(new uint8_t[n > 0 ? n : 1]), n}, n}; }
  static EntryBytes from_pool(BytePool& pool, size_t n) { return {pool.take(n), n}; }
  const uint8_t* data() const { return block.bytes.get(); }
  uint8_t* data() { return block.bytes.get(); }
};

struct EntryData {
  EntryBytes bytes;  // as stored: deflated (method 8) or plain (method 0)
  int method = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};

// A block of a split file: the whole file would not fit in memory on every system, and
// compressing it in blocks lets every core take a part.
struct BlockData {
  EntryBytes bytes;  // deflated, ending on a byte boundary (the last block ends the stream)
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};
