// Work done ahead on worker threads, consumed in order on the calling thread:
// a rebuild reads, hashes and parses the next files while the one connection
// writes the rows of the current one.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "error/error.h"
#include "error/exception.h"

namespace vostrel::index::ordered_pool {

// Calls `produce(i)` for every i in [0, count), on `workers` threads of its
// own and at most `window` items ahead of the consumer, and hands each result
// to `consume(i, result)` on the calling thread in increasing order of i. A
// `consume` that returns false stops the run: no further item is consumed and
// the workers stop after their current item. `produce` must be safe to call
// from several threads at once. With no workers everything runs on the
// calling thread. An exception thrown by `produce` or `consume` (memory
// exhausted, say) stops the run likewise, once every worker has stopped, and
// comes back as its error (error::from_exception); so does a worker thread
// that cannot be started. Otherwise the run succeeds, whatever `consume`
// returned.
template <class T>
Status for_each_ordered(std::size_t count, std::size_t workers, std::size_t window,
                        const std::function<T(std::size_t)>& produce,
                        const std::function<bool(std::size_t, T&)>& consume) {
  workers = std::min(workers, count);
  if (workers == 0) {
    try {
      for (std::size_t i = 0; i < count; ++i) {
        T item = produce(i);
        if (!consume(i, item)) break;
      }
    } catch (...) {
      return fail(error::from_exception(std::current_exception()));
    }
    return {};
  }
  window = std::max(window, 2 * workers);

  // A ring of `window` slots: item i goes to slot i % window, which item
  // i - window has left, since no worker runs `window` items ahead. Memory
  // stays bounded by the window, not by the number of items.
  std::vector<std::optional<T>> slots(std::min(window, count));
  const auto slot = [&](std::size_t i) -> std::optional<T>& { return slots[i % slots.size()]; };
  std::mutex mutex;
  // Waking a thread is a system call: each side signals only when the other
  // is actually waiting.
  std::condition_variable ready;     // a slot was filled, or the run failed
  std::condition_variable advanced;  // the consumer moved on, or the run stopped
  std::size_t next = 0;              // the next index a worker takes
  std::size_t consumed = 0;          // items handed to `consume` so far
  std::size_t workers_waiting = 0;
  bool consumer_waiting = false;
  bool stop = false;
  std::exception_ptr failure;  // the first exception of the run

  // Stops the run for `caught`, waking every thread that waits.
  const auto fail_run = [&](std::exception_ptr caught) {
    {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::move(caught);
      stop = true;
    }
    ready.notify_all();
    advanced.notify_all();
  };
  auto resume = [&] { return stop || next >= count || next < consumed + window / 2; };
  auto work = [&] {
    while (true) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        if (!stop && next < count && next >= consumed + window) {
          // A full window: resume once the consumer has taken half of it.
          ++workers_waiting;
          advanced.wait(lock, [&] { return resume(); });
          --workers_waiting;
        }
        if (stop || next >= count) return;
        i = next++;
      }
      // An exception must not leave the thread, which would end the program.
      try {
        T item = produce(i);
        bool wake;
        {
          std::lock_guard lock(mutex);
          slot(i).emplace(std::move(item));
          wake = consumer_waiting;
        }
        if (wake) ready.notify_one();
      } catch (...) {
        fail_run(std::current_exception());
        return;
      }
    }
  };

  std::vector<std::jthread> threads;
  try {
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);

    for (std::size_t i = 0; i < count; ++i) {
      std::optional<T> item;
      {
        std::unique_lock lock(mutex);
        consumer_waiting = true;
        ready.wait(lock, [&] { return slot(i).has_value() || failure; });
        consumer_waiting = false;
        if (failure) break;
        item.swap(slot(i));
      }
      const bool go_on = consume(i, *item);
      bool wake;
      {
        std::lock_guard lock(mutex);
        consumed = i + 1;
        // A worker's failure may have stopped the run meanwhile: never undo
        // that stop, or the workers it woke would wait again for good.
        if (!go_on) stop = true;
        wake = workers_waiting > 0 && resume();
      }
      if (wake) advanced.notify_all();
      if (!go_on) break;
    }
  } catch (...) {
    fail_run(std::current_exception());
  }
  threads.clear();  // joins them: none waits once the run has stopped or ended
  if (failure) return fail(error::from_exception(failure));
  return {};
}

}  // namespace vostrel::index::ordered_pool
