// The one error of finding and opening a project. Each front end turns it
// into its own form; the display text is shared so that they read alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "error/error.h"

namespace vostrel::workspace {

class OpenError {
 public:
  enum class Kind { NoProject, Io, Core };

  // No project at or above `start`; invalid UTF-8 in the path is shown as
  // U+FFFD.
  static OpenError no_project(const std::filesystem::path& start);
  // The current folder could not be determined.
  static OpenError io(std::error_code error);
  // A library failure while opening the project found, passed on unchanged.
  static OpenError core(VostrelError error);

  Kind kind() const { return kind_; }
  // "no project found at {start} (and no `.vostrel/project.json` in any
  // parent)", "io error: {operating-system text}" or the library error's own
  // display text.
  std::string message() const;
  // The operating-system error, for Io only.
  std::error_code io_error() const { return io_; }
  // The library error, for Core only.
  const std::optional<VostrelError>& core_error() const { return core_; }

 private:
  explicit OpenError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string start_;
  std::error_code io_;
  std::optional<VostrelError> core_;
};

}  // namespace vostrel::workspace
