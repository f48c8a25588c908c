#include "tools/mkinstaller/archive/byte_pool.h"

#include <algorithm>

namespace {
// Smaller blocks come as cheaply from the heap, which reuses its own pages. A split
// file's blocks (128 KiB, after 32 KiB that prime them) are pooled: a worker reads several
// before it compresses them, and the heap hands such runs of freed blocks back to the
// system, to fault them in again for the next.
constexpr size_t kSmallestPooled = 128u << 10;
}  // namespace

PoolBlock BytePool::take(size_t size) {
  size = std::max<size_t>(size, 1);
  if (size >= kSmallestPooled) {
    MutexLock lock(mutex_);
    // A fitting block, but not one so large that a small file would hold up a big one.
    auto fitting = unused_.lower_bound(size);
    if (fitting != unused_.end() && fitting->first <= size + size / 2) {
      PoolBlock block{std::move(fitting->second), fitting->first};
      kept_ -= block.capacity;
      unused_.erase(fitting);
      return block;
    }
  }
  return PoolBlock{std::unique_ptr<uint8_t[]>(new uint8_t[size]), size};
}

void BytePool::give_back(PoolBlock block) {
  if (!block.bytes || block.capacity < kSmallestPooled) return;
  MutexLock lock(mutex_);
  // When full, the smallest blocks go first: the large ones save the most faults.
  while (kept_ + block.capacity > most_kept_ && !unused_.empty() && unused_.begin()->first < block.capacity) {
    kept_ -= unused_.begin()->first;
    unused_.erase(unused_.begin());
  }
  if (kept_ + block.capacity > most_kept_) return;
  kept_ += block.capacity;
  unused_.emplace(block.capacity, std::move(block.bytes));
}
