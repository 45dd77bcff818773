// resources/list and resources/read over the project's files: one file that
// cannot be listed never fails the listing of the others.
#include "mcp/resources.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "support/files.h"
#include "uuid/uuid.h"

namespace vostrel::mcp::resources {
namespace {

namespace fsys = std::filesystem;

class Resources : public ops::testing::ProjectOpsFixture {
 protected:
  void SetUp() override {
    ProjectOpsFixture::SetUp();
    // T-002 is left free so that a later case can drop an unparseable T-002.md between the two
    // listed tasks.
    put("tasks/T-001.md", "---\nid: T-001\ntitle: First\nstatus: todo\npriority: high\n---\n");
    put("tasks/T-003.md", "---\nid: T-003\ntitle: Third\nstatus: done\npriority: low\n---\n");
    put("docs/intro.md", "# Intro\n");
  }

  // Writes text at a path relative to the project root.
  void put(const std::string& rel, std::string_view text) const { test::write_file(root() / rel, text); }
  std::string address(const std::string& rest) const {
    return "vostrel://" + uuid::to_string(ctx().project.record.id) + rest;
  }

  // The listing as "uri name" lines; the call must succeed.
  std::vector<std::string> listed() const {
    auto out = list_resources(ctx());
    EXPECT_TRUE(out) << out.error().message();
    std::vector<std::string> lines;
    // On failure an empty list is returned, so the caller's comparison fails too instead of
    // dereferencing an error.
    if (!out) return lines;
    // Each resource becomes one "uri name" string, which lets a whole listing be compared with a
    // single EXPECT_EQ.
    for (const auto& resource : (*out)["resources"]) {
      lines.push_back(resource["uri"].get<std::string>() + " " + resource["name"].get<std::string>());
    }
    return lines;
  }
};

TEST_F(Resources, LeavesOutHiddenAndUnreadableFilesAndListsTheRest) {
  // Tasks are listed by id without ".md" and named by title; the document keeps ".md" and is named
  // by its heading.
  const std::vector<std::string> good = {
      address("/tasks/T-001 First"),
      address("/tasks/T-003 Third"),
      address("/docs/intro.md Intro"),
  };
  // The baseline must hold before any case, so a later mismatch points at the file that case
  // added.
  ASSERT_EQ(listed(), good);
  // The symlink case needs a target outside the project root, so the file is written in a separate
  // temporary directory.
  test::TempDir outside;
  test::write_file(outside.path() / "secret.md", "---\nid: T-099\ntitle: Secret\n---\n");
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a task that does not parse", [&] { put("tasks/T-002.md", "---\ntitle: [unclosed\n---\n"); }},
      {"an editor's dangling lock link",
       [&] { fsys::create_symlink("maya@host.4242:1700000000", root() / "tasks/.#T-001.md"); }},
      {"a macOS companion file", [&] { put("tasks/._T-003.md", std::string("\0\x05\x16\x07\xff\xfe", 6)); }},
      {"an editor's hidden copy of a task",
       [&] { put("tasks/.T-003.md.kate-swp.md", "---\nid: T-003\ntitle: Third\n---\n"); }},
      {"a task file that is a folder", [&] { fsys::create_directories(root() / "tasks/T-004.md"); }},
      {"a task file linked from outside",
       [&] { fsys::create_symlink(outside.path() / "secret.md", root() / "tasks/T-099.md"); }},
      {"a hidden document", [&] { put("docs/._intro.md", "# Companion\n"); }},
      {"a document that is not UTF-8", [&] { put("docs/bad.md", "# Bad \xff\n"); }},
  };
  // All cases share one project: each adds its file, checks that the listing is unchanged, then
  // clears what it added.
  for (const auto& c : cases) {
    c.make();
    EXPECT_EQ(listed(), good) << c.what;
    // Everything in tasks and docs except the three baseline files is gathered first and removed
    // afterwards, since removing entries while directory_iterator walks them would disturb the
    // walk.
    std::vector<fsys::path> made;
    for (const char* folder : {"tasks", "docs"}) {
      for (const auto& entry : fsys::directory_iterator(root() / folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "T-001.md" && name != "T-003.md" && name != "intro.md") made.push_back(entry.path());
      }
    }
    // remove_all also removes the folder made by the folder case; symlinks are removed themselves,
    // not their targets.
    for (const auto& path : made) fsys::remove_all(path);
  }
}

// A file that the listing skips still answers resources/read, with its own error as a JSON-RPC
// error.
TEST_F(Resources, ReadingAFileLeftOutOfTheListingGivesItsError) {
  put("tasks/T-002.md", "---\ntitle: [unclosed\n---\n");
  put("docs/bad.md", "# Bad \xff\n");
  // The messages name the file by its full path under the root.
  const std::string task = (root() / "tasks/T-002.md").string();
  const std::string doc = (root() / "docs/bad.md").string();
  const std::pair<std::string, std::string> cases[] = {
      {"/tasks/T-002", "parse error in " + task +
                           ": did not find expected ',' or ']' at line 3 column 1, while parsing a flow "
                           "sequence at line 2 column 8"},
      {"/docs/bad.md", "filesystem error at " + doc + ": stream did not contain valid UTF-8"},
  };
  for (const auto& [rest, message] : cases) {
    auto read = read_resource(ctx(), address(rest));
    ASSERT_FALSE(read) << rest;
    // -32603 is the JSON-RPC internal error code, which is used for both the parse failure and the
    // encoding failure.
    EXPECT_EQ(read.error().code(), -32603) << rest;
    EXPECT_EQ(read.error().message(), message) << rest;
  }
}

}  // namespace
}  // namespace vostrel::mcp::resources
