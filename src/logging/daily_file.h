// The daily log file: "vostrel.log.YYYY-MM-DD" (UTC date) in the log folder,
// appended to, switched with the first line written after midnight UTC.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vostrel::logging {

// "vostrel.log." and the date, e.g. "vostrel.log.2024-03-09".
std::string daily_file_name(std::chrono::year_month_day date);

class DailyFile {
 public:
  // Creates or opens today's file in `folder` at once.
  static std::expected<DailyFile, std::error_code> open(std::filesystem::path folder);

  DailyFile(DailyFile&& other) noexcept;
  DailyFile& operator=(DailyFile&&) = delete;
  ~DailyFile();

  // Appends `line` to the file of the current UTC date; a failed write is
  // dropped (the console still has the line).
  void write(std::string_view line);

 private:
  DailyFile(std::filesystem::path folder, std::chrono::year_month_day date, int fd)
      : folder_(std::move(folder)), date_(date), fd_(fd) {}
  static std::expected<int, std::error_code> open_for(const std::filesystem::path& folder,
                                                      std::chrono::year_month_day date);

  std::filesystem::path folder_;
  std::chrono::year_month_day date_;
  int fd_;
};

}  // namespace vostrel::logging
