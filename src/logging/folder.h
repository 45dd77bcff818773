// Upkeep of the log folder at set-up: deleting old log files, pointing
// "latest.log" at the newest one and rewriting "log-manifest.json".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "timestamp/timestamp.h"

namespace vostrel::logging {

// Log files are kept this long (14 days).
inline constexpr std::chrono::seconds kRetention{1209600};

// The newest entry of `folder` whose name begins with "vostrel.log" (by its
// own modification time, not following links; the first one wins a tie), or
// nothing when there is none; the I/O error met while looking.
std::expected<std::optional<std::filesystem::path>, std::error_code> current_log_file(
    const std::filesystem::path& folder);

// Deletes every entry whose name begins with "vostrel.log" and whose own
// modification time is earlier than `now` minus the retention. Failures are
// skipped.
void remove_old_logs(const std::filesystem::path& folder, timestamp::Timestamp now);

// Replaces "latest.log" by a relative symbolic link to the newest log file.
// Failures are ignored; nothing happens when there is no log file.
void refresh_latest_link(const std::filesystem::path& folder);

// Writes "log-manifest.json" (pretty, two-space indentation, no final
// newline) describing `folder` as chosen. Failures are ignored.
void write_manifest(const std::filesystem::path& folder);

}  // namespace vostrel::logging
