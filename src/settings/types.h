// The per-user settings record ("settings.json"). Only the identity is acted
// on by this system; the rest is kept for the desktop front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vostrel::settings {

// Declaration order is the order of the names.
enum class AvatarTone { Blue, Teal, Amber, Rose, Violet };
enum class CloseAction { Ask, Exit, Minimize };
enum class Language { En, Fr, Ko };

struct Identity {
  std::string id;  // slug stored in a task's `assignees`
  std::string display_name;
  AvatarTone avatar_tone = AvatarTone::Blue;
  bool operator==(const Identity&) const = default;
};

struct StartupSettings {
  bool launch_at_login = false;
  bool launch_silent = false;
  bool operator==(const StartupSettings&) const = default;
};

struct TraySettings {
  bool enabled = true;
  CloseAction close_action = CloseAction::Ask;
  bool operator==(const TraySettings&) const = default;
};

// "07:00": the end of the default quiet hours.
std::string default_quiet_end();

struct QuietHoursSettings {
  bool enabled = false;
  std::string start = "22:00";
  std::string end = default_quiet_end();
  bool operator==(const QuietHoursSettings&) const = default;
};

struct NotificationCategories {
  bool due_soon = true;
  bool overdue = true;
  bool mentions = true;
  bool assignment = true;
  bool sprint = true;
  bool ai = true;
  bool plugin = true;
  bool updates = true;
  bool operator==(const NotificationCategories&) const = default;
};

struct NotificationSettings {
  bool enabled = false;
  bool sound = true;
  std::uint8_t lead_days = 1;
  QuietHoursSettings quiet_hours;
  NotificationCategories categories;
  bool operator==(const NotificationSettings&) const = default;
};

// Default-constructed: the settings used when there is no file.
struct AppSettings {
  std::optional<Identity> me;
  StartupSettings startup;
  TraySettings tray;
  std::optional<Language> language;
  bool preview_features = false;
  bool auto_update = true;
  NotificationSettings notifications;
  bool operator==(const AppSettings&) const = default;
};

// "blue", "teal", "amber", "rose", "violet".
std::string_view avatar_tone_name(AvatarTone tone);
// "ask", "exit", "minimize".
std::string_view close_action_name(CloseAction action);
// "en", "fr", "ko".
std::string_view language_name(Language language);

}  // namespace vostrel::settings
