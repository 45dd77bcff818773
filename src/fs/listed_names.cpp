/*
 * Judges names by their text alone, never touching disk: a path is listed when no folder on it is
 * hidden and its last name is a visible .md file.
 */
#include "fs/listed_names.h"

#include "unicode/unicode.h"

namespace vostrel::fs {

bool is_hidden_name(std::string_view name) { return unicode::is_valid_utf8(name) && name.starts_with('.'); }

bool is_listed_markdown_name(std::string_view name) {
  if (!unicode::is_valid_utf8(name) || name.starts_with('.')) return false;
  auto dot = name.rfind('.');
  // The last dot counts: "a.b.md" passes, while "md" and "a.MD" fail.
  return dot != std::string_view::npos && name.substr(dot + 1) == "md";
}

bool is_listed_folder_path(const std::filesystem::path& rel) {
  for (const auto& part : rel) {
    if (is_hidden_name(part.native())) return false;
  }
  return true;
}

bool is_listed_markdown_path(const std::filesystem::path& rel) {
  return rel.has_filename() && is_listed_folder_path(rel.parent_path()) &&
         is_listed_markdown_name(rel.filename().native());
}

}  // namespace vostrel::fs
