/*
 * Holds the process-wide warning sink behind one mutex: set_warning_sink swaps it, and warn calls
 * a copy of it.
 */
#include "index/events.h"

#include <mutex>

namespace vostrel::index::events {

namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

WarningSink& sink_slot() {
  static WarningSink sink;
  return sink;
}

}  // namespace

WarningSink set_warning_sink(WarningSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(sink_slot(), std::move(sink));
}

void warn(const Warning& warning) {
  WarningSink sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = sink_slot();
  }
  // Called outside the lock, so a sink may itself warn or swap sinks without deadlock.
  if (sink) sink(warning);
}

}  // namespace vostrel::index::events
