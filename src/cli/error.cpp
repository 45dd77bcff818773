/*
 * Builds CliError values and derives their display text and exit status. Each factory picks a
 * Kind, and only core() sets the carried library error. open_failed reuses core() and io(), so an
 * open failure gets the same text and status as those errors. message() and exit_status() both
 * switch on the kind, with Core deferring to the carried error.
 */
#include "cli/error.h"

#include "error/os_error.h"

namespace vostrel::cli::error {

CliError CliError::core(VostrelError error) {
  // Core leaves the text empty; its message and status come from core_ alone.
  CliError e(Kind::Core, {});
  e.core_ = std::move(error);
  return e;
}

CliError CliError::io(std::error_code error) {
  return CliError(Kind::Io, vostrel::error::os_error_text(error));
}

CliError CliError::io_errno(int errnum) { return io(std::error_code(errnum, std::generic_category())); }

CliError CliError::invalid_input(std::string text) { return CliError(Kind::InvalidInput, std::move(text)); }

CliError CliError::not_found(std::string text) { return CliError(Kind::NotFound, std::move(text)); }

CliError CliError::open_failed(workspace::OpenError error) {
  switch (error.kind()) {
    case workspace::OpenError::Kind::NoProject:
      return CliError(Kind::NoProject, error.message());
    case workspace::OpenError::Kind::Io:
      return io(error.io_error());
    case workspace::OpenError::Kind::Core:
      break;
  }
  // The Core case leaves the switch so it can share this return.
  return core(*error.core_error());
}

CliError CliError::serialization(std::string json_error) {
  return CliError(Kind::Serialization, std::move(json_error));
}

CliError CliError::other(std::string text) { return CliError(Kind::Other, std::move(text)); }

std::string CliError::message() const {
  switch (kind_) {
    case Kind::Core:
      // core_ is set for Core, since only core() creates that kind and the constructor is private.
      return core_->message();
    case Kind::Io:
      return "io error: " + text_;
    case Kind::InvalidInput:
      return "invalid input: " + text_;
    case Kind::NotFound:
      return "not found: " + text_;
    case Kind::NoProject:
      return text_;
    case Kind::Serialization:
      return "serialization error: " + text_;
    case Kind::Other:
      return text_;
  }
  // Reached only with a value outside the enum.
  return text_;
}

// 0 success; 1 everything else; 2 invalid input or PARSE; 3 not found or no
// project; 4 FS or I/O.
int CliError::exit_status() const {
  switch (kind_) {
    case Kind::Core:
      // A Core error of kind Fs exits 4, like an Io error, and one of kind Parse exits 2, like
      // invalid input.
      switch (core_->kind()) {
        case vostrel::error::ErrorKind::Fs:
          return 4;
        case vostrel::error::ErrorKind::Parse:
          return 2;
        case vostrel::error::ErrorKind::Index:
        case vostrel::error::ErrorKind::Search:
        case vostrel::error::ErrorKind::Serde:
        case vostrel::error::ErrorKind::Internal:
          return 1;
      }
      return 1;
    case Kind::Io:
      return 4;
    case Kind::InvalidInput:
      return 2;
    case Kind::NotFound:
    case Kind::NoProject:
      return 3;
    case Kind::Serialization:
    case Kind::Other:
      return 1;
  }
  return 1;
}

}  // namespace vostrel::cli::error
