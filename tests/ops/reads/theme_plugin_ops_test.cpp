/*
 * Tests the theme.list, theme.read and plugin.list reads through the runner. The fixture points
 * VOSTREL_PLUGINS_DIR at a "plugins" folder inside its own temporary directory before each test
 * and unsets it afterwards. Themes are written under the project's .vostrel/themes, so the
 * listings combine project files with built-in themes. The tests cover ignored input, normalized
 * manifests, decode and lookup errors, and the ops' schemas.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "json/writer.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "ops/test_context.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops::reads {
namespace {

class ThemePluginOps : public testing::ContextFixture {
 protected:
  // The base fixture is set up first, and the variable is set with overwrite, so a value from the
  // environment never leaks in.
  void SetUp() override {
    testing::ContextFixture::SetUp();
    ::setenv("VOSTREL_PLUGINS_DIR", (plugins_.path() / "plugins").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("VOSTREL_PLUGINS_DIR"); }

  // Returns the op's output from the ReadResult alternative, or forwards the runner's error.
  Result<nlohmann::json> run(std::string_view name, nlohmann::json input) {
    auto result = runner::execute_op(ctx(), reg_, name, std::move(input), {});
    if (!result) return fail(result.error());
    return std::get<runner::ReadResult>(*result).output;
  }
  registry::Registry reg_ = registry::default_registry();
  test::TempDir plugins_;
};

// Each listing run with an empty object is the reference. Null, an array, an object with an
// unknown key and a bare string must all succeed with identical output.
TEST_F(ThemePluginOps, ListingsIgnoreTheirInput) {
  test::write_file(dir_.path() / ".vostrel" / "themes" / "mine.json",
                   R"({"id":"mine","name":"A Mine","version":"1","base":"light","tokens":{}})");
  test::write_file(plugins_.path() / "plugins" / "p" / "plugin.json",
                   R"({"id":"p","name":"P","version":"1","manifest_version":1})");
  for (const char* op : {"theme.list", "plugin.list"}) {
    auto first = run(op, nlohmann::json::object());
    ASSERT_TRUE(first) << op << ": " << first.error().message();
    for (auto input : {nlohmann::json(nullptr), nlohmann::json::array(), nlohmann::json{{"x", 1}},
                       nlohmann::json("text")}) {
      auto again = run(op, input);
      ASSERT_TRUE(again) << op << " " << input;
      EXPECT_EQ(*again, *first) << op << " " << input;
    }
  }
  auto themes = run("theme.list", nullptr);
  // Eleven themes come back: the project's own theme first, flagged not built-in, then the
  // built-in ones starting with aurora. The plugin entry gets empty mcp_tools, panels and
  // permissions filled in and is reported enabled and valid.
  ASSERT_EQ(themes->size(), 11u);
  EXPECT_EQ((*themes)[0],
            (nlohmann::json{{"base", "light"}, {"builtin", false}, {"id", "mine"}, {"name", "A Mine"}}));
  EXPECT_EQ((*themes)[1],
            (nlohmann::json{{"base", "dark"}, {"builtin", true}, {"id", "aurora"}, {"name", "Aurora"}}));
  auto plugins = run("plugin.list", nullptr);
  EXPECT_EQ(
      *json::compact(*plugins),
      R"([{"enabled":true,"manifest":{"id":"p","manifest_version":1,"mcp_tools":[],"name":"P","panels":[],)"
      R"("permissions":[],"version":"1"},"valid":true}])");
}

// A base given as {"dark": null} comes back as "dark", tokens come back in key order and the null
// author is dropped. A one-element positional array reads the same theme. An unknown id fails as
// an internal error, not a serialization error.
TEST_F(ThemePluginOps, ThemeReadReturnsTheManifestOrTheFailure) {
  test::write_file(
      dir_.path() / ".vostrel" / "themes" / "t.json",
      R"({"id":"t","name":"T","version":"2","base":{"dark":null},"tokens":{"--b":"2","--a":"1"},)"
      R"("radii":{"sm":1.5},"author":null})");
  auto theme = run("theme.read", {{"id", "t"}});
  ASSERT_TRUE(theme) << theme.error().message();
  EXPECT_EQ(
      *json::compact(*theme),
      R"({"base":"dark","id":"t","name":"T","radii":{"sm":1.5},"tokens":{"--a":"1","--b":"2"},"version":"2"})");
  auto positional = run("theme.read", nlohmann::json::array({"t"}));
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, *theme);
  struct Case {
    nlohmann::json input;
    std::string message;
  };
  for (const auto& c : {
           Case{nlohmann::json::object(), "serialization error: missing field `id`"},
           Case{nlohmann::json::array(),
                "serialization error: invalid length 0, expected struct ThemeReadInput with 1 element"},
           Case{nullptr, "serialization error: invalid type: null, expected struct ThemeReadInput"},
           Case{{{"id", "nowhere"}}, "internal error: theme not found: nowhere"},
       }) {
    auto result = run("theme.read", c.input);
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().message(), c.message);
  }
}

// All three ops are read-only with the AnyValue output schema. theme.read requires a string id,
// while both listings take an object with no properties.
TEST_F(ThemePluginOps, SlotsAndSchemas) {
  for (const char* name : {"theme.list", "theme.read", "plugin.list"}) {
    auto op = reg_.get(name);
    ASSERT_TRUE(op) << name;
    EXPECT_EQ(op->side_effect_class(), runner::SideEffectClass::ReadOnly);
    EXPECT_EQ(op->output_schema()["title"], "AnyValue");
  }
  EXPECT_EQ(
      *json::compact(reg_.get("theme.read")->input_schema()),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"}},)"
      R"("required":["id"],"title":"ThemeReadInput","type":"object"})");
  for (const char* name : {"theme.list", "plugin.list"}) {
    // The expected title depends on which listing is checked.
    const std::string title = std::string(name) == "theme.list" ? "ThemeListInput" : "PluginListInput";
    EXPECT_EQ(*json::compact(reg_.get(name)->input_schema()),
              R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":")" + title +
                  R"(","type":"object"})");
  }
}

}  // namespace
}  // namespace vostrel::ops::reads
