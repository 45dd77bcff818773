// The command line's one error type. A command returns it; `cli::run` prints
// its display text as "error: {}" on standard error and exits with its status.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <system_error>

#include "error/error.h"
#include "workspace/error.h"

namespace vostrel::cli::error {

class CliError {
 public:
  enum class Kind { Core, Io, InvalidInput, NotFound, NoProject, Serialization, Other };

  // A library error, passed on unchanged; its exit status follows its kind.
  static CliError core(VostrelError error);
  // An operating-system I/O error ("io error: {}", status 4).
  static CliError io(std::error_code error);
  // Shorthand for io() with an errno value.
  static CliError io_errno(int errnum);
  // A bad option value found by the command itself (status 2).
  static CliError invalid_input(std::string text);
  // Something the user named does not exist (status 3).
  static CliError not_found(std::string text);
  // A project that could not be found or opened, with the same text: no
  // project (status 3), the io error or the library error.
  static CliError open_failed(workspace::OpenError error);
  // A JSON rendering failure, carrying the JSON library's message (status 1).
  static CliError serialization(std::string json_error);
  // A plain message, printed as it stands (status 1).
  static CliError other(std::string text);

  Kind kind() const { return kind_; }
  // The display text, e.g. "not found: task T-001".
  std::string message() const;
  // 0-4 exit status: see the table in error.cpp.
  int exit_status() const;
  // The carried library error, for Core only.
  const std::optional<VostrelError>& core_error() const { return core_; }

 private:
  CliError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::optional<VostrelError> core_;
};

// What every command function returns.
using CliResult = std::expected<void, CliError>;

// Turns an error into the unexpected value a CliResult carries.
inline std::unexpected<CliError> fail(CliError e) { return std::unexpected(std::move(e)); }

}  // namespace vostrel::cli::error
