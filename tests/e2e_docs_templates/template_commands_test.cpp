// `template list|new-task|new-doc` through the real program, and the text
// form of the listing.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands/template.h"
#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class TemplateCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }
  test::ProgramResult in_project(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(std::move(args));
  }
};

// nlohmann::json keeps object keys sorted, so the keys come back as doc then task; the listing
// holds four task templates and a first doc template labelled Onboarding.
TEST_F(TemplateCommands, ListJsonHoldsOneArrayPerKind) {
  json both = cli_json({"template", "list"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : both.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"doc", "task"}));
  EXPECT_EQ(both["task"].size(), 4u);
  EXPECT_EQ(both["doc"][0]["label"], "Onboarding");

  // Filtering by kind keeps only that kind's key in the object.
  json docs = cli_json({"template", "list", "--kind", "doc"});
  EXPECT_EQ(docs.size(), 1u);
  EXPECT_TRUE(docs.contains("doc"));

  // --kind is case-sensitive: "Task" is refused with status 2 and a message quoting the value.
  auto bad = in_project({"template", "list", "--kind", "Task"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "error: invalid input: --kind must be task or doc, got `Task`\n");
  // With a missing project the same bad --kind gives 3, so here the project is checked before the
  // --kind value, unlike the --var errors below.
  auto no_project =
      cli({"--project", (dir_.path() / "nowhere").string(), "template", "list", "--kind", "Task"});
  EXPECT_EQ(no_project.status, 3);
}

TEST_F(TemplateCommands, ListTextHasAHeadingAndTablePerKind) {
  // The doc templates folder is removed, yet the listing must still print the doc heading followed
  // by text containing "Variables".
  fsys::remove_all(root() / ".vostrel" / "templates" / "doc");
  const fsys::path captured = dir_.path() / "out.txt";
  // list() runs in this process and prints to stdout, so fd 1 is pointed at a file: flush first so
  // earlier buffered output stays out of it, and dup keeps the real stdout to restore.
  std::fflush(stdout);
  const int saved = ::dup(1);
  FILE* file = std::fopen(captured.c_str(), "w");
  ASSERT_NE(file, nullptr);
  ::dup2(::fileno(file), 1);
  auto result = cli::commands::template_cmd::list(root(), false, std::nullopt);
  // Flushing before dup2 back makes sure the listing's buffered text reaches the file and not the
  // restored stdout.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(file);
  ASSERT_TRUE(result);
  const std::string text = read_file(captured);
  // Each heading is wrapped in ANSI codes: cyan and bold on, then reset and default foreground
  // colour.
  const std::string task_heading = "\x1b[36m\x1b[1mtask templates\x1b[0m\x1b[39m\n";
  const std::string doc_heading = "\x1b[36m\x1b[1mdoc templates\x1b[0m\x1b[39m\n";
  ASSERT_TRUE(text.starts_with(task_heading)) << text;
  const auto doc_at = text.find(doc_heading);
  ASSERT_NE(doc_at, std::string::npos);
  EXPECT_NE(text.find("bug-report"), std::string::npos);
  // Each section ends with a blank line: the task part ends "\n\n" just before the doc heading,
  // and the whole text ends the same way.
  EXPECT_TRUE(text.substr(0, doc_at).ends_with("\n\n"));
  EXPECT_TRUE(text.ends_with("\n\n"));
  EXPECT_NE(text.find("Variables", doc_at), std::string::npos);
}

// Bad --var values are refused during argument parsing with status 2 even though the project does
// not exist: "x" has no '=', and "=x" has an empty name.
TEST_F(TemplateCommands, VarErrorsAreUsageErrorsBeforeAnyProject) {
  const struct {
    const char* value;
    std::string reason;
  } cases[] = {
      {"x", "expected `key=value`, got `x`"},
      {"=x", "variable name must be non-empty"},
  };
  for (const auto& c : cases) {
    auto result = cli({"--project", (dir_.path() / "nowhere").string(), "template", "new-task",
                       "--template-id", "bug-report", "--title", "t", "--var", c.value});
    EXPECT_EQ(result.status, 2) << c.value;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(std::string("error: invalid value '") + c.value +
                                       "' for '--var <VARS>': " + c.reason + "\n"))
        << result.err;
  }
  // new-doc without --rel-path is a usage error, status 2.
  auto missing = cli({"template", "new-doc", "--template-id", "readme", "--title", "t"});
  EXPECT_EQ(missing.status, 2);
}

TEST_F(TemplateCommands, NewTaskSendsTheVariablesAsTyped) {
  // The template shows how --var values are applied: a=b=c splits at the first '=', giving "b=c";
  // x given twice keeps the last, 2; e= gives an empty value.
  write_file(root() / ".vostrel" / "templates" / "task" / "vars.md",
             "---\nid: {{id}}\ntitle: {{title}}\n---\n[{{a}}][{{x}}][{{e}}]\n");
  json out = cli_json({"template", "new-task", "--template-id", "vars", "--title", "T", "--var", "a=b=c",
                       "--var", "x=1", "--var", "x=2", "--var", "e="});
  EXPECT_EQ(out["output"]["id"], "T-001");
  EXPECT_TRUE(read_file(task("T-001")).ends_with("[b=c][2][]\n"));

  json plain = cli_json({"template", "new-task", "--template-id", "bug-report", "--title", "Crash"});
  EXPECT_EQ(plain["output"]["id"], "T-002");

  json preview =
      cli_json({"template", "new-task", "--template-id", "bug-report", "--title", "P", "--preview"});
  // A preview of new-task reports an empty changes array and creates no T-003.
  EXPECT_EQ(preview, (json{{"changes", json::array()}}));
  EXPECT_FALSE(fsys::exists(task("T-003")));

  // A template id that climbs out with ../ is refused with status 4.
  auto escape = in_project({"template", "new-task", "--template-id", "../x", "--title", "t"});
  EXPECT_EQ(escape.status, 4);
}

// "Crash: on save" would read as a YAML mapping if written bare, so the file must hold it in
// quotes and show must return the plain title.
TEST_F(TemplateCommands, NewTaskKeepsATitleThatLooksLikeYaml) {
  auto result =
      in_project({"template", "new-task", "--template-id", "bug-report", "--title", "Crash: on save"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string text = read_file(task("T-001"));
  EXPECT_TRUE(text.starts_with("---\nid: T-001\ntitle: \"Crash: on save\"\nstatus: todo\npriority: high\n"))
      << text;
  json shown = cli_json({"task", "show", "T-001"});
  EXPECT_EQ(shown["metadata"]["title"], "Crash: on save") << shown.dump();
}

// new-doc creates the guide/ folder under docs/ and fills the readme template with the title as a
// heading and the summary variable below it.
TEST_F(TemplateCommands, NewDocWritesUnderDocs) {
  json out = cli_json({"template", "new-doc", "--template-id", "readme", "--rel-path", "guide/README.md",
                       "--title", "Guide", "--var", "summary=All about it"});
  const fsys::path file = root() / "docs" / "guide" / "README.md";
  EXPECT_EQ(out["output"], (json{{"path", file.string()}, {"rel_path", "guide/README.md"}}));
  const std::string text = read_file(file);
  EXPECT_NE(text.find("# Guide\n\nAll about it\n"), std::string::npos);

  // Writing to the same rel-path again fails with status 1, naming the file that already exists.
  auto again = in_project({"template", "new-doc", "--template-id", "readme", "--rel-path", "guide/README.md",
                           "--title", "Guide"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "error: internal error: document already exists: " + file.string() + "\n");
}

}  // namespace
}  // namespace vostrel::e2e
