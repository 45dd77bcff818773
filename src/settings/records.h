// The record descriptions of the settings types: what the settings reader
// decodes with and what the schema bundle publishes.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/bound_record.h"
#include "settings/types.h"

namespace vostrel::settings {

const json::BoundRecord<AppSettings>& bound_record(std::type_identity<AppSettings>);
const json::BoundRecord<Identity>& bound_record(std::type_identity<Identity>);
const json::BoundRecord<StartupSettings>& bound_record(std::type_identity<StartupSettings>);
const json::BoundRecord<TraySettings>& bound_record(std::type_identity<TraySettings>);
const json::BoundRecord<NotificationSettings>& bound_record(std::type_identity<NotificationSettings>);
const json::BoundRecord<QuietHoursSettings>& bound_record(std::type_identity<QuietHoursSettings>);
const json::BoundRecord<NotificationCategories>& bound_record(std::type_identity<NotificationCategories>);
const json::Enumeration& avatar_tone_enum();
const json::Enumeration& close_action_enum();
const json::Enumeration& language_enum();

// The names of the enumerations' values, in declaration order.
inline constexpr std::array<std::string_view, 5> kAvatarToneNames{"blue", "teal", "amber", "rose", "violet"};
inline constexpr std::array<std::string_view, 3> kCloseActionNames{"ask", "exit", "minimize"};
inline constexpr std::array<std::string_view, 3> kLanguageNames{"en", "fr", "ko"};

// A settings enumeration held as its name, one of `names`.
template <class E, const auto& names>
struct NamedValue {
  static std::expected<E, std::string> from(const nlohmann::json& v) {
    const auto& name = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<E>(i);
    }
    return std::unexpected("unknown name `" + name + "`");  // its description lets only names through
  }
  static nlohmann::json to(E value) { return std::string(names[static_cast<std::size_t>(value)]); }
};

}  // namespace vostrel::settings

namespace vostrel::json {

template <>
struct Value<settings::AvatarTone> : settings::NamedValue<settings::AvatarTone, settings::kAvatarToneNames> {
};
template <>
struct Value<settings::CloseAction>
    : settings::NamedValue<settings::CloseAction, settings::kCloseActionNames> {};
template <>
struct Value<settings::Language> : settings::NamedValue<settings::Language, settings::kLanguageNames> {};

}  // namespace vostrel::json
