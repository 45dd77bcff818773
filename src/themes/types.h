// The theme records: one theme file (ThemeManifest) and one line of a theme
// list (ThemeSummary). Unlike most records, the readable ones refuse keys they
// do not know.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"

namespace vostrel::themes::types {

// The base palette; declaration order is the order of the names.
enum class ThemeBase { Dark, Light };

// "dark" or "light".
std::string_view to_string(ThemeBase base);

// The enumeration "ThemeBase": "dark", "light".
const json::Enumeration& theme_base_type();

// The front end's motion factor; stored and returned, never used here.
struct ThemeMotion {
  std::optional<float> multiplier;
  bool operator==(const ThemeMotion&) const = default;
};

// Corner radii of the four sizes, passed through to the front end.
struct ThemeRadii {
  std::optional<float> sm;
  std::optional<float> md;
  std::optional<float> lg;
  std::optional<float> xl;
  bool operator==(const ThemeRadii&) const = default;
};

// One theme file. Tokens map CSS custom property names to CSS values; neither
// is checked.
struct ThemeManifest {
  std::optional<std::string> schema;  // "$schema": recorded, never fetched
  std::string id;
  std::string name;
  std::optional<std::string> author;
  std::string version;
  ThemeBase base = ThemeBase::Dark;
  std::map<std::string, std::string> tokens;
  std::optional<ThemeMotion> motion;
  std::optional<ThemeRadii> radii;
  bool operator==(const ThemeManifest&) const = default;
};

// One theme in a theme list (only written).
struct ThemeSummary {
  std::string id;
  std::string name;
  ThemeBase base = ThemeBase::Dark;
  bool builtin = false;
  bool operator==(const ThemeSummary&) const = default;
};

const json::BoundRecord<ThemeMotion>& bound_record(std::type_identity<ThemeMotion>);
const json::BoundRecord<ThemeRadii>& bound_record(std::type_identity<ThemeRadii>);
const json::BoundRecord<ThemeManifest>& bound_record(std::type_identity<ThemeManifest>);
const json::BoundRecord<ThemeSummary>& bound_record(std::type_identity<ThemeSummary>);

// Reads a theme file's text: exactly one JSON value (after an optional
// UTF-8 byte-order mark), keys the record does not know refused, every
// message ending in " at line L column C".
std::expected<ThemeManifest, std::string> parse_manifest(std::string_view text);

}  // namespace vostrel::themes::types

template <>
struct vostrel::json::Value<vostrel::themes::types::ThemeBase> {
  static std::expected<themes::types::ThemeBase, std::string> from(const nlohmann::json& v) {
    return v.get_ref<const std::string&>() == "light" ? themes::types::ThemeBase::Light
                                                      : themes::types::ThemeBase::Dark;
  }
  static nlohmann::json to(themes::types::ThemeBase v) { return std::string(themes::types::to_string(v)); }
};
