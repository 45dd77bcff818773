/*
 * Checks a plugin manifest and turns the first broken rule into a PluginError naming the
 * manifest's id. validate runs the rules in a fixed order and returns at the first error.
 * validate_identifier and validate_entry_path build on validate_len. The entry check splits the
 * path with components and checks each part as an identifier. Permissions are classed by the
 * caller's lookup, and repeated tool names or panel ids are caught with local sets.
 */
#include "plugins/validate.h"

#include <array>
#include <set>
#include <vector>

#include "json/writer.h"
#include "unicode/unicode.h"

namespace vostrel::plugins::validate {

namespace {

// The settings tabs of the desktop front end.
constexpr std::array<std::string_view, 6> kReservedPanelIds{"fields",  "general",   "updates",
                                                            "plugins", "shortcuts", "appearance"};

// C0 controls up to U+001F, plus DEL and the C1 range U+007F through U+009F, so U+00A0 passes.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<PluginError> fail(const std::string& id, std::string message) {
  return invalid(id, std::move(message));
}

// The path's components: '/' separators (repeats and a trailing one
// ignored), "." dropped after the first component.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The <= bound lets the text after the last slash be read once; at start == size that part is
  // empty and is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Empty parts come from repeated or trailing slashes and are dropped; a leading "." is kept so
    // validate_entry_path can reject it. Tracing "a//./b/": the parts "a", "", ".", "b" and ""
    // give [a, b].
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

PluginError invalid(const std::string& id, std::string message) {
  return PluginError::manifest_parse(id, std::move(message));
}

std::optional<PluginError> validate_len(const std::string& id, std::string_view field, std::string_view value,
                                        std::size_t max_chars) {
  const std::string f(field);
  if (value.empty()) return fail(id, f + " must be non-empty");
  // Length counts Unicode scalars, not bytes: "é" is two bytes but one character.
  if (unicode::count_scalars(value) > max_chars) {
    return fail(id, f + " must be at most " + std::to_string(max_chars) + " characters");
  }
  // decode_next advances pos past each scalar, so the loop needs no increment of its own.
  for (std::size_t pos = 0; pos < value.size();) {
    if (is_control(unicode::decode_next(value, pos)))
      return fail(id, f + " may not contain control characters");
  }
  return std::nullopt;
}

std::optional<PluginError> validate_identifier(const std::string& id, std::string_view field,
                                               std::string_view value) {
  if (auto e = validate_len(id, field, value, kMaxIdChars)) return e;
  const std::string f(field);
  // front() is reached only after validate_len has rejected an empty value.
  if (!is_ascii_alnum(value.front())) return fail(id, f + " must start with an ASCII letter or digit");
  for (char c : value) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.') {
      return fail(id, f + " may contain only ASCII letters, digits, '-', '_' and '.'");
    }
  }
  return std::nullopt;
}

std::optional<PluginError> validate_entry_path(const std::string& id, std::string_view entry) {
  if (auto e = validate_len(id, "entry", entry, kMaxEntryChars)) return e;
  for (char c : entry) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.' && c != '/') {
      return fail(id, "entry may contain only ASCII letters, digits, '-', '_', '.', and '/'");
    }
  }
  // The character check above admits no other root syntax, so a leading '/' is the only absolute
  // form left.
  if (entry.front() == '/') return fail(id, "entry must be relative");
  const auto parts = components(entry);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A "." survives components only as the first part, so checking index 0 covers every kept ".".
    if (parts[i] == ".." || (i == 0 && parts[i] == ".")) {
      return fail(id, "entry may not contain '.', '..', root, or prefix components");
    }
    if (auto e = validate_identifier(id, "entry component", parts[i])) return e;
  }
  const std::string_view file = parts.empty() ? std::string_view() : parts.back();
  const std::size_t dot = file.rfind('.');
  // The last part needs a dot that is not its first character, with exactly "wasm" after the last
  // dot: "a.b.wasm" passes, while "x.WASM" and "wasm" fail.
  if (dot == std::string_view::npos || dot == 0 || file.substr(dot + 1) != "wasm") {
    return fail(id, "entry must point to a .wasm file");
  }
  return std::nullopt;
}

std::optional<PluginError> validate(const types::PluginManifest& m, const OpLookup& op_classes) {
  const std::string& id = m.id;
  if (m.manifest_version != 1) {
    return fail(id, "manifest_version must be 1 for v1, got " + std::to_string(m.manifest_version));
  }
  if (auto e = validate_identifier(id, "id", m.id)) return e;
  if (auto e = validate_len(id, "name", m.name, kMaxNameChars)) return e;
  if (auto e = validate_len(id, "version", m.version, kMaxVersionChars)) return e;
  if (m.author) {
    if (auto e = validate_len(id, "author", *m.author, kMaxNameChars)) return e;
  }
  if (m.description) {
    if (auto e = validate_len(id, "description", *m.description, kMaxDescriptionChars)) return e;
  }
  if (m.entry) {
    if (auto e = validate_entry_path(id, *m.entry)) return e;
  }
  // Lists are bounded before their members are checked, so an oversized list fails without any
  // permission lookup.
  if (m.permissions.size() > kMaxListLength || m.mcp_tools.size() > kMaxListLength ||
      m.panels.size() > kMaxListLength) {
    return fail(id, "manifest may declare at most " + std::to_string(kMaxListLength) +
                        " permissions, tools, or panels");
  }
  for (const auto& permission : m.permissions) {
    // The first permission classed Unknown or Mutating ends validation; only ReadOnly lets the
    // loop go on.
    switch (op_classes(permission)) {
      case OpClass::Unknown:
        return PluginError::unknown_op(id, permission);
      case OpClass::Mutating:
        return PluginError::mutating_op(id, permission);
      case OpClass::ReadOnly:
        break;
    }
  }
  std::set<std::string> tool_names;
  for (const auto& tool : m.mcp_tools) {
    if (auto e = validate_identifier(id, "mcp_tools[].name", tool.name)) return e;
    if (auto e = validate_len(id, "mcp_tools[].description", tool.description, kMaxDescriptionChars))
      return e;
    if (tool.input_schema) {
      auto compact = json::compact(*tool.input_schema);
      // Size is measured on the compact serialization, so whitespace in the given schema does not
      // count; a schema that cannot be serialized gets the same error.
      if (!compact || compact->size() > kMaxInputSchemaBytes) {
        return fail(id, "mcp_tools[].input_schema must be at most " + std::to_string(kMaxInputSchemaBytes) +
                            " bytes");
      }
    }
    // insert reports false for a name already seen, so the second occurrence of a tool name is
    // returned as a reserved-name error.
    if (!tool_names.insert(tool.name).second) return PluginError::reserved_name(id, tool.name);
  }
  std::set<std::string> panel_ids;
  for (const auto& panel : m.panels) {
    if (auto e = validate_identifier(id, "panels[].id", panel.id)) return e;
    if (auto e = validate_len(id, "panels[].label", panel.label, kMaxNameChars)) return e;
    for (std::string_view reserved : kReservedPanelIds) {
      if (panel.id == reserved) return PluginError::reserved_name(id, panel.id);
    }
    // Reserved ids are checked before uniqueness, so a repeated reserved id is reported at its
    // first occurrence.
    if (!panel_ids.insert(panel.id).second) return PluginError::reserved_name(id, panel.id);
  }
  return std::nullopt;
}

}  // namespace vostrel::plugins::validate
