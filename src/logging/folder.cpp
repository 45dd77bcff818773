/*
 * Looks after the log folder: finding the newest log file, deleting expired ones, pointing
 * latest.log at the newest and writing a JSON manifest. Each function lists the folder through
 * list_names and keeps entries whose name, read as lossy UTF-8, starts with "vostrel.log". It then
 * compares their lstat modification times. current_log_file stops at the first I/O error, while
 * remove_old_logs skips entries it cannot read or delete. refresh_latest_link and write_manifest
 * both call current_log_file and quietly give up when it fails.
 */
#include "logging/folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app_info.h"
#include "platform/user_dirs.h"
#include "unicode/unicode.h"

namespace vostrel::logging {

namespace {

constexpr std::string_view kLogPrefix = "vostrel.log";

// This is a prefix test only. "latest.log" and "log-manifest.json" never count, while a name such
// as "vostrel.log.old" does.
bool is_log_name(const std::filesystem::path& name) {
  return unicode::lossy_utf8(name.native()).starts_with(kLogPrefix);
}

// The entry's own modification time; the epoch when it cannot be read.
std::expected<timestamp::Timestamp, std::error_code> own_mtime(const std::filesystem::path& path) {
  struct stat info {};
  // lstat reads the entry itself, so for a symbolic link its own time is used, not its target's.
  if (::lstat(path.c_str(), &info) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  // Seconds plus the nanoseconds of st_mtim keep the full resolution of the time.
  return timestamp::Timestamp(std::chrono::seconds(info.st_mtim.tv_sec) +
                              std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// The folder's entry names, sorted by bytes.
std::expected<std::vector<std::filesystem::path>, std::error_code> list_names(
    const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> names;
  // The error_code forms of the constructor and increment report failures through `error` instead
  // of throwing.
  std::filesystem::directory_iterator it(folder, error);
  if (error) return std::unexpected(error);
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename());
  }
  if (error) return std::unexpected(error);
  // Sorting by raw bytes fixes the visiting order, and that order decides ties in
  // current_log_file.
  std::sort(names.begin(), names.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() < b.native();
  });
  return names;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::error_code> current_log_file(
    const std::filesystem::path& folder) {
  auto names = list_names(folder);
  if (!names) return std::unexpected(names.error());
  std::optional<std::filesystem::path> newest;
  timestamp::Timestamp newest_time{};
  for (const auto& name : *names) {
    if (!is_log_name(name)) continue;
    auto time = own_mtime(folder / name);
    if (!time) return std::unexpected(time.error());
    // The strict > keeps the earlier name, in byte order, when times are equal. An empty `newest`
    // takes the first log entry whatever its time.
    if (!newest || *time > newest_time) {
      newest = folder / name;
      newest_time = *time;
    }
  }
  return newest;
}

void remove_old_logs(const std::filesystem::path& folder, timestamp::Timestamp now) {
  auto names = list_names(folder);
  if (!names) return;
  // With kRetention at 14 days, a file last changed 15 days before `now` is removed and one
  // changed 13 days before is kept.
  timestamp::Timestamp cutoff = now - kRetention;
  for (const auto& name : *names) {
    if (!is_log_name(name)) continue;
    auto time = own_mtime(folder / name);
    if (!time) continue;
    if (*time < cutoff) {
      std::error_code ignored;
      std::filesystem::remove(folder / name, ignored);
    }
  }
}

void refresh_latest_link(const std::filesystem::path& folder) {
  auto newest = current_log_file(folder);
  if (!newest || !*newest) return;
  std::filesystem::path link = folder / "latest.log";
  std::error_code ignored;
  // The old link is removed first because create_symlink fails on an existing path. If creating
  // the new link then fails, no latest.log is left.
  std::filesystem::remove(link, ignored);
  // The link target is the bare file name, so the link resolves inside the folder even when the
  // folder is moved.
  std::filesystem::create_symlink((*newest)->filename(), link, ignored);
}

void write_manifest(const std::filesystem::path& folder) {
  auto newest = current_log_file(folder);
  // A listing error means no manifest is written. A folder without log files gets "current": null.
  if (!newest) return;
  // ordered_json keeps the keys in the order they are set here.
  nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
  manifest["log_dir"] = unicode::lossy_utf8(folder.native());
  manifest["current"] = *newest ? nlohmann::ordered_json(unicode::lossy_utf8((*newest)->filename().native()))
                                : nlohmann::ordered_json(nullptr);
  manifest["latest_symlink"] = "latest.log";
  manifest["rotation"] = "daily";
  // This is a literal and is not derived from kRetention.
  manifest["retention_days"] = 14;
  manifest["app_version"] = std::string(platform::kAppVersion);
  manifest["platform"] = std::string(platform::kPlatformName);
  // trunc replaces any earlier manifest. Stream errors are not checked, so a failed open or write
  // passes silently.
  std::ofstream out(folder / "log-manifest.json", std::ios::binary | std::ios::trunc);
  out << manifest.dump(2);
}

}  // namespace vostrel::logging
