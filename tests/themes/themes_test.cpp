/*
 * These tests cover themes: the ten built-in manifests, project themes read from JSON files in
 * fs::themes_dir, the merged list_themes listing, read_theme lookup by id, and the manifest
 * parser's messages. The ThemesTest fixture gives each test an empty root, writes theme files into
 * its themes folder, and flattens a listing into "id|name|base" strings, optionally tagged builtin
 * or project. A valid project theme replaces the built-in theme of its id, while invalid, misnamed
 * or nested files are left out. Ids or files that lead outside the project are refused or skipped.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "themes/builtin.h"
#include "themes/fs.h"
#include "themes/types.h"

namespace vostrel::themes {
namespace {

using types::ThemeBase;

class ThemesTest : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return dir_.path(); }
  void theme_file(const std::string& name, const std::string& text) {
    test::write_file(fs::themes_dir(root()) / name, text);
  }
  // With the flag each line ends in "|builtin" or "|project". A failed listing fails the
  // expectation and yields an empty vector.
  std::vector<std::string> listed(bool with_builtin_flag = false) {
    auto list = fs::list_themes(root());
    EXPECT_TRUE(list) << list.error().message();
    std::vector<std::string> out;
    if (!list) return out;
    for (const auto& s : *list) {
      std::string line = s.id + "|" + s.name + "|" + std::string(types::to_string(s.base));
      if (with_builtin_flag) line += s.builtin ? "|builtin" : "|project";
      out.push_back(line);
    }
    return out;
  }
  test::TempDir dir_;
};

// A minimal valid light manifest. extra is pasted before the closing brace, so it must start with
// a comma; ("a", "A") gives
// {"id":"a","name":"A","version":"2","base":"light","tokens":{"--a":"#000000"}}.
std::string manifest_text(const std::string& id, const std::string& name, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":")" + name +
         R"(","version":"2","base":"light","tokens":{"--a":"#000000"})" + extra + "}";
}

// With no project folder, the ten built-ins are listed sorted by name.
TEST_F(ThemesTest, WithoutAThemesFolderTheTenBuiltinThemesAreListedByName) {
  EXPECT_EQ(listed(true), (std::vector<std::string>{
                              "aurora|Aurora|dark|builtin",
                              "caesium|Caesium|dark|builtin",
                              "directed-energy|Directed Energy|dark|builtin",
                              "hot-dog-stand|Hot Dog Stand|light|builtin",
                              "paper|Paper|light|builtin",
                              "patient-geometry-dark|Patient Geometry Dark|dark|builtin",
                              "patient-geometry-light|Patient Geometry Light|light|builtin",
                              "slate|Slate|dark|builtin",
                              "turned-down|Turned Down|dark|builtin",
                              "windows-xp|Windows XP|light|builtin",
                          }));
}

TEST(BuiltinThemes, EachHasItsTokensAndCharacterValues) {
  // Expected token count and a few characteristic values per theme. An empty beam means the theme
  // has no "--vostrel-beam" token.
  struct Case {
    std::string id;
    std::size_t tokens;
    std::string canvas, text, accent, border_accent, beam;
  };
  const std::vector<Case> cases = {
      {"aurora", 32, "#050816", "#f5f7fb", "#a06bff", "#3ddd9a", ""},
      {"caesium", 35, "#0b0718", "#f3f0fc", "#6036c1", "#ff4297",
       "linear-gradient(135deg, #6036c1 0%, #ff4297 50%, #6df2f2 100%)"},
      {"directed-energy", 32, "#050816", "#f5f7fb", "#1f8cff", "#11d3c6", ""},
      {"hot-dog-stand", 39, "#ffff00", "#000000", "#ff0000", "#000000",
       "linear-gradient(90deg, #ff0000 0%, #ffd500 50%, #ff0000 100%)"},
      {"paper", 39, "#ffffff", "#1f2024", "#2f7fd6", "#2f7fd6",
       "linear-gradient(135deg, #2f7fd6 0%, #5aa0e6 100%)"},
      {"patient-geometry-dark", 39, "#1c1a16", "#e8e4d8", "#6b8fbf", "#6b8fbf",
       "linear-gradient(135deg, #6b8fbf 0%, #8aae9f 100%)"},
      {"patient-geometry-light", 39, "#f4f1eb", "#20242b", "#4a6fa5", "#6b8e7f",
       "linear-gradient(135deg, #4a6fa5 0%, #6b8e7f 100%)"},
      {"slate", 39, "#1a1b1e", "#e6e7ea", "#4a9eff", "#4a9eff",
       "linear-gradient(135deg, #4a9eff 0%, #6cb0ff 100%)"},
      {"turned-down", 35, "#080b12", "#edf2f7", "#4f8fd8", "#46b8ad",
       "linear-gradient(135deg, #4f8fd8 0%, #46b8ad 100%)"},
      {"windows-xp", 39, "#ece9d8", "#0a0a0a", "#0054e3", "#316ac5",
       "linear-gradient(90deg, #0054e3 0%, #2a8ef4 50%, #245edc 100%)"},
  };
  for (const auto& c : cases) {
    auto read = builtin::read_builtin(c.id);
    ASSERT_TRUE(read && *read) << c.id;
    const types::ThemeManifest& m = **read;
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.version, "1.0.0");
    EXPECT_TRUE(m.schema.has_value());
    // Every built-in but caesium names "Vostrel" as its author.
    EXPECT_EQ(m.author == "Vostrel", c.id != "caesium") << c.id;
    EXPECT_EQ(m.tokens.size(), c.tokens) << c.id;
    EXPECT_EQ(m.tokens.at("--surface-canvas"), c.canvas) << c.id;
    EXPECT_EQ(m.tokens.at("--text-primary"), c.text) << c.id;
    EXPECT_EQ(m.tokens.at("--accent-default"), c.accent) << c.id;
    EXPECT_EQ(m.tokens.at("--border-accent"), c.border_accent) << c.id;
    auto beam = m.tokens.find("--vostrel-beam");
    EXPECT_EQ(beam == m.tokens.end() ? "" : beam->second, c.beam) << c.id;
    // Only the two patient-geometry themes carry motion, and exactly the 39-token themes define
    // "--status-info-solid".
    EXPECT_EQ(m.motion.has_value(), c.id.starts_with("patient-geometry")) << c.id;
    EXPECT_EQ(m.tokens.contains("--status-info-solid"), c.tokens == 39) << c.id;
  }
  // For an unknown id read_builtin succeeds with an empty optional, whereas fs::read_theme reports
  // a not-found error.
  auto missing = builtin::read_builtin("nope");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

// read_theme finds built-ins without any themes folder. The motion multiplier is held as a float,
// so encoding widens 1.15 to 1.149999976158142, and whole radii are written as 14.0, not 14.
TEST_F(ThemesTest, FloatsAreWrittenAsTheWidenedDouble) {
  auto theme = fs::read_theme(root(), "patient-geometry-dark");
  ASSERT_TRUE(theme) << theme.error().message();
  nlohmann::json value = json::encode(*theme);
  EXPECT_EQ(*json::compact(value["motion"]), R"({"multiplier":1.149999976158142})");
  EXPECT_EQ(*json::compact(value["radii"]), R"({"lg":14.0,"md":10.0,"sm":8.0,"xl":18.0})");
  auto aurora = fs::read_theme(root(), "aurora");
  ASSERT_TRUE(aurora);
  nlohmann::json plain = json::encode(*aurora);
  // Absent optional parts are left out of the JSON rather than written as null.
  EXPECT_FALSE(plain.contains("motion"));
  EXPECT_FALSE(plain.contains("radii"));
  EXPECT_EQ(plain["author"], "Vostrel");
}

// The list stays at ten entries. Sorting by name moves "Zebra Aurora" to the end and leaves
// Caesium first.
TEST_F(ThemesTest, AProjectThemeReplacesTheBuiltinThemeOfItsId) {
  theme_file("mine.json", manifest_text("aurora", "Zebra Aurora"));
  auto list = listed(true);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "caesium|Caesium|dark|builtin");
  EXPECT_EQ(list.back(), "aurora|Zebra Aurora|light|project");
  auto read = fs::read_theme(root(), "aurora");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Zebra Aurora");
}

// Reading returns the theme from a.json, while the listing keeps only the entry from b.json. That
// gives 11 entries: ten built-ins and "twin" once.
TEST_F(ThemesTest, OfTwoFilesWithOneIdTheFirstIsReadAndTheLastListed) {
  theme_file("a.json", manifest_text("twin", "First"));
  theme_file("b.json", manifest_text("twin", "Second"));
  auto read = fs::read_theme(root(), "twin");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "First");
  auto list = listed();
  EXPECT_EQ(std::count(list.begin(), list.end(), "twin|Second|light"), 1);
  EXPECT_EQ(list.size(), 11u);
}

// An unknown field or a non-string token makes a manifest invalid, so the file is dropped and
// built-in aurora stays. Uppercase ".JSON", an empty stem, other extensions, nested files and a
// folder named "folder.json" are ignored without failing the listing.
TEST_F(ThemesTest, InvalidAndNonThemeFilesAreLeftOut) {
  theme_file("extra.json", manifest_text("aurora", "Extra", R"(,"shadow":"x")"));
  theme_file("orphan.json", manifest_text("orphan", "Orphan", R"(,"shadow":"x")"));
  theme_file("number.json", R"({"id":"num","name":"N","version":"1","base":"dark","tokens":{"--a":5}})");
  theme_file("upper.JSON", manifest_text("upper", "Upper"));
  theme_file(".json", manifest_text("hidden", "Hidden"));
  theme_file("plain.txt", manifest_text("text", "Text"));
  theme_file("sub/deep.json", manifest_text("deep", "Deep"));
  std::filesystem::create_directories(fs::themes_dir(root()) / "folder.json");
  auto list = listed(true);
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "aurora|Aurora|dark|builtin");
  auto aurora = fs::read_theme(root(), "aurora");
  ASSERT_TRUE(aurora);
  EXPECT_EQ(aurora->name, "Aurora");
  for (const char* id : {"orphan", "num", "upper", "hidden", "text", "deep"}) {
    auto read = fs::read_theme(root(), id);
    ASSERT_FALSE(read) << id;
    EXPECT_EQ(read.error().message(), "internal error: theme not found: " + std::string(id));
  }
}

// An empty id is simply not found. Ids with separators, parent steps or a leading dot are refused
// as escaping the root, and a file standing where the themes folder should be fails even the
// built-in id "aurora", and the listing too.
TEST_F(ThemesTest, ReadingFailures) {
  auto empty = fs::read_theme(root(), "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "internal error: theme not found: ");
  for (const char* id : {"../aurora", "a/b", "a\\b", ".hidden"}) {
    auto read = fs::read_theme(root(), id);
    ASSERT_FALSE(read) << id;
    EXPECT_EQ(read.error().kind(), error::ErrorKind::Fs) << id;
    EXPECT_EQ(read.error().text(), "path escapes project root") << id;
  }
  test::write_file(root() / ".vostrel" / "themes", "not a folder");
  auto read = fs::read_theme(root(), "aurora");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(read.error().path(), fs::themes_dir(root()).string());
  auto list = fs::list_themes(root());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind(), error::ErrorKind::Fs);
}

// A file symlinked out of the project is skipped, not an error, so the list holds ten built-ins
// plus "near". When the whole folder is a symlink out, only the ten built-ins remain, again
// without error.
TEST_F(ThemesTest, ThemesLeadingOutOfTheProjectAreNotRead) {
  test::TempDir outside;
  test::write_file(outside.path() / "themes" / "far.json", manifest_text("far", "Far"));
  theme_file("near.json", manifest_text("near", "Near"));
  std::filesystem::create_symlink(outside.path() / "themes" / "far.json",
                                  fs::themes_dir(root()) / "far.json");
  EXPECT_EQ(listed().size(), 11u);
  auto far = fs::read_theme(root(), "far");
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "internal error: theme not found: far");
  ASSERT_TRUE(fs::read_theme(root(), "near"));

  std::filesystem::remove_all(fs::themes_dir(root()));
  std::filesystem::create_directory_symlink(outside.path() / "themes", fs::themes_dir(root()));
  EXPECT_EQ(listed().size(), 10u);
  ASSERT_FALSE(fs::read_theme(root(), "far"));
}

TEST(ThemeManifest, ReaderMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // head is 35 characters, so appending "\"tokens\":{}}" puts the closing brace at column 47,
  // where the missing "base" is reported.
  const std::string head = R"({"id":"a","name":"A","version":"1",)";
  // Columns point at the offending spot. In the trailing case, "x" is the 63rd character.
  const std::vector<Case> cases = {
      {head + R"("base":"dark","tokens":{},"extra":1})",
       "unknown field `extra`, expected one of `$schema`, `id`, `name`, `author`, `version`, `base`, "
       "`tokens`, "
       "`motion`, `radii` at line 1 column 68"},
      {head + R"("base":"dim","tokens":{}})",
       "unknown variant `dim`, expected `dark` or `light` at line 1 column 47"},
      {head + R"("base":"dark","tokens":{},"motion":{"speed":1}})",
       "unknown field `speed`, expected `multiplier` at line 1 column 78"},
      {head + R"("base":"dark","tokens":{},"radii":{"xxl":1}})",
       "unknown field `xxl`, expected one of `sm`, `md`, `lg`, `xl` at line 1 column 75"},
      {head + R"("base":"dark","tokens":{},"id":"b"})", "duplicate field `id` at line 1 column 65"},
      {head + R"("tokens":{}})", "missing field `base` at line 1 column 47"},
      {R"(["a","A"])", "invalid length 2, expected struct ThemeManifest with 9 elements at line 1 column 9"},
      {R"("theme")", "invalid type: string \"theme\", expected struct ThemeManifest at line 1 column 7"},
      {head + R"("base":"dark","tokens":{}} x)", "trailing characters at line 1 column 63"},
  };
  for (const auto& c : cases) {
    auto parsed = types::parse_manifest(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

// base may be given as a single-key object. Null author and motion count as absent, and encoding
// sorts both the keys and the tokens.
TEST(ThemeManifest, AcceptedForms) {
  auto object_base = types::parse_manifest(
      R"({"id":"a","name":"A","version":"1","base":{"light":null},"tokens":{"--b":"2","--a":"1"},"author":null,"motion":null})");
  ASSERT_TRUE(object_base) << object_base.error();
  EXPECT_EQ(object_base->base, ThemeBase::Light);
  EXPECT_FALSE(object_base->author);
  EXPECT_EQ(*json::compact(json::encode(*object_base)),
            R"({"base":"light","id":"a","name":"A","tokens":{"--a":"1","--b":"2"},"version":"1"})");
  // The array form is positional in the field order listed by the unknown-field message. radii
  // [1,2] fills sm and md and leaves lg absent, and the seven-element short array shows that
  // trailing motion and radii may be omitted.
  auto array = types::parse_manifest(R"([null,"a","A",null,"1","dark",{},{"multiplier":2},[1,2]])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->motion->multiplier, 2.0f);
  EXPECT_EQ(array->radii->md, 2.0f);
  EXPECT_FALSE(array->radii->lg);
  auto short_array = types::parse_manifest(R"([null,"a","A",null,"1","dark",{}])");
  ASSERT_TRUE(short_array) << short_array.error();
}

}  // namespace
}  // namespace vostrel::themes
