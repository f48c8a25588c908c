#include "tools/mkinstaller/ordered_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "tools/mkinstaller/worker_threads.h"

namespace {

// The shared state of one run. Item i uses slot i % window: the window never holds two
// items with the same slot, since item i + window starts only after item i is taken.
class OrderedRun {
 public:
  OrderedRun(const OrderedWork& work, const OrderedWorkLimits& limits)
      : work_(work),
        limits_(limits),
        window_(std::max<size_t>(1, limits.in_flight_items)),
        started_items_(window_),
        done_(window_),
        errors_(window_),
        threads_([this](size_t) { work_loop(); }) {
    for (auto& done : done_) done.reset(new Semaphore);
    try {
      threads_.start(limits.threads);
    } catch (...) {
      stop();
      throw;
    }
  }

  // Also on the way out of an exception: the workers finish what they hold and stop.
  ~OrderedRun() { stop(); }

  void run() {
    size_t next_to_start = 0;
    size_t work_started = 0;
    uint64_t in_flight = 0;
    for (size_t next_to_take = 0; next_to_take < work_.count; ++next_to_take) {
      // Start every item that fits the window; the next to take always does, because
      // nothing is in flight once everything before it has been taken.
      while (next_to_start < work_.count && next_to_start - next_to_take < window_) {
        if (!work_.needs_work(next_to_start)) {
          ++next_to_start;
          continue;
        }
        uint64_t weight = work_.weight(next_to_start);
        if (in_flight > 0 && in_flight + weight > limits_.in_flight_weight) break;
        in_flight += weight;
        started_items_[work_started++ % window_] = next_to_start++;
        work_ready_.release();
      }
      const size_t slot = next_to_take % window_;
      if (work_.needs_work(next_to_take)) {
        done_[slot]->acquire();
        in_flight -= work_.weight(next_to_take);
        if (errors_[slot]) std::rethrow_exception(errors_[slot]);
      }
      work_.take(next_to_take);
    }
  }

 private:
  void stop() {
    stopping_ = true;
    work_ready_.release(static_cast<unsigned>(limits_.threads));
    threads_.join();
  }

  void work_loop() {
    for (;;) {
      work_ready_.acquire();
      if (stopping_) return;
      // Items are started in order and each start releases one permit, so the item
      // claimed here has been written into its slot before the permit was given.
      size_t item = started_items_[claimed_++ % window_];
      try {
        work_.work(item);
      } catch (...) {
        errors_[item % window_] = std::current_exception();
      }
      done_[item % window_]->release();
    }
  }

  const OrderedWork& work_;
  const OrderedWorkLimits& limits_;
  const size_t window_;
  std::vector<size_t> started_items_;  // the n-th item started, at n % window
  std::vector<std::unique_ptr<Semaphore>> done_;
  std::vector<std::exception_ptr> errors_;
  Semaphore work_ready_;
  std::atomic<size_t> claimed_{0};
  std::atomic<bool> stopping_{false};
  WorkerThreads threads_;  // last: its threads stop before the state they use goes
};

}  // namespace

void run_ordered_work(const OrderedWork& work, const OrderedWorkLimits& limits) {
  if (limits.threads <= 1) {
    for (size_t i = 0; i < work.count; ++i) {
      if (work.needs_work(i)) work.work(i);
      work.take(i);
    }
    return;
  }
  OrderedRun run(work, limits);
  run.run();
}
