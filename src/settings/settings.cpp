/*
 * Locates, loads and saves the settings file: load decodes it with the AppSettings record
 * description from records.cpp, while save writes it through to_ordered, which lays the values out
 * by hand in the declared key order. The enum-to-name functions index the name arrays by the
 * enum's underlying value, so they rely on the enums and the arrays keeping the same order.
 */
#include "settings/settings.h"

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/read.h"
#include "json/writer.h"
#include "platform/user_dirs.h"
#include "settings/records.h"

namespace vostrel::settings {

namespace {

// ordered_json keeps insertion order, so the keys appear in the file in the order they are
// inserted here; me and language are inserted only when set, leaving their keys out otherwise.
nlohmann::ordered_json to_ordered(const AppSettings& value) {
  using nlohmann::ordered_json;
  ordered_json out = ordered_json::object();
  if (value.me) {
    out["me"] = ordered_json{{"id", value.me->id},
                             {"display_name", value.me->display_name},
                             {"avatar_tone", avatar_tone_name(value.me->avatar_tone)}};
  }
  out["startup"] = ordered_json{{"launch_at_login", value.startup.launch_at_login},
                                {"launch_silent", value.startup.launch_silent}};
  out["tray"] = ordered_json{{"enabled", value.tray.enabled},
                             {"close_action", close_action_name(value.tray.close_action)}};
  if (value.language) out["language"] = language_name(*value.language);
  out["preview_features"] = value.preview_features;
  out["auto_update"] = value.auto_update;
  const auto& n = value.notifications;
  const auto& c = n.categories;
  out["notifications"] = ordered_json{
      {"enabled", n.enabled},
      {"sound", n.sound},
      {"lead_days", n.lead_days},
      {"quiet_hours",
       ordered_json{
           {"enabled", n.quiet_hours.enabled}, {"start", n.quiet_hours.start}, {"end", n.quiet_hours.end}}},
      {"categories", ordered_json{{"due_soon", c.due_soon},
                                  {"overdue", c.overdue},
                                  {"mentions", c.mentions},
                                  {"assignment", c.assignment},
                                  {"sprint", c.sprint},
                                  {"ai", c.ai},
                                  {"plugin", c.plugin},
                                  {"updates", c.updates}}},
  };
  return out;
}

}  // namespace

// Serves as the initializer of QuietHoursSettings::end and must match the "07:00" default in the
// record description.
std::string default_quiet_end() { return "07:00"; }

// For example, AvatarTone::Rose has the underlying value 3, so its name is "rose".
std::string_view avatar_tone_name(AvatarTone tone) {
  return kAvatarToneNames[static_cast<std::size_t>(tone)];
}
std::string_view close_action_name(CloseAction action) {
  return kCloseActionNames[static_cast<std::size_t>(action)];
}
std::string_view language_name(Language language) {
  return kLanguageNames[static_cast<std::size_t>(language)];
}

nlohmann::json avatar_tone_json(AvatarTone tone) { return std::string(avatar_tone_name(tone)); }

std::optional<std::filesystem::path> settings_path() {
  // The environment path takes precedence over the configuration folder, even when that folder
  // exists.
  if (auto chosen = platform::env_text("VOSTREL_SETTINGS_PATH")) return std::filesystem::path(*chosen);
  auto config = platform::config_dir();
  if (!config) return std::nullopt;
  return *config / "vostrel" / "settings.json";
}

Result<AppSettings> load() {
  auto path = settings_path();
  if (!path) return AppSettings{};
  std::error_code unknown;
  auto status = std::filesystem::status(*path, unknown);
  // Any failure to query the path, and not only a missing file, falls back to the defaults; a file
  // that exists but cannot be read still fails below.
  if (unknown || status.type() == std::filesystem::file_type::not_found) return AppSettings{};
  // The read is bounded by kJsonRecordLimit.
  auto bytes = fs::read::read_file(*path, fs::read::kJsonRecordLimit);
  if (!bytes) return fail(bytes.error());
  auto settings = json::record_of<AppSettings>().decode_file_text(*bytes);
  if (!settings) return fail(VostrelError::parse(*path, "settings.json: " + settings.error()));
  return std::move(*settings);
}

Status save(const AppSettings& value) {
  auto path = settings_path();
  if (!path) return fail(VostrelError::internal("no platform config dir available for settings"));
  std::filesystem::path parent = path->parent_path();
  // A bare file name has an empty parent, and then no folder is made.
  if (!parent.empty()) {
    if (auto made = fs::create_folder(parent); !made) return made;
  }
  auto text = json::pretty(to_ordered(value));
  if (!text) return fail(text.error());
  return fs::atomic::atomic_write(*path, *text);
}

}  // namespace vostrel::settings
