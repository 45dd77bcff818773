// The per-user settings file: defaults, the exact written form, the reader's
// messages and where the file lives.
#include "settings/settings.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vostrel::settings {
namespace {

namespace fs = std::filesystem;

// Points every per-user folder into a fresh temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  // HOME and XDG_CONFIG_HOME point at folders that do not exist yet. VOSTREL_SETTINGS_PATH takes
  // precedence over both and points at path_, whose two parent folders are also absent, so every
  // save here has to create folders. ThePathFollowsTheConfigurationFolder unsets it to reach the
  // fallbacks.
  void SetUp() override {
    ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    ::setenv("VOSTREL_SETTINGS_PATH", path_.c_str(), 1);
  }
  // Only the override is removed here; the other two variables keep this test's values until the
  // next SetUp replaces them.
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  // std::ofstream does not create folders, so nested/folder is made first. Binary mode puts the
  // text in the file byte for byte.
  void write(const std::string& text) {
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }
  // The whole file as bytes, or "" when it cannot be opened.
  std::string read() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The PARSE error's text for `text` in the file.
  std::string failure(const std::string& text) {
    write(text);
    auto loaded = load();
    if (loaded) return "loaded";
    EXPECT_EQ(loaded.error().code(), "PARSE");
    return loaded.error().message();
  }

  // dir_ is declared before path_ because members initialise in declaration order, so path_'s
  // initializer needs dir_ already built.
  test::TempDir dir_;
  fs::path path_ = dir_.path() / "nested" / "folder" / "settings.json";
};

// The exact bytes a default save writes: two-space indentation, no trailing newline, and no "me"
// or "language" keys. Those two keys appear only when they are set (see
// IdentityAndLanguageAreWrittenInDeclaredOrder).
constexpr const char* kDefaultText = R"x({
  "startup": {
    "launch_at_login": false,
    "launch_silent": false
  },
  "tray": {
    "enabled": true,
    "close_action": "ask"
  },
  "preview_features": false,
  "auto_update": true,
  "notifications": {
    "enabled": false,
    "sound": true,
    "lead_days": 1,
    "quiet_hours": {
      "enabled": false,
      "start": "22:00",
      "end": "07:00"
    },
    "categories": {
      "due_soon": true,
      "overdue": true,
      "mentions": true,
      "assignment": true,
      "sprint": true,
      "ai": true,
      "plugin": true,
      "updates": true
    }
  }
})x";

// Loading a missing file yields defaults and does not create the file. Save then creates both
// missing parent folders.
TEST_F(SettingsTest, MissingFileGivesDefaultsAndSaveCreatesItWithItsFolders) {
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, AppSettings{});
  EXPECT_FALSE(fs::exists(path_));
  ASSERT_TRUE(save(*loaded).has_value());
  EXPECT_EQ(read(), kDefaultText);
  // Written through a temporary file: nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, IdentityAndLanguageAreWrittenInDeclaredOrder) {
  AppSettings value;
  value.me = Identity{"ada", "Ada L.", AvatarTone::Rose};
  value.language = Language::Ko;
  value.notifications.lead_days = 0;
  ASSERT_TRUE(save(value).has_value());
  std::string text = read();
  EXPECT_TRUE(text.starts_with(R"x({
  "me": {
    "id": "ada",
    "display_name": "Ada L.",
    "avatar_tone": "rose"
  },
  "startup": {)x"))
      << text;
  EXPECT_NE(text.find(R"x(    "close_action": "ask"
  },
  "language": "ko",
  "preview_features": false,)x"),
            std::string::npos)
      << text;
  // The file ends at the closing brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, value);
}

// Absent keys, null "me" or "language", and unknown keys at any depth all fall back to defaults.
// quiet_hours may be partial. An identity without avatar_tone gets Blue. A top-level array is read
// positionally: "me" first, then "startup".
TEST_F(SettingsTest, MissingKeysTakeTheirDefaults) {
  struct Case {
    std::string text;
    AppSettings expected;
  };
  AppSettings quiet;
  quiet.notifications.quiet_hours.enabled = true;
  AppSettings tray;
  tray.tray = TraySettings{false, CloseAction::Minimize};
  AppSettings tone;
  tone.me = Identity{"u1", "U", AvatarTone::Blue};
  AppSettings positional;
  positional.startup = StartupSettings{true, true};
  positional.me = Identity{"u2", "V", AvatarTone::Teal};
  for (const auto& c : std::vector<Case>{
           {"{}", AppSettings{}},
           {" \n{ }\n", AppSettings{}},
           {R"({"me": null, "language": null})", AppSettings{}},
           {R"({"notifications": {"quiet_hours": {"enabled": true}}})", quiet},
           {R"({"tray": {"enabled": false, "close_action": "minimize"}})", tray},
           {R"({"me": {"id": "u1", "display_name": "U"}})", tone},
           {R"({"unknown": 1, "startup": {"other": [1, 2]}})", AppSettings{}},
           {R"([["u2", "V", "teal"], [true, true]])", positional},
       }) {
    write(c.text);
    auto loaded = load();
    ASSERT_TRUE(loaded.has_value()) << c.text << ": " << loaded.error().message();
    EXPECT_EQ(*loaded, c.expected) << c.text;
  }
}

