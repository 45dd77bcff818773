// Structured logging: events with a level, a target naming the emitting
// module ("vostrel::index"), a message and named fields. Until init() runs
// every event is discarded.
#pragma once

#include <chrono>
#include <string_view>

#include "logging/folder.h"
#include "logging/level.h"
#include "logging/line.h"

namespace vostrel::logging {

// Sets logging up once per process; later calls (from any thread) do
// nothing. Events that pass the filter ($VOSTREL_LOG, else
// "info,vostrel=debug") are written as JSON lines to standard error (with
// the characters unsafe on a terminal escaped, as console_line does) and,
// when the log folder is usable, queued for the daily file
// ($VOSTREL_LOG_DIR, else $XDG_STATE_HOME or ~/.local/state, plus
// "vostrel/logs") written by one background thread; a full queue (128000
// lines) drops the line from the file. When the folder cannot be chosen,
// created or today's file opened, prints "vostrel: file logging disabled
// ({reason})" on standard error and goes on without a file. With a file, it
// deletes log files older than 14 days, points "latest.log" at the newest and
// rewrites "log-manifest.json". Never fails.
void init();

// Emits one event. Cheap when no destination wants it: rejected events are
// not formatted.
void event(Level level, std::string_view target, std::string_view message, const Fields& fields = {});

// Waits until every line queued for the daily file has been written (the
// writer thread is not waited for at exit), at most `timeout`. True at once
// without a file; false when the time ran out first. A short-lived program
// calls it before it ends, so that its last lines are not lost.
bool flush(std::chrono::milliseconds timeout);

// Shorthand for a WARN event.
inline void warn(std::string_view target, std::string_view message, const Fields& fields = {}) {
  event(Level::Warn, target, message, fields);
}

}  // namespace vostrel::logging
