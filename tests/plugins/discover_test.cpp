/*
 * Checks plugin discovery: discover_in scans a folder's subfolders for plugin.json manifests. It
 * checks each manifest with test::builtin_op_class deciding what each requested op is. It returns
 * entries holding a manifest, a valid flag, an enabled flag and an optional error text. The
 * DiscoverTest fixture writes manifests into a temporary plugins folder and flattens the result
 * into id|valid|enabled|error strings, so each case compares a whole listing. Further cases cover
 * the JSON encoding of entries, symlinks, .disabled markers and missing or odd folders.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "plugins/fs.h"
#include "support/builtin_op_classes.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::plugins {
namespace {

namespace stdfs = std::filesystem;

// Builds a minimal valid manifest; extra is spliced in before the closing brace, so it must begin
// with a comma.
std::string manifest(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":"Demo","version":"1.0.0","manifest_version":1)" + extra + "}";
}

class DiscoverTest : public ::testing::Test {
 protected:
  stdfs::path dir() const { return tmp_.path() / "plugins"; }
  void plugin(const std::string& folder, const std::string& text) {
    test::write_file(dir() / folder / "plugin.json", text);
  }
  // "id|valid|enabled|error" per listed plugin.
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    // Expected listings are kept in byte order, so Upper comes before lowercase names and broken
    // before full, matching the order discover_in returns.
    for (const auto& e : fs::discover_in(dir(), test::builtin_op_class)) {
      out.push_back(e.manifest.id + "|" + (e.valid ? "valid" : "invalid") + "|" + (e.enabled ? "on" : "off") +
                    "|" + e.error.value_or(""));
    }
    return out;
  }
  test::TempDir tmp_;
};

TEST_F(DiscoverTest, EachFixtureFolderGivesItsEntry) {
  struct Case {
    std::string folder;
    std::string text;
    std::string expected;  // "" when the folder is not listed
  };
  const std::string big_valid = manifest("big");
  // Errors name the id parsed from the manifest, so v2 with an empty id reads "plugin : " and
  // folder names other, while the listed id is the folder name in every case here. A name holding
  // the C1 control U+0085 is refused, but a no-break space is accepted. exact pads the manifest to
  // 262144 bytes and loads, and one byte more is refused.
  const std::vector<Case> cases = {
      {"ok", manifest("ok"), "ok|valid|on|"},
      {"bad-json", R"({"id":"bad-json",)",
       "bad-json|invalid|on|plugin bad-json: manifest parse failed: "
       "EOF while parsing a value at line 1 column 17"},
      {"no-version", R"({"id":"no-version","name":"x","version":"1"})",
       "no-version|invalid|on|plugin no-version: manifest parse failed: missing field `manifest_version` at "
       "line 1 "
       "column 44"},
      {"no-name", R"({"id":"no-name"})",
       "no-name|invalid|on|plugin no-name: manifest parse failed: missing field `name` at line 1 column 16"},
      {"v2", R"({"id":"","name":"x","version":"1","manifest_version":2})",
       "v2|invalid|on|plugin : manifest parse failed: manifest_version must be 1 for v1, got 2"},
      {"folder", manifest("other"),
       "folder|invalid|on|plugin other: manifest parse failed: manifest id must match its plugin directory "
       "name"},
      {"dotdot", manifest("dotdot", R"(,"entry":"../x.wasm")"),
       "dotdot|invalid|on|plugin dotdot: manifest parse failed: entry may not contain '.', '..', root, or "
       "prefix "
       "components"},
      {"backslash", manifest("backslash", R"(,"entry":"dir\\x.wasm")"),
       "backslash|invalid|on|plugin backslash: manifest parse failed: entry may contain only ASCII letters, "
       "digits, "
       "'-', '_', '.', and '/'"},
      {"rooted", manifest("rooted", R"(,"entry":"/x.wasm")"),
       "rooted|invalid|on|plugin rooted: manifest parse failed: entry must be relative"},
      {"native", manifest("native", R"(,"entry":"lib/x.so")"),
       "native|invalid|on|plugin native: manifest parse failed: entry must point to a .wasm file"},
      {"nel", R"({"id":"nel","name":"a\u0085b","version":"1","manifest_version":1})",
       "nel|invalid|on|plugin nel: manifest parse failed: name may not contain control characters"},
      {"nbsp", R"({"id":"nbsp","name":"a\u00a0b","version":"1","manifest_version":1})", "nbsp|valid|on|"},
      {"writer", manifest("writer", R"(,"permissions":["task.read","task.create"])"),
       "writer|invalid|on|plugin writer: op `task.create` is mutating and not allowed in v1"},
      {"unknown-op", manifest("unknown-op", R"(,"permissions":["task.fly"])"),
       "unknown-op|invalid|on|plugin unknown-op: requested unknown op `task.fly`"},
      {"twins",
       manifest("twins", R"(,"mcp_tools":[{"name":"t","description":"d"},{"name":"t","description":"e"}])"),
       "twins|invalid|on|plugin twins: panel/tool id `t` collides with a reserved name"},
      {"exact", manifest("exact") + std::string(262144 - manifest("exact").size(), ' '), "exact|valid|on|"},
      {"over", manifest("over") + std::string(262145 - manifest("over").size(), ' '),
       "over|invalid|on|plugin over: manifest parse failed: plugin.json must be at most 262144 bytes"},
  };
  // All cases share one plugins folder and one listing call, so the expected strings are sorted to
  // match.
  for (const auto& c : cases) plugin(c.folder, c.text);
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(c.expected);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(), expected);
}

TEST_F(DiscoverTest, LinksMarkersAndStrayEntries) {
  plugin("real", manifest("real"));
  plugin("off-file", manifest("off-file"));
  // An empty .disabled file turns the plugin off but leaves it valid.
  test::write_file(dir() / "off-file" / ".disabled", "");
  plugin("off-folder",
         manifest("off-folder", R"(,"panels":[{"id":"general","label":"G","location":"sidebar"}])"));
  // A .disabled folder also turns it off. This plugin is invalid too, because general is a
  // reserved panel id, and both states are reported.
  stdfs::create_directories(dir() / "off-folder" / ".disabled");
  // The symlinked folder linked is not listed, while a plugin.json that links to a file elsewhere
  // is listed and refused as not a regular file. The empty folder and the loose stray.json give
  // nothing.
  stdfs::create_directory_symlink(dir() / "real", dir() / "linked");
  test::write_file(tmp_.path() / "elsewhere.json", manifest("manifest-link"));
  stdfs::create_directories(dir() / "manifest-link");
  stdfs::create_symlink(tmp_.path() / "elsewhere.json", dir() / "manifest-link" / "plugin.json");
  stdfs::create_directories(dir() / "empty-folder");
  test::write_file(dir() / "stray.json", manifest("stray"));
  plugin("Upper", manifest("Upper"));
  EXPECT_EQ(listing(),
            (std::vector<std::string>{
                "Upper|valid|on|",
                "manifest-link|invalid|on|plugin manifest-link: manifest parse failed: plugin.json must "
                "be a regular file",
                "off-file|valid|off|",
                "off-folder|invalid|off|plugin off-folder: panel/tool id `general` collides with a "
                "reserved name",
                "real|valid|on|",
            }));
}

TEST_F(DiscoverTest, AValidEntryKeepsTheManifestAndAnInvalidOneShowsThePlaceholder) {
  plugin("full",
         manifest("full", R"(,"author":null,"extra":{"x":[1]},"mcp_tools":[{"name":"go","description":"Go",)"
                          R"("input_schema":{"type":"object"}}],"panels":[{"id":"p","label":"P","location":)"
                          R"({"sidebar":null}}])"));
  plugin("broken", R"({"id":"broken","name":"Broken","version":"9"})");
  // An invalid entry keeps its error beside a placeholder manifest: the folder name as id and
  // name, version 0.0.0, format version 1 and empty lists. A valid entry has no error key, drops
  // the null author and the unknown extra field, and writes the location object {"sidebar":null}
  // as the bare string sidebar.
  auto entries = fs::discover_in(dir(), test::builtin_op_class);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(
      *json::compact(json::encode(entries[0])),
      R"({"enabled":true,"error":"plugin broken: manifest parse failed: missing field `manifest_version` at )"
      R"(line 1 column 45","manifest":{"id":"broken","manifest_version":1,"mcp_tools":[],"name":"broken",)"
      R"("panels":[],"permissions":[],"version":"0.0.0"},"valid":false})");
  EXPECT_EQ(
      *json::compact(json::encode(entries[1])),
      R"({"enabled":true,"manifest":{"id":"full","manifest_version":1,"mcp_tools":[{"description":"Go",)"
      R"("input_schema":{"type":"object"},"name":"go"}],"name":"Demo","panels":[{"id":"p","label":"P",)"
      R"("location":"sidebar"}],"permissions":[],"version":"1.0.0"},"valid":true})");
}

// A missing plugins folder, an empty one, an empty path and a path to a plain file each give an
// empty list rather than an error.
TEST_F(DiscoverTest, MissingOrEmptyPluginFolderGivesNothing) {
  EXPECT_TRUE(fs::discover_in(dir(), test::builtin_op_class).empty());
  stdfs::create_directories(dir());
  EXPECT_TRUE(fs::discover_in(dir(), test::builtin_op_class).empty());
  EXPECT_TRUE(fs::discover_in("", test::builtin_op_class).empty());
  test::write_file(tmp_.path() / "file", "x");
  EXPECT_TRUE(fs::discover_in(tmp_.path() / "file", test::builtin_op_class).empty());
}

}  // namespace
}  // namespace vostrel::plugins
