/*
 * Opens the log file named for a calendar date in a folder and appends lines to it, reopening when
 * the date changes. open takes today's date and fails when that first open fails. write checks the
 * date again on every call, so the switch happens with the first line written after the day
 * changes. A failed reopen keeps the earlier descriptor, and fd_ of -1 means there is no file.
 */
#include "logging/daily_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "timestamp/timestamp.h"

namespace vostrel::logging {

namespace {

// The date is timestamp::now() cut down to whole days, so it changes at that clock's day boundary.
std::chrono::year_month_day today() {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(timestamp::now())};
}

}  // namespace

std::string daily_file_name(std::chrono::year_month_day date) {
  // Fields are zero-padded: year 2024, month 3, day 9 gives "vostrel.log.2024-03-09".
  return fmt::format("vostrel.log.{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::expected<int, std::error_code> DailyFile::open_for(const std::filesystem::path& folder,
                                                        std::chrono::year_month_day date) {
  std::filesystem::path path = folder / daily_file_name(date);
  // O_APPEND puts each write at the current end of the file. O_CREAT with mode 0644 (less the
  // umask) creates a missing file, and O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return fd;
}

std::expected<DailyFile, std::error_code> DailyFile::open(std::filesystem::path folder) {
  auto date = today();
  auto fd = open_for(folder, date);
  if (!fd) return std::unexpected(fd.error());
  return DailyFile(std::move(folder), date, *fd);
}

DailyFile::DailyFile(DailyFile&& other) noexcept
    : folder_(std::move(other.folder_)), date_(other.date_), fd_(other.fd_) {
  // Leaving -1 in the source makes its destructor skip close, so the descriptor is closed only
  // once.
  other.fd_ = -1;
}

DailyFile::~DailyFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DailyFile::write(std::string_view line) {
  auto date = today();
  // A missing descriptor also triggers a new attempt to open, not just a new date.
  if (date != date_ || fd_ < 0) {
    auto fd = open_for(folder_, date);
    if (fd) {
      // The old descriptor is closed only after the new one has opened, so when the open fails,
      // lines keep going to the previous file.
      if (fd_ >= 0) ::close(fd_);
      fd_ = *fd;
      date_ = date;
    }
  }
  if (fd_ < 0) return;
  // After a short write the rest is written on the next pass. EINTR retries, and any other error
  // drops what is left of the line.
  while (!line.empty()) {
    ssize_t written = ::write(fd_, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace vostrel::logging
