// `doc show|update|delete` through the real program.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// in_project prefixes --project so a command runs on this test's project and its raw status and
// streams can be checked; cli_json is used where only the JSON output matters.
class DocCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }
  test::ProgramResult in_project(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(std::move(args));
  }
  fsys::path doc(const std::string& rel) const { return root() / "docs" / rel; }
};

// A missing doc and a path climbing out of docs/ with ../ both give status 3 and the same message,
// which names the path as typed.
TEST_F(DocCommands, ShowReportsEveryFsFailureAsNotFound) {
  for (const char* path : {"notes/missing.md", "../project.json"}) {
    auto result = in_project({"doc", "show", path});
    EXPECT_EQ(result.status, 3) << path;
    EXPECT_EQ(result.out, "") << path;
    EXPECT_EQ(result.err, std::string("error: not found: doc ") + path + "\n");
  }
  // A frontmatter block with no closing --- is a parse error, status 2, and the message names the
  // full path, not the relative one.
  write_file(doc("open.md"), "---\ntitle: x\n");
  auto parse = in_project({"doc", "show", "open.md"});
  EXPECT_EQ(parse.status, 2);
  EXPECT_EQ(parse.err, "error: parse error in " + doc("open.md").string() +
                           ": frontmatter block is not terminated by ---\n");
}

TEST_F(DocCommands, ShowPrintsTheWholeReadOutput) {
  write_file(doc("notes/intro.md"), "---\ntitle: Intro\n---\nHello\n");
  auto result = in_project({"doc", "show", "notes/intro.md"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The output is indented JSON with keys in sorted order; metadata is null for this doc while
  // title comes from its frontmatter.
  EXPECT_EQ(result.out,
            "{\n  \"body\": \"Hello\\n\",\n  \"kind\": \"doc\",\n  \"metadata\": null,\n  \"path\": \"" +
                doc("notes/intro.md").string() +
                "\",\n  \"rel_path\": \"notes/intro.md\",\n  \"title\": \"Intro\"\n}\n");
}

TEST_F(DocCommands, UpdatePreviewWritesNothingThenUpdateWrites) {
  // The original uses CRLF endings; both the preview and the real write must keep \r\n, turning
  // the "new\n" body into "new\r\n".
  const std::string original = "---\r\ntitle: Plan\r\n---\r\nold\r\n";
  write_file(doc("plan.md"), original);
  json preview = cli_json({"doc", "update", "plan.md", "--body", "new\n", "--preview"});
  ASSERT_EQ(preview["changes"].size(), 1u);
  EXPECT_EQ(preview["changes"][0]["after"], "---\r\ntitle: Plan\r\n---\r\nnew\r\n");
  EXPECT_EQ(read_file(doc("plan.md")), original);

  json out = cli_json({"doc", "update", "plan.md", "--body", "new\n"});
  EXPECT_EQ(out["output"], (json{{"path", doc("plan.md").string()}, {"rel_path", "plan.md"}}));
  EXPECT_TRUE(out["audit_id"].is_string());
  EXPECT_EQ(read_file(doc("plan.md")), "---\r\ntitle: Plan\r\n---\r\nnew\r\n");
}

TEST_F(DocCommands, DeleteFailuresKeepTheirStatusAndKeysReplay) {
  // Deleting a doc that does not exist gives status 4 and nothing on standard output.
  auto missing = in_project({"doc", "delete", "nope.md"});
  EXPECT_EQ(missing.status, 4);
  EXPECT_EQ(missing.out, "");

  write_file(doc("gone.md"), "bye\n");
  json first = cli_json({"doc", "delete", "gone.md", "--idempotency-key", "k1"});
  EXPECT_FALSE(fsys::exists(doc("gone.md")));
  // The file is recreated after the first delete; reusing key k1 replays the first result instead
  // of deleting again, so "back\n" survives.
  write_file(doc("gone.md"), "back\n");
  json second = cli_json({"doc", "delete", "gone.md", "--idempotency-key", "k1"});
  EXPECT_EQ(second, first);
  EXPECT_EQ(read_file(doc("gone.md")), "back\n");
}

// The first two calls name no project and still fail with status 2 from argument checks alone;
// only a valid command on a missing project reaches status 3.
TEST_F(DocCommands, ArgumentErrorsComeBeforeTheProject) {
  auto no_body = cli({"doc", "update", "x.md"});
  EXPECT_EQ(no_body.status, 2);
  auto alone = cli({"doc"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("Doc operations"), std::string::npos);
  auto no_project = cli({"--project", (dir_.path() / "nowhere").string(), "doc", "show", "a.md"});
  EXPECT_EQ(no_project.status, 3);
}

}  // namespace
}  // namespace vostrel::e2e
