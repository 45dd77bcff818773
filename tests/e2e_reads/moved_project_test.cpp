// A project moved, renamed or copied to another folder: the first command,
// or the server, rebuilds the index where the project now is before it
// answers, so nothing it lists, finds or reads is a file of the folder the
// project came from. One folder reached by two paths is never rebuilt.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"
#include "index/indexer.h"
#include "ops/audit.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using Paths = std::vector<std::string>;

// The paths of a list of task rows or search hits, sorted.
Paths paths_of(const json& rows) {
  Paths paths;
  for (const auto& row : rows) paths.push_back(row["path"]);
  std::ranges::sort(paths);
  return paths;
}

// `paths` with the folder `from` at their start replaced by `to`.
Paths moved_paths(Paths paths, const fsys::path& from, const fsys::path& to) {
  for (auto& path : paths) path = to.string() + path.substr(from.string().size());
  return paths;
}

class MovedProject : public ServeTest {
 protected:
  void SetUp() override {
    init_project({"--starter", "sample"});
    auto created = cli_json({"task", "create", "--title", "Keyed", "--idempotency-key", "k1"});
    audit_id_ = created["audit_id"];
  }

  json cli_at(const fsys::path& project, std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", project.string()});
    auto run = cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return json::parse(run.out, nullptr, false);
  }

  // The task files under the project's tasks folder, at any depth, sorted.
  static Paths task_files(const fsys::path& project) {
    Paths paths;
    for (const auto& entry : fsys::recursive_directory_iterator(project / "tasks")) {
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
    std::ranges::sort(paths);
    return paths;
  }

  static std::size_t audit_entries(const fsys::path& project) {
    auto indexer = index::indexer::Indexer::open(project);
    EXPECT_TRUE(indexer);
    if (!indexer) return 0;
    auto conn = indexer->lock();
    auto entries = ops::audit::list_audit(conn->db(), ops::audit::AuditFilter{});
    return entries ? entries->size() : 0;
  }

  std::string audit_id_;
};

TEST_F(MovedProject, EveryReadAfterAMoveOrACopyNamesTheFilesWhereTheProjectIs) {
  const Paths found_before = paths_of(cli_json({"search", "alerts"}));
  ASSERT_FALSE(found_before.empty());
  for (const bool copied : {false, true}) {
    const fsys::path was = copied ? dir_.path() / "moved" : root();
    const fsys::path now = dir_.path() / (copied ? "copied" : "moved");
    SCOPED_TRACE(copied ? "cp -r" : "mv");
    if (copied) {
      fsys::copy(was, now, fsys::copy_options::recursive);
    } else {
      fsys::rename(was, now);
    }
    // Moved by hand into a sub-folder, after the move.
    fsys::create_directories(now / "tasks" / "archive");
    if (!copied) fsys::rename(now / "tasks" / "T-005.md", now / "tasks" / "archive" / "T-005.md");

    EXPECT_EQ(paths_of(cli_at(now, {"task", "list", "--limit", "1000"})), task_files(now));
    const Paths found = paths_of(cli_at(now, {"search", "alerts"}));
    EXPECT_EQ(found.size(), found_before.size());
    for (const auto& path : found) {
      EXPECT_TRUE(path.starts_with(now.string() + "/") && fsys::exists(path)) << path;
    }
    EXPECT_EQ(cli_at(now, {"task", "show", "T-005"})["path"],
              (now / "tasks" / "archive" / "T-005.md").string());
    const json stats = cli_at(now, {"index-stats"});
    EXPECT_EQ(stats["orphaned_rows"], 0);
    EXPECT_EQ(stats["missing_from_index"], 0);
    EXPECT_EQ(stats["tasks_indexed"], 25);
    // The audit log and the idempotency keys stay.
    EXPECT_EQ(audit_entries(now), 1u);
    EXPECT_EQ(cli_at(now, {"task", "create", "--title", "Keyed", "--idempotency-key", "k1"})["audit_id"],
              audit_id_);
    EXPECT_EQ(task_files(now).size(), 25u);
  }
  // The folder copied from keeps its own index.
  EXPECT_EQ(paths_of(cli_at(dir_.path() / "moved", {"task", "list", "--limit", "1000"})),
            task_files(dir_.path() / "moved"));
}

TEST_F(MovedProject, TheServerOfAMovedProjectFindsItsFiles) {
  const Paths found_before = paths_of(cli_json({"search", "alerts"}));
  const fsys::path now = dir_.path() / "moved";
  fsys::rename(root(), now);
  fsys::create_directory_symlink(now, root());  // serve() opens the project by its old name
  auto answer = call_tool("search", {{"query", "alerts"}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  EXPECT_EQ(paths_of(json::parse(answer.text)["output"]), moved_paths(found_before, root(), now));
}

TEST_F(MovedProject, OneFolderReachedByTwoPathsIsNotRebuilt) {
  const fsys::path alias = dir_.path() / "alias";
  fsys::create_directory_symlink(root(), alias);
  write_file(task("T-100"), "---\nid: T-100\ntitle: Added by hand\n---\n");
  EXPECT_EQ(cli_at(alias, {"status"})["task_count"], 25);
  EXPECT_EQ(cli_at(root(), {"status"})["task_count"], 25);
  auto in_alias = cli_run({"status"});
  in_alias.cwd = alias / "tasks";
  auto run = test::run_program(VOSTREL_CLI_PATH, in_alias);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["task_count"], 25);
}

TEST_F(MovedProject, CommandsOpeningAMovedProjectAtOnceAllAnswerWithItsFiles) {
  const fsys::path now = dir_.path() / "moved";
  fsys::rename(root(), now);
  std::vector<test::StartedProgram> started;
  for (int i = 0; i < 6; ++i) {
    started.push_back(test::start_program(
        VOSTREL_CLI_PATH, cli_run({"--project", now.string(), "task", "list", "--limit", "1000"})));
  }
  for (const auto& program : started) {
    auto run = test::finish_program(program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(paths_of(json::parse(run.out, nullptr, false)), task_files(now));
  }
}

}  // namespace
}  // namespace vostrel::e2e
