// `me` and `plugin list` through the real program (JSON mode: stdout is a
// pipe). Neither needs a project.
#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

class UserCommands : public CliTest {
 protected:
  test::ProgramResult ok(std::vector<std::string> args) {
    auto result = cli(std::move(args));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result;
  }
};

TEST_F(UserCommands, IdentitySetShowAndClear) {
  EXPECT_EQ(ok({"me", "show"}).out, "{\n  \"me\": null\n}\n");
  EXPECT_EQ(ok({"me", "set", "--id", "  ada ", "--display-name", "\tAda Lovelace\n"}).out,
            "{\n  \"display_name\": \"Ada Lovelace\",\n  \"id\": \"ada\",\n  \"ok\": true\n}\n");
  EXPECT_EQ(ok({"me", "show"}).out,
            "{\n  \"me\": {\n    \"avatar_tone\": \"blue\",\n    \"display_name\": \"Ada Lovelace\",\n"
            "    \"id\": \"ada\"\n  }\n}\n");
  auto stored = nlohmann::json::parse(read_file(settings_path()));
  EXPECT_EQ(stored["me"].dump(), R"({"avatar_tone":"blue","display_name":"Ada Lovelace","id":"ada"})");
  EXPECT_EQ(stored["tray"].dump(), R"({"close_action":"ask","enabled":true})");

  // The tone is never changed by `me set`.
  stored["me"]["avatar_tone"] = "rose";
  write_file(settings_path(), stored.dump(2));
  ok({"me", "set", "--id", "grace", "--display-name", "Grace"});
  EXPECT_EQ(nlohmann::json::parse(read_file(settings_path()))["me"].dump(),
            R"({"avatar_tone":"rose","display_name":"Grace","id":"grace"})");

  EXPECT_EQ(ok({"me", "clear"}).out, "{\n  \"ok\": true\n}\n");
  EXPECT_FALSE(nlohmann::json::parse(read_file(settings_path())).contains("me"));
  EXPECT_EQ(ok({"me", "show"}).out, "{\n  \"me\": null\n}\n");
}

TEST_F(UserCommands, ClearWithoutASettingsFileCreatesIt) {
  ok({"me", "clear"});
  auto stored = nlohmann::json::parse(read_file(settings_path()));
  EXPECT_FALSE(stored.contains("me"));
  EXPECT_EQ(stored["auto_update"], true);
}

TEST_F(UserCommands, BlankValuesAreRefusedBeforeTheSettingsAreRead) {
  write_file(settings_path(), "not json");
  struct Case {
    std::string id, name, err;
  };
  for (const auto& c : {Case{" ", "", "error: invalid input: --id must be non-empty\n"},
                        Case{"", "Name", "error: invalid input: --id must be non-empty\n"},
                        Case{"id", " \t", "error: invalid input: --display-name must be non-empty\n"}}) {
    auto result = cli({"me", "set", "--id", c.id, "--display-name", c.name});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(read_file(settings_path()), "not json");
  auto broken = cli({"me", "set", "--id", "a", "--display-name", "A"});
  EXPECT_EQ(broken.status, 2);  // the settings reader's PARSE error
  EXPECT_EQ(read_file(settings_path()), "not json");
  EXPECT_EQ(cli({"me", "set", "--id", "a"}).status, 2);
  EXPECT_EQ(cli({"me"}).status, 2);
}

TEST_F(UserCommands, MeAndPluginNeedNoProject) {
  init_project();
  ok({"me", "set", "--id", "a", "--display-name", "A"});
  auto inside = ok({"--project", root().string(), "me", "show"});
  auto outside = ok({"--project", (dir_.path() / "nowhere").string(), "me", "show"});
  EXPECT_EQ(inside.out, outside.out);
  EXPECT_EQ(ok({"--project", (dir_.path() / "nowhere").string(), "plugin", "list"}).out, "[]\n");
}

TEST_F(UserCommands, PluginListPrintsTheEntriesArray) {
  write_file(dir_.path() / "plugins" / "good" / "plugin.json",
             R"({"id":"good","name":"Good","version":"1.2.0","manifest_version":1,"permissions":["search"],)"
             R"("mcp_tools":[{"name":"find","description":"Find things"}]})");
  write_file(dir_.path() / "plugins" / "good" / ".disabled", "");
  write_file(dir_.path() / "plugins" / "bad" / "plugin.json", R"({"id":"bad"})");
  auto result = ok({"plugin", "list"});
  EXPECT_EQ(
      nlohmann::json::parse(result.out).dump(),
      R"([{"enabled":true,"error":"plugin bad: manifest parse failed: missing field `name` at line 1 column 12",)"
      R"("manifest":{"id":"bad","manifest_version":1,"mcp_tools":[],"name":"bad","panels":[],"permissions":[],)"
      R"("version":"0.0.0"},"valid":false},{"enabled":false,"manifest":{"id":"good","manifest_version":1,)"
      R"("mcp_tools":[{"description":"Find things","name":"find"}],"name":"Good","panels":[],)"
      R"("permissions":["search"],"version":"1.2.0"},"valid":true}])");
  EXPECT_EQ(cli({"plugin"}).status, 2);
}

}  // namespace
}  // namespace vostrel::e2e
