#include "fs/listed_names.h"

#include "unicode/unicode.h"

namespace vostrel::fs {

bool is_hidden_name(std::string_view name) { return unicode::is_valid_utf8(name) && name.starts_with('.'); }

bool is_listed_markdown_name(std::string_view name) {
  if (!unicode::is_valid_utf8(name) || name.starts_with('.')) return false;
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "md";
}

}  // namespace vostrel::fs