// Unknown keys are read past and not kept, so a save writes back only known fields.
TEST_F(SettingsTest, UnknownKeysDisappearOnTheNextSave) {
  write(R"({"unknown": 1, "auto_update": false})");
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value());
  ASSERT_TRUE(save(*loaded).has_value());
  EXPECT_EQ(read().find("unknown"), std::string::npos);
  EXPECT_NE(read().find(R"("auto_update": false)"), std::string::npos);
}

// Each message is the path prefix followed by the reader's text with a 1-based position. For
// example, in {"tray": {}} column 11 is the "}" that closes tray, where the missing `enabled` is
// found. 300 is outside u8's range of 0 to 255.
TEST_F(SettingsTest, InvalidRecordsAreParseErrorsWithTheReadersMessage) {
  std::string prefix = "parse error in " + path_.string() + ": settings.json: ";
  struct Case {
    std::string text, message;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"tray": {}})", "missing field `enabled` at line 1 column 11"},
           {R"({"tray": {"enabled": true}})", "missing field `close_action` at line 1 column 26"},
           {R"({"me": {"id": "u"}})", "missing field `display_name` at line 1 column 18"},
           {R"({"language": "de"})",
            "unknown variant `de`, expected one of `en`, `fr`, `ko` at line 1 column 17"},
           {R"({"me": {"id": "u", "display_name": "U", "avatar_tone": "red"}})",
            "unknown variant `red`, expected one of `blue`, `teal`, `amber`, `rose`, `violet` at line 1 "
            "column 60"},
           {R"({"notifications": {"lead_days": 300}})",
            "invalid value: integer `300`, expected u8 at line 1 column 35"},
           {R"({"startup": 5})",
            "invalid type: integer `5`, expected struct StartupSettings at line 1 column 13"},
           {R"(5)", "invalid type: integer `5`, expected struct AppSettings at line 1 column 1"},
           {R"({"auto_update": true, "auto_update": false})",
            "duplicate field `auto_update` at line 1 column 35"},
           {R"({"me": ["u"]})",
            "invalid length 1, expected struct Identity with 3 elements at line 1 column 12"},
           {R"({"tray": [true]})",
            "invalid length 1, expected struct TraySettings with 2 elements at line 1 column 15"},
           {"{} x", "trailing characters at line 1 column 4"},
           {"  \n ", "EOF while parsing a value at line 2 column 1"},
       }) {
    EXPECT_EQ(failure(c.text), prefix + c.message) << c.text;
  }
  // 0 is inside u8's range, so this record loads.
  EXPECT_EQ(failure(R"({"notifications": {"lead_days": 0}})"), "loaded");
}

// Loading a folder gives the operating system's text for errno 21. Saving over it fails with the
// FS code.
TEST_F(SettingsTest, AFolderAtTheSettingsPathIsAnFsError) {
  fs::create_directories(path_);
  auto loaded = load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(),
            "filesystem error at " + path_.string() + ": Is a directory (os error 21)");
  auto saved = save(AppSettings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().code(), "FS");
}

// Neither a FIFO nor a link to /dev/zero is read. Opening a FIFO with no writer would block, and
// /dev/zero never ends, so both are refused with "not a regular file".
TEST_F(SettingsTest, ASettingsPathThatIsNotARegularFileIsAnFsErrorNotAHang) {
  fs::create_directories(path_.parent_path());
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  auto fifo = load();
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error().message(), "filesystem error at " + path_.string() + ": not a regular file");
  fs::remove(path_);
  fs::create_symlink("/dev/zero", path_);
  auto zero = load();
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().text(), "not a regular file");
}

// The order is the override, then XDG_CONFIG_HOME/vostrel, then HOME/.config/vostrel. A relative
// XDG_CONFIG_HOME is skipped as if unset.
TEST_F(SettingsTest, ThePathFollowsTheConfigurationFolder) {
  EXPECT_EQ(settings_path(), path_);
  ::unsetenv("VOSTREL_SETTINGS_PATH");
  EXPECT_EQ(settings_path(), dir_.path() / "config" / "vostrel" / "settings.json");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settings_path(), dir_.path() / "home" / ".config" / "vostrel" / "settings.json");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(settings_path(), dir_.path() / "home" / ".config" / "vostrel" / "settings.json");
}

// Runs without the fixture; these helpers need no environment.
TEST(AvatarToneTest, WrittenAsItsName) {
  EXPECT_EQ(avatar_tone_json(AvatarTone::Violet), nlohmann::json("violet"));
  EXPECT_EQ(default_quiet_end(), "07:00");
}

}  // namespace
}  // namespace vostrel::settings
