/*
 * Describes each settings type as a JSON record or enumeration, one function per type, each
 * building its description once in a function-local static on its first call and returning that
 * same object on every later call. Records that hold other records fetch the nested descriptions
 * through json::record_of and reuse their default objects as the field defaults, so each nested
 * default is spelled out in one place only. The enumerations list the names the descriptions
 * admit, but decoding to the C++ enums goes through NamedValue and the name arrays in records.h,
 * so the two lists must stay in the same order.
 */
#include "settings/records.h"

namespace vostrel::settings {

using json::Default;
using json::Kind;

// The names here must match kAvatarToneNames entry for entry: a name listed only here passes the
// description and then fails in NamedValue::from as an unknown name, and a changed order maps
// names onto the wrong AvatarTone.
const json::Enumeration& avatar_tone_enum() {
  static const json::Enumeration type =
      json::Enumeration("AvatarTone",
                        "The five avatar accent tones offered in the first-run wizard + Settings.\n"
                        "Each tone maps onto the desktop app's category colour palette (its `--cat-*` "
                        "variables) through a selector on the avatar's `data-tone` attribute.")
          .values({"blue", "teal", "amber", "rose", "violet"});
  return type;
}

// The same order rule as the tones applies: ask, exit and minimize are indices 0 to 2 of
// CloseAction through kCloseActionNames.
const json::Enumeration& close_action_enum() {
  static const json::Enumeration type =
      json::Enumeration("CloseAction")
          .value("ask", "Ask the user via the first-time-close prompt.")
          .value("exit", "Quit the process.")
          .value("minimize", "Hide the window; keep the app running in the tray.");
  return type;
}

// A new language goes here, into kLanguageNames and into the Language enum, at the same position
// in all three.
const json::Enumeration& language_enum() {
  static const json::Enumeration type =
      json::Enumeration("Language",
                        "Supported UI languages. Keep this list in step with the desktop app's `Lang`\n"
                        "union in `desktop/src/i18n/lang.ts` and with its locale bundles under\n"
                        "`desktop/src/i18n/locales/`.")
          .values({"en", "fr", "ko"});
  return type;
}

// id and display_name carry no Default, unlike avatar_tone, whose default "blue" is the name of
// AvatarTone::Blue, the struct's own initial value.
const json::BoundRecord<Identity>& bound_record(std::type_identity<Identity>) {
  static const auto record =
      json::BoundRecord<Identity>("Identity")
          .field("id", &Identity::id, Kind::string(),
                 "Short, slug-style user id. Used as the value stored inside\n"
                 "each task's `assignees: [...]` list.")
          .field("display_name", &Identity::display_name, Kind::string())
          .field("avatar_tone", &Identity::avatar_tone, Kind::ref(avatar_tone_enum()), Default("blue"),
                 "Avatar accent tone used by UI affordances (sidebar avatar, comment\n"
                 "authorship chips). Back-compat: settings.json written before this field\n"
                 "existed deserialize to the default tone.");
  return record;
}

const json::BoundRecord<StartupSettings>& bound_record(std::type_identity<StartupSettings>) {
  static const auto record =
      json::BoundRecord<StartupSettings>(
          "StartupSettings",
          "Startup-with-OS behavior. `launch_silent` is only meaningful when\n"
          "`launch_at_login` is true — when both are set the autostart entry\n"
          "fires the binary with `--silent` so the window stays hidden and only\n"
          "the tray icon is visible.")
          .field("launch_at_login", &StartupSettings::launch_at_login, Kind::boolean(), Default(false))
          .field("launch_silent", &StartupSettings::launch_silent, Kind::boolean(), Default(false));
  return record;
}

// Neither field has a default of its own; the default for the whole tray object is the literal in
// the AppSettings description, close_action "ask" and enabled true, which must agree with
// TraySettings' initializers.
const json::BoundRecord<TraySettings>& bound_record(std::type_identity<TraySettings>) {
  static const auto record =
      json::BoundRecord<TraySettings>("TraySettings", "Tray + window-close behavior.")
          .field("enabled", &TraySettings::enabled, Kind::boolean())
          .field("close_action", &TraySettings::close_action, Kind::ref(close_action_enum()));
  return record;
}

// These defaults repeat QuietHoursSettings' initializers; "07:00" is also what default_quiet_end
// returns in settings.cpp, so a change must be made in both places.
const json::BoundRecord<QuietHoursSettings>& bound_record(std::type_identity<QuietHoursSettings>) {
  static const auto record =
      json::BoundRecord<QuietHoursSettings>("QuietHoursSettings")
          .field("enabled", &QuietHoursSettings::enabled, Kind::boolean(), Default(false))
          .field("start", &QuietHoursSettings::start, Kind::string(), Default("22:00"))
          .field("end", &QuietHoursSettings::end, Kind::string(), Default("07:00"));
  return record;
}

// Every category defaults to true, matching NotificationCategories; the master opt-in is
// NotificationSettings::enabled, which defaults to false.
const json::BoundRecord<NotificationCategories>& bound_record(std::type_identity<NotificationCategories>) {
  using C = NotificationCategories;
  static const auto record = json::BoundRecord<C>("NotificationCategories")
                                 .field("due_soon", &C::due_soon, Kind::boolean(), Default(true))
                                 .field("overdue", &C::overdue, Kind::boolean(), Default(true))
                                 .field("mentions", &C::mentions, Kind::boolean(), Default(true))
                                 .field("assignment", &C::assignment, Kind::boolean(), Default(true))
                                 .field("sprint", &C::sprint, Kind::boolean(), Default(true))
                                 .field("ai", &C::ai, Kind::boolean(), Default(true))
                                 .field("plugin", &C::plugin, Kind::boolean(), Default(true))
                                 .field("updates", &C::updates, Kind::boolean(), Default(true));
  return record;
}

const json::BoundRecord<NotificationSettings>& bound_record(std::type_identity<NotificationSettings>) {
  // The nested descriptions supply both the field kinds and, through default_object(), the field
  // defaults; later calls fetch them again, but only the first build of the static uses them.
  // lead_days is read as Kind::u8 to fit the uint8_t member.
  const auto& quiet_hours = json::record_of<QuietHoursSettings>();
  const auto& categories = json::record_of<NotificationCategories>();
  static const auto record =
      json::BoundRecord<NotificationSettings>("NotificationSettings")
          .field("enabled", &NotificationSettings::enabled, Kind::boolean(), Default(false))
          .field("sound", &NotificationSettings::sound, Kind::boolean(), Default(true))
          .field("lead_days", &NotificationSettings::lead_days, Kind::u8(), Default(1))
          .field("quiet_hours", &NotificationSettings::quiet_hours, Kind::ref(quiet_hours),
                 Default(quiet_hours.default_object()))
          .field("categories", &NotificationSettings::categories, Kind::ref(categories),
                 Default(categories.default_object()));
  return record;
}

// `me` and `language` take "unset" when a positional array ends before them,
// without the schema showing a default.
const json::BoundRecord<AppSettings>& bound_record(std::type_identity<AppSettings>) {
  // Fields are declared in the same order as the keys that to_ordered in settings.cpp writes; keep
  // the two in step when adding a field.
  const auto& startup = json::record_of<StartupSettings>();
  const auto& notifications = json::record_of<NotificationSettings>();
  // me and language are optional with null defaults, and save leaves their keys out when they are
  // unset, so an unset value is stored as an absent key.
  static const auto record =
      json::BoundRecord<AppSettings>("AppSettings")
          .field("me", &AppSettings::me, Kind::optional(Kind::ref(json::record_of<Identity>())),
                 Default::unpublished(nullptr))
          .field("startup", &AppSettings::startup, Kind::ref(startup), Default(startup.default_object()))
          .field("tray", &AppSettings::tray, Kind::ref(json::record_of<TraySettings>()),
                 Default(nlohmann::json{{"close_action", "ask"}, {"enabled", true}}))
          .field("language", &AppSettings::language, Kind::optional(Kind::ref(language_enum())),
                 Default::unpublished(nullptr),
                 "Preferred UI language. `None` = \"use the OS locale on next boot\".\n"
                 "Once the user picks a value in Settings (or first-run OS detection\n"
                 "resolves), this is persisted explicitly.")
          .field("preview_features", &AppSettings::preview_features, Kind::boolean(), Default(false),
                 "Master \"show preview features\" toggle. When false (default), surfaces\n"
                 "that don't yet have wired backends — Editor/Files/Backup/AI/Integrations/\n"
                 "Notifications-master/Account/Advanced-experiments — render their stub\n"
                 "chrome but the controls are locked. Opt-in so users only see what\n"
                 "actually works in 1.0.")
          .field("auto_update", &AppSettings::auto_update, Kind::boolean(), Default(true),
                 "Auto-check GitHub Releases for a newer version on launch. Defaults to\n"
                 "`true` (matches the long-standing frontend default); persisted once the\n"
                 "user toggles it in Settings → Updates or the first-run wizard.")
          .field("notifications", &AppSettings::notifications, Kind::ref(notifications),
                 Default(notifications.default_object()),
                 "Desktop notification routing. Master opt-in is intentionally false by\n"
                 "default; category defaults are ready once the user grants OS permission.");
  return record;
}

}  // namespace vostrel::settings
