#include "tools/mkinstaller/archive/ordered_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "tools/mkinstaller/base/worker_threads.h"

namespace {

// Consecutive items handed to a worker as one: a signal per item would cost more than
// the work on a small file (under Wine each is a call to the server).
struct Group {
  size_t first = 0;
  size_t end = 0;
  uint64_t weight = 0;
  size_t failed_at = 0;  // the item whose work threw, when `error` is set
  std::exception_ptr error;
};

// The shared state of one run. The n-th group started uses slot n % window: the window
// never holds two groups with the same slot, since group n + window starts only after
// group n is taken.
class OrderedRun {
 public:
  OrderedRun(const OrderedWork& work, const OrderedWorkLimits& limits)
      : work_(work),
        limits_(limits),
        window_(std::max<size_t>(1, limits.in_flight_groups)),
        groups_(window_),
        done_(window_),
        preparing_turn_(window_),
        threads_([this](size_t) { work_loop(); }) {
    for (auto& done : done_) done.reset(new Semaphore);
    for (auto& turn : preparing_turn_) turn.reset(new Semaphore);
    preparing_turn_[0]->release();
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
    size_t groups_started = 0;
    uint64_t in_flight = 0;
    for (size_t taken = 0; taken < groups_started || next_to_start < work_.count; ++taken) {
      // Start every group that fits; the next to take always does, because nothing is
      // in flight once everything before it has been taken.
      while (next_to_start < work_.count && groups_started - taken < window_) {
        Group& group = groups_[groups_started % window_];
        group = Group{next_to_start, next_to_start, 0, 0, nullptr};
        while (group.end < work_.count && group.end - group.first < limits_.group_items &&
               group.weight < limits_.group_weight) {
          uint64_t weight = work_.needs_work(group.end) ? work_.weight(group.end) : 0;
          if (in_flight + group.weight > 0 && in_flight + group.weight + weight > limits_.in_flight_weight) break;
          group.weight += weight;
          ++group.end;
        }
        if (group.end == group.first) break;
        in_flight += group.weight;
        next_to_start = group.end;
        ++groups_started;
        work_ready_.release();
      }
      Group& group = groups_[taken % window_];
      done_[taken % window_]->acquire();
      const size_t end = group.error ? group.failed_at : group.end;
      for (size_t i = group.first; i < end; ++i) work_.take(i);
      if (group.error) std::rethrow_exception(group.error);
      in_flight -= group.weight;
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
      // Groups are started in order and each start releases one permit, so the group
      // claimed here has been written into its slot before the permit was given.
      const size_t slot = claimed_++ % window_;
      Group& group = groups_[slot];
      size_t end = group.end;
      if (work_.prepare) {
        // Each group is prepared after the group started before it, while other workers
        // work on theirs.
        preparing_turn_[slot]->acquire();
        end = prepare(group);
        preparing_turn_[(slot + 1) % window_]->release();
      }
      for (size_t i = group.first; i < end; ++i) {
        try {
          if (work_.needs_work(i)) work_.work(i);
        } catch (...) {
          group.error = std::current_exception();  // before a failed preparation's: it comes first
          group.failed_at = i;
          break;
        }
      }
      done_[slot]->release();
    }
  }

  // Prepares the group's items in order up to the first that fails, whose failure the
  // group then holds; returns where its work ends. After a failure nothing is prepared:
  // the run ends at that item, before any later group is taken.
  size_t prepare(Group& group) {
    if (preparing_failed_) return group.first;
    for (size_t i = group.first; i < group.end; ++i) {
      try {
        if (work_.needs_work(i)) work_.prepare(i);
      } catch (...) {
        group.error = std::current_exception();
        group.failed_at = i;
        preparing_failed_ = true;
        return i;
      }
    }
    return group.end;
  }

  const OrderedWork& work_;
  const OrderedWorkLimits& limits_;
  const size_t window_;
  std::vector<Group> groups_;  // the n-th group started, at n % window
  std::vector<std::unique_ptr<Semaphore>> done_;
  std::vector<std::unique_ptr<Semaphore>> preparing_turn_;  // the group in slot n may prepare
  std::atomic<bool> preparing_failed_{false};
  Semaphore work_ready_;
  std::atomic<size_t> claimed_{0};
  std::atomic<bool> stopping_{false};
  WorkerThreads threads_;  // last: its threads stop before the state they use goes
};

}  // namespace

void run_ordered_work(const OrderedWork& work, const OrderedWorkLimits& limits) {
  if (limits.threads <= 1) {
    for (size_t i = 0; i < work.count; ++i) {
      if (work.needs_work(i)) {
        if (work.prepare) work.prepare(i);
        work.work(i);
      }
      work.take(i);
    }
    return;
  }
  OrderedRun run(work, limits);
  run.run();
}
