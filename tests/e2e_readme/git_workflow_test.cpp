// The README's git workflow, for real: a project committed with the
// `.gitignore` the README shows keeps nothing of one machine's own in git,
// and a clone of it shows every task at its first command.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// The lines of the README's one "```gitignore" block.
std::string readme_gitignore() {
  std::istringstream lines(test::read_file(fsys::path(VOSTREL_SOURCE_DIR) / "README.md"));
  std::string block;
  int blocks = 0;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (inside && line.starts_with("```")) {
      inside = false;
    } else if (inside) {
      block += line + "\n";
    } else if (line == "```gitignore") {
      inside = true;
      ++blocks;
    }
  }
  EXPECT_EQ(blocks, 1);
  return block;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class GitWorkflow : public CliTest {
 protected:
  // Runs `command` with the shell in `folder`, HOME inside the test folder;
  // it must succeed. Gives its standard output.
  std::string shell(const std::string& command, const fsys::path& folder) {
    auto run = cli_run({"-c", command});
    run.cwd = folder;
    run.env.emplace_back("GIT_CONFIG_NOSYSTEM", "1");
    auto result = test::run_program("/bin/sh", run);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
    return result.out;
  }

  std::string git(const std::string& arguments, const fsys::path& folder) {
    return shell("git -c user.name=Maya -c user.email=maya@example.com " + arguments, folder);
  }

  // The ids `task list` shows for the project at `project`, sorted.
  std::vector<std::string> listed_ids(const fsys::path& project) {
    auto result = cli({"--project", project.string(), "task", "list", "--limit", "1000"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> ids;
    for (const auto& row : json::parse(result.out, nullptr, false)) ids.push_back(row["id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(GitWorkflow, ACloneShowsEveryTaskAndGitHoldsNothingOfOneMachine) {
  init_project({"--starter", "sample"});
  // Every kind of file a writer leaves under .vostrel.
  ASSERT_EQ(cli_json({"task", "create", "--title", "Committed"})["output"]["id"], "T-025");
  write_file(root() / ".gitignore", readme_gitignore());
  git("init -q", root());
  git("add -A", root());
  git("commit -q -m 'A project in git'", root());

  for (const auto& path : lines_of(git("ls-files", root()))) {
    EXPECT_FALSE(path.starts_with(".vostrel/index.db")) << path;
    EXPECT_FALSE(path.ends_with(".lock")) << path;
    EXPECT_FALSE(path.starts_with(".vostrel/trash/")) << path;
  }
  EXPECT_TRUE(fsys::exists(root() / ".vostrel" / "write.lock"));
  EXPECT_TRUE(fsys::exists(root() / ".vostrel" / "counters.lock"));
  // Reading and writing leave nothing new for git to see but the changed task.
  cli_json({"task", "update", "T-025", "--status", "done"});
  EXPECT_EQ(git("status --porcelain", root()), " M tasks/T-025.md\n");

  const fsys::path clone = dir_.path() / "clone";
  git("clone -q " + root().string() + " " + clone.string(), dir_.path());
  ASSERT_FALSE(fsys::exists(clone / ".vostrel" / "index.db"));
  auto status = cli({"--project", clone.string(), "status"});
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.err, "");
  EXPECT_EQ(json::parse(status.out)["task_count"], 25);
  const auto ids = listed_ids(clone);
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_EQ(ids, listed_ids(root()));
  EXPECT_EQ(git("status --porcelain", clone), "");
}

}  // namespace
}  // namespace vostrel::e2e
