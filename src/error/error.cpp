/*
 * Builds VostrelError values through named factories, each fixing the kind and which of path, text
 * and error code it fills. The error is then rendered as a short code, a one-line message or a
 * JSON object. Paths become UTF-8 display text once, at construction. Only the FS factories store
 * an error code; the others pass an empty one.
 */
#include "error/error.h"

#include <fmt/format.h>

#include "error/os_error.h"
#include "unicode/unicode.h"

namespace vostrel::error {

namespace {

std::string display_path(const std::filesystem::path& path) { return unicode::lossy_utf8(path.native()); }

}  // namespace

VostrelError VostrelError::fs(const std::filesystem::path& path, std::error_code source) {
  return VostrelError(ErrorKind::Fs, display_path(path), os_error_text(source), source);
}

VostrelError VostrelError::fs_errno(const std::filesystem::path& path, int errnum) {
  // With the generic category, the code compares equal to std::errc values, so ENOENT tests equal
  // to no_such_file_or_directory.
  return fs(path, std::error_code(errnum, std::generic_category()));
}

VostrelError VostrelError::fs_custom(const std::filesystem::path& path, std::errc kind, std::string text) {
  // The text is stored as given rather than through os_error_text, so it shows without an "(os
  // error N)" suffix.
  return VostrelError(ErrorKind::Fs, display_path(path), std::move(text), std::make_error_code(kind));
}

VostrelError VostrelError::parse(const std::filesystem::path& path, std::string detail) {
  return VostrelError(ErrorKind::Parse, display_path(path), std::move(detail), {});
}

VostrelError VostrelError::index(std::string message) {
  return VostrelError(ErrorKind::Index, {}, std::move(message), {});
}

VostrelError VostrelError::search(std::string message) {
  return VostrelError(ErrorKind::Search, {}, std::move(message), {});
}

VostrelError VostrelError::serde(std::string message) {
  return VostrelError(ErrorKind::Serde, {}, std::move(message), {});
}

VostrelError VostrelError::internal(std::string message) {
  return VostrelError(ErrorKind::Internal, {}, std::move(message), {});
}

std::string_view VostrelError::code() const {
  switch (kind_) {
    case ErrorKind::Fs:
      return "FS";
    case ErrorKind::Parse:
      return "PARSE";
    case ErrorKind::Index:
      return "INDEX";
    case ErrorKind::Search:
      return "SEARCH";
    case ErrorKind::Serde:
      return "SERDE";
    case ErrorKind::Internal:
      return "INTERNAL";
  }
  // Reached only when kind_ holds a value outside the enumerators.
  return "INTERNAL";
}

std::string VostrelError::message() const {
  switch (kind_) {
    case ErrorKind::Fs:
      return fmt::format("filesystem error at {}: {}", path_, text_);
    case ErrorKind::Parse:
      return fmt::format("parse error in {}: {}", path_, text_);
    case ErrorKind::Index:
      return "index error: " + text_;
    case ErrorKind::Search:
      return "search error: " + text_;
    case ErrorKind::Serde:
      return "serialization error: " + text_;
    case ErrorKind::Internal:
      return "internal error: " + text_;
  }
  return text_;
}

nlohmann::json VostrelError::context_json() const {
  nlohmann::json context = nlohmann::json::object();
  // Only FS and PARSE fill path_. For FS the operating-system text appears only in the message.
  if (kind_ == ErrorKind::Fs || kind_ == ErrorKind::Parse) context["path"] = path_;
  if (kind_ == ErrorKind::Parse) context["detail"] = text_;
  return context;
}

nlohmann::json VostrelError::to_json() const {
  // nlohmann::json objects keep their keys sorted, so the output order follows the key names.
  return nlohmann::json{{"code", code()}, {"context", context_json()}, {"message", message()}};
}

}  // namespace vostrel::error
