// Work done ahead on worker threads, consumed in order on the calling thread:
// a rebuild reads, hashes and parses the next files while the one connection
// writes the rows of the current one.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vostrel::index::ordered_pool {

// Calls `produce(i)` for every i in [0, count), on up to `workers` threads and
// at most `window` items ahead of the consumer, and hands each result to
// `consume(i, result)` on the calling thread in increasing order of i. A
// `consume` that returns false stops the run: no further item is consumed and
// the workers stop after their current item. `produce` must be safe to call
// from several threads at once and must not throw. With fewer than two
// workers everything runs on the calling thread.
template <class T>
void for_each_ordered(std::size_t count, std::size_t workers, std::size_t window,
                      const std::function<T(std::size_t)>& produce,
                      const std::function<bool(std::size_t, T&)>& consume) {
  workers = std::min(workers, count);
  if (workers < 2) {
    for (std::size_t i = 0; i < count; ++i) {
      T item = produce(i);
      if (!consume(i, item)) return;
    }
    return;
  }
  window = std::max<std::size_t>(window, workers);

  std::vector<std::optional<T>> slots(count);
  std::mutex mutex;
  std::condition_variable ready;    // a slot was filled
  std::condition_variable advanced;  // the consumer moved on, or the run stopped
  std::size_t next = 0;              // the next index a worker takes
  std::size_t consumed = 0;          // items handed to `consume` so far
  bool stop = false;

  auto work = [&] {
    while (true) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        advanced.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      T item = produce(i);
      {
        std::lock_guard lock(mutex);
        slots[i].emplace(std::move(item));
      }
      ready.notify_all();
    }
  };

  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<T> item;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return slots[i].has_value(); });
      item.swap(slots[i]);
    }
    const bool go_on = consume(i, *item);
    {
      std::lock_guard lock(mutex);
      consumed = i + 1;
      stop = !go_on;
    }
    advanced.notify_all();
    if (!go_on) break;
  }
}

}  // namespace vostrel::index::ordered_pool
