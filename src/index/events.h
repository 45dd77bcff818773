// Warnings the index raises (a file that failed to index during a rebuild).
// The logging module installs the sink; until then events are dropped.
// Nothing is ever printed from here.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vostrel::index::events {

struct Warning {
  std::string target;   // "vostrel::index"
  std::string message;  // e.g. "task parse failed; recording in files_meta"
  std::vector<std::pair<std::string, std::string>> fields;  // ("path", ...), ("error", ...)
};

using WarningSink = std::function<void(const Warning&)>;

// Installs `sink` for every later warning of the process (an empty function
// drops them) and returns the sink it replaces. Thread-safe.
WarningSink set_warning_sink(WarningSink sink);

// Hands `warning` to the installed sink, if any. Thread-safe.
void warn(const Warning& warning);

}  // namespace vostrel::index::events
