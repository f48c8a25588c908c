// Independent pieces of work done on every core, their results taken in their own order.
// The archive must come out the same whatever the number of cores, and its entries must
// not all sit in memory at once: workers run ahead of the writer only within a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct OrderedWorkLimits {
  size_t threads = 1;  // worker threads; 1 does everything on the calling thread
  // The most weight (bytes of input) started and not yet taken. An item heavier than this
  // still starts once nothing else is in flight.
  uint64_t in_flight_weight = 64u << 20;
  // Consecutive items go to a worker together, up to this many or this weight.
  size_t group_items = 64;
  uint64_t group_weight = 1u << 20;
  size_t in_flight_groups = 64;  // the most groups started and not yet taken
};

struct OrderedWork {
  size_t count = 0;
  std::function<bool(size_t)> needs_work;  // false: item i is ready to be taken as it is
  std::function<uint64_t(size_t)> weight;
  // Optional: before work(i), for the items that need work strictly in their order, one
  // after the other, though on any worker thread. For what must happen front to back,
  // such as reading a file whose blocks each begin with the end of the block before; the
  // heavy part belongs in `work`, which runs on every core at once.
  std::function<void(size_t)> prepare;
  std::function<void(size_t)> work;  // on a worker thread; items in flight never share data
  std::function<void(size_t)> take;  // on the calling thread, for i = 0, 1, ... in order
};

// Runs the work and takes every item in order. An exception from prepare(i) or work(i) is
// thrown from here when item i's turn to be taken comes; after any exception, the workers
// finish the items they hold and stop before this returns.
void run_ordered_work(const OrderedWork& work, const OrderedWorkLimits& limits);
