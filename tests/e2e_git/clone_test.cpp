// A project shared through git, run with the real program: git keeps no
// empty folder, so a clone made right after `init` has no tasks/ or docs/,
// and a checkout of a commit from before the first document removes docs/
// again. The first write makes the folder; reads find it empty.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// The git program on the search path.
std::optional<fsys::path> find_git() {
  const char* search = std::getenv("PATH");
  std::stringstream folders(search ? search : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fsys::path candidate = fsys::path(folder) / "git";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// root() is a clone of a project committed right after `init`, with the
// .gitignore the README gives.
class GitClone : public ServeTest {
 protected:
  void SetUp() override {
    git_ = find_git();
    ASSERT_TRUE(git_) << "git is not on the search path";
    auto made = cli({"init", origin().string(), "--name", "Demo"});
    ASSERT_EQ(made.status, 0) << made.err;
    write_file(origin() / ".gitignore",
               "/.vostrel/index.db*\n/.vostrel/*.lock\n/.vostrel/trash/\n*.vostrel-tmp-*\n");
    git_ok(origin(), {"init", "-q"});
    git_ok(origin(), {"add", "-A"});
    git_ok(origin(), {"commit", "-qm", "init"});
  }

  fsys::path origin() const { return dir_.path() / "origin"; }

  test::ProgramResult git(const fsys::path& at, std::vector<std::string> args) const {
    test::ProgramRun run;
    run.args = {"-C", at.string()};
    run.args.insert(run.args.end(), args.begin(), args.end());
    // Neither the machine's nor the user's git settings.
    run.env = {{"GIT_CONFIG_NOSYSTEM", "1"},
               {"HOME", (dir_.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
               {"GIT_AUTHOR_NAME", "Test"},
               {"GIT_AUTHOR_EMAIL", "test@example.com"},
               {"GIT_COMMITTER_NAME", "Test"},
               {"GIT_COMMITTER_EMAIL", "test@example.com"}};
    run.unset_env = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_GLOBAL"};
    return test::run_program(*git_, run);
  }
  void git_ok(const fsys::path& at, std::vector<std::string> args) const {
    auto result = git(at, args);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // A fresh clone of the origin at root().
  void clone() {
    fsys::remove_all(root());
    git_ok(dir_.path(), {"clone", "-q", origin().string(), root().string()});
    ASSERT_TRUE(fsys::exists(root() / "project.json"));
    ASSERT_FALSE(fsys::exists(root() / "tasks"));
    ASSERT_FALSE(fsys::exists(root() / "docs"));
  }

  // A tools/call through `serve` on root(); the call must succeed.
  void tool_ok(const std::string& name, const json& arguments) {
    auto answer = call_tool(name, arguments);
    EXPECT_FALSE(answer.is_error) << name << ": " << answer.text;
  }

  std::optional<fsys::path> git_;
};

TEST_F(GitClone, EveryFirstWriteMakesItsFolder) {
  const struct {
    std::vector<std::string> command;  // after --project; empty for a tool call
    std::string tool;
    json arguments;
    std::string made;  // relative to the root
  } writes[] = {
      {{"task", "create", "--title", "First task"}, "", nullptr, "tasks/T-001.md"},
      {{"template", "new-task", "--template-id", "bug-report", "--title", "Crash"},
       "",
       nullptr,
       "tasks/T-001.md"},
      {{"template", "new-doc", "--template-id", "readme", "--rel-path", "README.md", "--title", "Readme"},
       "",
       nullptr,
       "docs/README.md"},
      {{}, "doc.create", {{"rel_path", "notes/intro.md"}}, "docs/notes/intro.md"},
      {{}, "folder.create", {{"rel_path", "guides"}}, "docs/guides"},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.made);
    clone();
    if (write.command.empty()) {
      tool_ok(write.tool, write.arguments);
    } else {
      cli_json(write.command);
    }
    EXPECT_TRUE(fsys::exists(root() / write.made));
  }
}

TEST_F(GitClone, ExportsAsTheProjectItWasClonedFrom) {
  clone();
  auto exported = cli({"--project", root().string(), "export", "--format", "json"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  auto original = cli({"--project", origin().string(), "export", "--format", "json"});
  ASSERT_EQ(original.status, 0) << original.err;
  EXPECT_EQ(exported.out, original.out);
  EXPECT_EQ(exported.err, "");
  EXPECT_FALSE(fsys::exists(root() / "tasks"));
  EXPECT_FALSE(fsys::exists(root() / "docs"));
}

TEST_F(GitClone, ADocumentIsMadeAgainAfterACheckoutRemovedItsFolder) {
  clone();
  tool_ok("doc.create", {{"rel_path", "notes/intro.md"}});
  git_ok(root(), {"add", "-A"});
  git_ok(root(), {"commit", "-qm", "first document"});
  git_ok(root(), {"checkout", "-q", "HEAD~1"});
  ASSERT_FALSE(fsys::exists(root() / "docs"));

  tool_ok("doc.create", {{"rel_path", "notes/intro.md"}});
  EXPECT_EQ(read_file(root() / "docs" / "notes" / "intro.md"), "# Untitled\n\n");
}

}  // namespace
}  // namespace vostrel::e2e
