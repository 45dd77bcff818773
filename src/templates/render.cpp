#include "templates/render.h"

#include <set>

namespace vostrel::templates::render {

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The length of the placeholder starting at `at`, its name in `name`; 0 when
// none starts there.
std::size_t placeholder_at(std::string_view text, std::size_t at, std::string_view& name) {
  if (text.substr(at, 2) != "{{") return 0;
  std::size_t end = at + 2;
  if (end >= text.size() || !is_name_start(text[end])) return 0;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (text.substr(end, 2) != "}}") return 0;
  name = text.substr(at + 2, end - at - 2);
  return end + 2 - at;
}

// Calls `on_text` with each run of plain text and `on_name` with each
// placeholder's name, in order.
template <class OnText, class OnName>
void scan(std::string_view text, OnText on_text, OnName on_name) {
  std::size_t plain = 0;
  std::size_t at = text.find("{{");
  while (at != std::string_view::npos) {
    std::string_view name;
    if (const std::size_t length = placeholder_at(text, at, name)) {
      on_text(text.substr(plain, at - plain));
      on_name(name);
      plain = at + length;
      at = text.find("{{", plain);
    } else {
      at = text.find("{{", at + 1);
    }
  }
  on_text(text.substr(plain));
}

}  // namespace

std::vector<std::string> discover_variables(std::string_view text) {
  std::set<std::string> names;
  scan(
      text, [](std::string_view) {}, [&](std::string_view name) { names.emplace(name); });
  return {names.begin(), names.end()};
}

std::string render(std::string_view text, const std::map<std::string, std::string>& vars) {
  std::string out;
  out.reserve(text.size());
  scan(
      text, [&](std::string_view plain) { out += plain; },
      [&](std::string_view name) {
        if (const auto it = vars.find(std::string(name)); it != vars.end()) out += it->second;
      });
  return out;
}

}  // namespace vostrel::templates::render
