// The runner that compresses on every core: whatever the threads do, items are prepared
// one after the other in order and taken in order, each after its work, within the
// window; a failure stops it at the failing item.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mkinstaller/archive/ordered_work.h"

namespace {

// Items 0..count-1 of the given weights; every third needs no work. Records what the
// runner does, and the most weight that was ever started and not yet taken.
struct Recorder {
  enum class Stage { kPrepare, kWork };

  std::vector<uint64_t> weights;
  std::vector<std::atomic<int>> prepared;  // how often, each set before the item's work
  std::vector<size_t> prepared_in_order;
  std::atomic<bool> preparing{false};
  std::vector<std::atomic<int>> worked;
  std::vector<size_t> taken;
  std::atomic<uint64_t> in_flight{0};
  std::atomic<uint64_t> most_in_flight{0};
  std::atomic<size_t> items_out{0};
  size_t fail_at = SIZE_MAX;
  Stage fail_in = Stage::kWork;

  explicit Recorder(std::vector<uint64_t> w) : weights(std::move(w)), prepared(weights.size()), worked(weights.size()) {}

  OrderedWork work() {
    OrderedWork w;
    w.count = weights.size();
    w.needs_work = [this](size_t i) { return i % 3 != 2; };
    w.weight = [this](size_t i) { return weights[i]; };
    w.prepare = [this](size_t i) {
      EXPECT_FALSE(preparing.exchange(true)) << "item " << i << " prepared while another was";
      prepared_in_order.push_back(i);
      volatile uint64_t spin = 0;  // long enough for another worker to come in
      for (uint64_t k = 0; k < 2000; ++k) spin = spin + k;
      preparing = false;
      if (i == fail_at && fail_in == Stage::kPrepare) throw std::runtime_error("item " + std::to_string(i) + " failed");
      ++prepared[i];
    };
    w.work = [this](size_t i) {
      EXPECT_EQ(prepared[i], 1) << "item " << i << " worked before (or without) its preparation";
      uint64_t now = in_flight += weights[i];
      uint64_t most = most_in_flight;
      while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
      }
      // Unequal work, so that items finish out of order.
      volatile uint64_t spin = 0;
      for (uint64_t k = 0; k < (i * 7919 % 13) * 20000; ++k) spin = spin + k;
      if (i == fail_at && fail_in == Stage::kWork) throw std::runtime_error("item " + std::to_string(i) + " failed");
      ++worked[i];
    };
    w.take = [this](size_t i) {
      if (i % 3 != 2) {
        EXPECT_EQ(worked[i], 1) << "item " << i << " taken before (or without) its work";
        in_flight -= weights[i];
      }
      taken.push_back(i);
    };
    return w;
  }
};

std::vector<uint64_t> mixed_weights(size_t count) {
  std::vector<uint64_t> w;
  for (size_t i = 0; i < count; ++i) w.push_back(i % 17 == 0 ? 40 : 1 + i % 5);  // some above the limit
  return w;
}

TEST(OrderedWork, TakesEveryItemInOrderAfterItsWorkWithinTheLimits) {
  for (size_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Recorder r(mixed_weights(500));
    OrderedWorkLimits limits;
    limits.threads = threads;
    limits.in_flight_weight = 30;
    limits.group_items = 3;
    limits.group_weight = 8;
    limits.in_flight_groups = 7;
    run_ordered_work(r.work(), limits);
    std::vector<size_t> expected(500);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(r.taken, expected);
    // An item heavier than the limit runs alone; otherwise the limit holds.
    EXPECT_LE(r.most_in_flight, 40u);
    for (size_t i = 0; i < 500; ++i) EXPECT_EQ(r.worked[i], i % 3 != 2 ? 1 : 0) << i;
    std::vector<size_t> needing_work;
    for (size_t i = 0; i < 500; ++i)
      if (i % 3 != 2) needing_work.push_back(i);
    EXPECT_EQ(r.prepared_in_order, needing_work);
  }
}

TEST(OrderedWork, AFailedItemStopsTheRunWhenItsTurnComes) {
  for (Recorder::Stage stage : {Recorder::Stage::kWork, Recorder::Stage::kPrepare}) {
    for (size_t threads : {1, 4}) {
      SCOPED_TRACE(std::string(stage == Recorder::Stage::kWork ? "work" : "preparation") + " fails, threads " +
                   std::to_string(threads));
      Recorder r(mixed_weights(300));
      r.fail_at = 100;
      r.fail_in = stage;
      OrderedWorkLimits limits;
      limits.threads = threads;
      limits.in_flight_weight = 30;
      limits.group_items = 4;
      limits.in_flight_groups = 4;
      try {
        run_ordered_work(r.work(), limits);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 100 failed");
      }
      ASSERT_EQ(r.taken.size(), 100u);
      EXPECT_EQ(r.taken.back(), 99u);
      // Workers never ran beyond the window (4 groups of at most 4) past the failed item.
      for (size_t i = 100 + 16; i < 300; ++i) EXPECT_EQ(r.worked[i], 0) << i;
      // Nothing is prepared after a failed preparation.
      if (stage == Recorder::Stage::kPrepare) {
        EXPECT_EQ(r.prepared_in_order.back(), 100u);
      }
    }
  }
}

}  // namespace
