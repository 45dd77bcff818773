/*
 * Tests for_each_ordered, which produces one value per index with some number of workers and at
 * most a window of pending results, then hands each value to a consumer in index order. A
 * parameterized suite runs the same checks over several shapes: empty runs, zero workers, a
 * one-item window, and large counts. One check requires every index to be consumed exactly once,
 * in order, with its own value. Another requires that a consumer returning false stops the run and
 * bounds how much is produced past that point. A last test turns three kinds of thrown values into
 * the error of the returned Status, with a fixed message for each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "index/ordered_pool.h"

namespace vostrel::index::ordered_pool {
namespace {

// One run's shape: the number of items, the number of workers and the window size.
struct Case {
  std::size_t count;
  std::size_t workers;
  std::size_t window;
};

class OrderedPoolTest : public ::testing::TestWithParam<Case> {};

TEST_P(OrderedPoolTest, ConsumesEveryResultInOrder) {
  const Case c = GetParam();
  std::vector<std::size_t> seen;
  for_each_ordered<std::string>(
      c.count, c.workers, c.window, [](std::size_t i) { return std::to_string(i * i); },
      [&](std::size_t i, std::string& value) {
        EXPECT_EQ(value, std::to_string(i * i));
        seen.push_back(i);
        return true;
      });
  ASSERT_EQ(seen.size(), c.count);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
}

TEST_P(OrderedPoolTest, StopsAtTheFirstRefusalAndProducesAtMostAWindowBeyond) {
  const Case c = GetParam();
  // The consumer refuses item refused-1. For count 5, refused is 3, so items 0, 1 and 2 are seen.
  // For count 0, nothing is consumed. For count 1, item 0 is both the first and the refused item.
  const std::size_t refused = std::min<std::size_t>(c.count, 3);  // the first refused item
  // Atomic because produce may run on several worker threads at once.
  std::atomic<std::size_t> produced = 0;
  std::vector<std::size_t> seen;
  for_each_ordered<std::size_t>(
      c.count, c.workers, c.window,
      [&](std::size_t i) {
        ++produced;
        return i;
      },
      [&](std::size_t i, std::size_t&) {
        seen.push_back(i);
        return i + 1 < refused;
      });
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < refused; ++i) expected.push_back(i);
  EXPECT_EQ(seen, expected);
  // For Case{100,4,3} the bound is 3 + max(3, 8) = 11 produced items.
  EXPECT_LE(produced.load(), refused + std::max(c.window, 2 * c.workers));
}

// An exception from `produce`, on a worker or on the calling thread, or from
// `consume` stops the run, which comes back with its error once every
// worker has stopped: the items before it are consumed in order, none after.
TEST(OrderedPoolFailure, AnExceptionStopsTheRunAndIsItsError) {
  enum class Where { Produce, Consume };
  struct Thrown {
    std::function<void()> raise;
    std::string message;
  };
  const Thrown thrown[] = {
      {[] { throw std::bad_alloc(); }, "internal error: out of memory"},
      {[] { throw std::runtime_error("boom"); }, "internal error: boom"},
      {[] { throw 7; }, "internal error: unexpected failure"},
  };
  constexpr std::size_t kFailing = 10;
  for (const std::size_t workers : {0, 1, 4}) {
    for (const Where where : {Where::Produce, Where::Consume}) {
      for (const Thrown& t : thrown) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, " << t.message
                                          << (where == Where::Produce ? " in produce" : " in consume"));
        std::vector<std::size_t> seen;
        Status run = for_each_ordered<std::size_t>(
            100, workers, 8,
            [&](std::size_t i) {
              if (where == Where::Produce && i == kFailing) t.raise();
              return i;
            },
            [&](std::size_t i, std::size_t& value) {
              if (where == Where::Consume && i == kFailing) t.raise();
              EXPECT_EQ(value, i);
              seen.push_back(i);
              return true;
            });
        // A failed run's Status converts to false and carries an error.
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message(), t.message);
        // A consumer throwing at item 10 does so before the push, so at most items 0 through 9 are
        // recorded.
        EXPECT_LE(seen.size(), kFailing);
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
      }
    }
  }
}

// The name generator yields names such as count100_workers4_window3, built from digits, letters
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Shapes, OrderedPoolTest,
                         ::testing::Values(Case{0, 4, 8}, Case{1, 4, 8}, Case{5, 0, 8}, Case{5, 1, 8},
                                           Case{100, 4, 3}, Case{1000, 8, 256}, Case{50, 2, 1},
                                           Case{50, 1, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "count" + std::to_string(info.param.count) + "_workers" +
                                  std::to_string(info.param.workers) + "_window" +
                                  std::to_string(info.param.window);
                         });

}  // namespace
}  // namespace vostrel::index::ordered_pool
