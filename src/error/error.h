// The library's one error type. Every fallible function of the store, index
// and operation layers returns Result<T>; front ends turn the error into their
// own forms (exit status, JSON-RPC error) at the edge.
//
// An error is passed up by hand, one check after each call, in plain C++
// (no macro), with `fail` below:
//
//   auto bytes = read_file(path, limit);
//   if (!bytes) return fail(bytes.error());
//   if (auto st = tx->commit(); !st) return fail(st.error());
//
// A function that itself returns Status may hand on a failed Status as it
// is: `if (!st) return st;`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

namespace vostrel::error {

// Declaration order is the order of the code table.
enum class ErrorKind { Fs, Parse, Index, Search, Serde, Internal };

class VostrelError {
 public:
  // A file operation on `path` failed with the operating-system error `source`.
  static VostrelError fs(const std::filesystem::path& path, std::error_code source);
  // Shorthand: an errno value, as returned by a failed system call.
  static VostrelError fs_errno(const std::filesystem::path& path, int errnum);
  // One of our own causes (e.g. "path escapes project root"), printed bare.
  // `kind` is the errc that callers may branch on.
  static VostrelError fs_custom(const std::filesystem::path& path, std::errc kind, std::string text);
  static VostrelError parse(const std::filesystem::path& path, std::string detail);
  static VostrelError index(std::string message);
  static VostrelError search(std::string message);
  static VostrelError serde(std::string message);
  static VostrelError internal(std::string message);

  ErrorKind kind() const { return kind_; }
  // "FS", "PARSE", "INDEX", "SEARCH", "SERDE" or "INTERNAL".
  std::string_view code() const;
  // The one-line display text, without a trailing line break.
  std::string message() const;
  // {"path"} for FS, {"path","detail"} for PARSE, {} otherwise.
  nlohmann::json context_json() const;
  // {"code","context","message"} (keys sorted).
  nlohmann::json to_json() const;

  // FS and PARSE: the path as display text (invalid UTF-8 shown as U+FFFD).
  const std::string& path() const { return path_; }
  // PARSE: the detail; INDEX/SEARCH/SERDE/INTERNAL: the message text;
  // FS: the operating-system error text.
  const std::string& text() const { return text_; }
  // FS only: the operating-system error (its kind stays testable, e.g.
  // os_error() == std::errc::no_such_file_or_directory).
  std::error_code os_error() const { return os_error_; }

 private:
  VostrelError(ErrorKind kind, std::string path, std::string text, std::error_code os_error)
      : kind_(kind), path_(std::move(path)), text_(std::move(text)), os_error_(os_error) {}

  ErrorKind kind_;
  std::string path_;
  std::string text_;
  std::error_code os_error_;
};

}  // namespace vostrel::error

namespace vostrel {

template <class T>
using Result = std::expected<T, error::VostrelError>;
using Status = std::expected<void, error::VostrelError>;
using error::VostrelError;

// Turns an error into the unexpected value a Result carries.
inline std::unexpected<VostrelError> fail(VostrelError e) { return std::unexpected(std::move(e)); }

}  // namespace vostrel
