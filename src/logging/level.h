// Event severities, most severe last.
#pragma once

#include <optional>
#include <string_view>

namespace vostrel::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN" or "ERROR".
std::string_view level_name(Level level);

}  // namespace vostrel::logging
