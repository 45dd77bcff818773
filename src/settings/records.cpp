#include "settings/records.h"

namespace vostrel::settings {

using json::Default;
using json::Kind;

const json::Enumeration& avatar_tone_enum() {
  static const json::Enumeration type =
      json::Enumeration("AvatarTone",
                        "The five avatar accent tones offered in the first-run wizard + Settings.\n"
                        "Each tone maps onto the desktop app's category colour palette (its `--cat-*` "
                        "variables) through a selector on the avatar's `data-tone` attribute.")
          .values({"blue", "teal", "amber", "rose", "violet"});
  return type;
}

const json::Enumeration& close_action_enum() {
  static const json::Enumeration type = json::Enumeration("CloseAction")
                                            .value("ask", "Ask the user via the first-time-close prompt.")
                                            .value("exit", "Quit the process.")
                                            .value("minimize", "Hide the window; keep the app running in the tray.");
  return type;
}

const json::Enumeration& language_enum() {
  static const json::Enumeration type =
      json::Enumeration("Language",
                        "Supported UI languages. Keep this list in step with the desktop app's `Lang`\n"
                        "union in `desktop/src/i18n/lang.ts` and with its locale bundles under\n"
                        "`desktop/src/i18n/locales/`.")
          .values({"en", "fr", "ko"});
  return type;
}

const json::Record& identity_record() {
  static const json::Record record =
      json::Record("Identity")
          .field("id", Kind::string(),
                 "Short, slug-style user id. Used as the value stored inside\n"
                 "each task's `assignees: [...]` list.")
          .field("display_name", Kind::string())
          .field("avatar_tone", Kind::ref(avatar_tone_enum()), Default("blue"),
                 "Avatar accent tone used by UI affordances (sidebar avatar, comment\n"
                 "authorship chips). Back-compat: settings.json written before this field\n"
                 "existed deserialize to the default tone.");
  return record;
}

const json::Record& startup_settings_record() {
  static const json::Record record =
      json::Record("StartupSettings",
                   "Startup-with-OS behavior. `launch_silent` is only meaningful when\n"
                   "`launch_at_login` is true — when both are set the autostart entry\n"
                   "fires the binary with `--silent` so the window stays hidden and only\n"
                   "the tray icon is visible.")
          .field("launch_at_login", Kind::boolean(), Default(false))
          .field("launch_silent", Kind::boolean(), Default(false));
  return record;
}

const json::Record& tray_settings_record() {
  static const json::Record record = json::Record("TraySettings", "Tray + window-close behavior.")
                                         .field("enabled", Kind::boolean())
                                         .field("close_action", Kind::ref(close_action_enum()));
  return record;
}

const json::Record& quiet_hours_settings_record() {
  static const json::Record record = json::Record("QuietHoursSettings")
                                         .field("enabled", Kind::boolean(), Default(false))
                                         .field("start", Kind::string(), Default("22:00"))
                                         .field("end", Kind::string(), Default("07:00"));
  return record;
}

const json::Record& notification_categories_record() {
  static const json::Record record = [] {
    json::Record r("NotificationCategories");
    for (const char* name : {"due_soon", "overdue", "mentions", "assignment", "sprint", "ai", "plugin", "updates"}) {
      r.field(name, Kind::boolean(), Default(true));
    }
    return r;
  }();
  return record;
}

const json::Record& notification_settings_record() {
  static const json::Record record =
      json::Record("NotificationSettings")
          .field("enabled", Kind::boolean(), Default(false))
          .field("sound", Kind::boolean(), Default(true))
          .field("lead_days", Kind::u8(), Default(1))
          .field("quiet_hours", Kind::ref(quiet_hours_settings_record()),
                 Default(quiet_hours_settings_record().default_object()))
          .field("categories", Kind::ref(notification_categories_record()),
                 Default(notification_categories_record().default_object()));
  return record;
}

// `me` and `language` take "unset" when a positional array ends before them,
// without the schema showing a default.
const json::Record& app_settings_record() {
  static const json::Record record =
      json::Record("AppSettings")
          .field("me", Kind::optional(Kind::ref(identity_record())), Default::unpublished(nullptr))
          .field("startup", Kind::ref(startup_settings_record()), Default(startup_settings_record().default_object()))
          .field("tray", Kind::ref(tray_settings_record()),
                 Default(nlohmann::json{{"close_action", "ask"}, {"enabled", true}}))
          .field("language", Kind::optional(Kind::ref(language_enum())), Default::unpublished(nullptr),
                 "Preferred UI language. `None` = \"use the OS locale on next boot\".\n"
                 "Once the user picks a value in Settings (or first-run OS detection\n"
                 "resolves), this is persisted explicitly.")
          .field("preview_features", Kind::boolean(), Default(false),
                 "Master \"show preview features\" toggle. When false (default), surfaces\n"
                 "that don't yet have wired backends — Editor/Files/Backup/AI/Integrations/\n"
                 "Notifications-master/Account/Advanced-experiments — render their stub\n"
                 "chrome but the controls are locked. Opt-in so users only see what\n"
                 "actually works in 1.0.")
          .field("auto_update", Kind::boolean(), Default(true),
                 "Auto-check GitHub Releases for a newer version on launch. Defaults to\n"
                 "`true` (matches the long-standing frontend default); persisted once the\n"
                 "user toggles it in Settings → Updates or the first-run wizard.")
          .field("notifications", Kind::ref(notification_settings_record()),
                 Default(notification_settings_record().default_object()),
                 "Desktop notification routing. Master opt-in is intentionally false by\n"
                 "default; category defaults are ready once the user grants OS permission.");
  return record;
}

}  // namespace vostrel::settings
