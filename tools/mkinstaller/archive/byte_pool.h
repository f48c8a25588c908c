// Large blocks of bytes handed from one entry to the next. Every fresh page a process
// touches costs the kernel a fault and a cleared page; files of many MiB read and
// compressed one after the other would touch fresh pages for each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "tools/mkinstaller/base/worker_threads.h"

struct PoolBlock {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
};

// Safe to use from several threads at once.
class BytePool {
 public:
  // Keeps at most `most_kept` bytes of blocks that nobody uses.
  explicit BytePool(size_t most_kept) : most_kept_(most_kept) {}
  BytePool(const BytePool&) = delete;
  BytePool& operator=(const BytePool&) = delete;

  // A block of at least `size` bytes (their contents left as they were).
  PoolBlock take(size_t size);
  void give_back(PoolBlock block);

 private:
  Mutex mutex_;
  std::multimap<size_t, std::unique_ptr<uint8_t[]>> unused_;  // by capacity
  size_t kept_ = 0;
  const size_t most_kept_;
};
