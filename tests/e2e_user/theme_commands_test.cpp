// `theme list` and `theme show` through the real program (JSON mode: stdout
// is a pipe).
#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

class ThemeCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }
  std::filesystem::path themes() const { return root() / ".vostrel" / "themes"; }
};

TEST_F(ThemeCommands, ListPrintsTheSummariesArray) {
  write_file(themes() / "zz.json",
             R"({"id":"paper","name":"Zz Paper","version":"1","base":"dark","tokens":{}})");
  auto result = cli({"--project", root().string(), "theme", "list"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto list = nlohmann::json::parse(result.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].dump(), R"({"base":"dark","builtin":true,"id":"aurora","name":"Aurora"})");
  EXPECT_EQ(list[9].dump(), R"({"base":"dark","builtin":false,"id":"paper","name":"Zz Paper"})");
  EXPECT_EQ(result.out.substr(0, 8), "[\n  {\n  ");
}

TEST_F(ThemeCommands, AnInvalidThemeFileIsSkippedWithAWarning) {
  const auto bad = themes() / "bad.json";
  write_file(bad, R"({"id":"aurora","name":"Bad","version":"1","base":"dark","tokens":{},"shadow":"x"})");
  auto result = cli({"--verbose", "--project", root().string(), "theme", "list"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto list = nlohmann::json::parse(result.out);
  EXPECT_EQ(list[0]["name"], "Aurora");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_NE(result.err.find(R"("message":"skipping invalid theme JSON","path":")" + bad.string() + "\""),
            std::string::npos)
      << result.err;
}

TEST_F(ThemeCommands, ShowPrintsThePrettyManifest) {
  write_file(
      themes() / "mine.json",
      R"({"id":"mine","name":"Mine","version":"3","base":"light","tokens":{"--z":"#000000","--a":"#ffffff"},)"
      R"("motion":{"multiplier":1.15},"radii":{"sm":8}})");
  auto result = cli({"--project", root().string(), "theme", "show", "mine"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\n"
            "  \"base\": \"light\",\n"
            "  \"id\": \"mine\",\n"
            "  \"motion\": {\n"
            "    \"multiplier\": 1.149999976158142\n"
            "  },\n"
            "  \"name\": \"Mine\",\n"
            "  \"radii\": {\n"
            "    \"sm\": 8.0\n"
            "  },\n"
            "  \"tokens\": {\n"
            "    \"--a\": \"#ffffff\",\n"
            "    \"--z\": \"#000000\"\n"
            "  },\n"
            "  \"version\": \"3\"\n"
            "}\n");
  auto builtin = cli({"--project", root().string(), "theme", "show", "patient-geometry-light"});
  ASSERT_EQ(builtin.status, 0) << builtin.err;
  EXPECT_NE(builtin.out.find("\"$schema\": "), std::string::npos);
  EXPECT_NE(builtin.out.find("    \"lg\": 14.0,\n"), std::string::npos);
}

TEST_F(ThemeCommands, Failures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  const std::vector<Case> cases = {
      {{"theme", "show", "nowhere"}, 3, "error: not found: theme nowhere\n"},
      {{"theme", "show", "../aurora"}, 4, "error: filesystem error at "},
      {{"theme"}, 2, ""},
      {{"theme", "show"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--project", root().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = cli(args);
    EXPECT_EQ(result.status, c.status) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    EXPECT_EQ(result.err.substr(0, c.err_start.size()), c.err_start) << c.args.back();
  }
  write_file(root() / ".vostrel" / "themes", "a file");
  for (const char* sub : {"list", "show"}) {
    std::vector<std::string> args{"--project", root().string(), "theme", sub};
    if (std::string(sub) == "show") args.push_back("aurora");
    auto result = cli(args);
    EXPECT_EQ(result.status, 4) << sub;
    EXPECT_EQ(result.err, "error: filesystem error at " + (root() / ".vostrel" / "themes").string() +
                              ": Not a directory (os error 20)\n")
        << sub;
  }
}

}  // namespace
}  // namespace vostrel::e2e
