// A project moved, renamed or copied to another folder: the first command,
// or the server, rebuilds the index where the project now is before it
// answers, so nothing it lists, finds or reads is a file of the folder the
// project came from. Its history goes with it; its idempotency keys do not,
// since their stored results name the other folder's files. A copy whose
// index is a hard link to the original's gets an index of its own first.
// One folder reached by two paths is never rebuilt.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"
#include "ops/audit.h"
#include "support/project_index.h"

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
    std::size_t count = 0;
    test::with_project_index(project, [&](index::sqlite::Database& db) {
      auto entries = ops::audit::list_audit(db, ops::audit::AuditFilter{});
      ASSERT_TRUE(entries) << entries.error().message();
      count = entries->size();
    });
    return count;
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
    // The audit log stays.
    EXPECT_EQ(audit_entries(now), 1u);
  }
  // The folder copied from keeps its own index.
  EXPECT_EQ(paths_of(cli_at(dir_.path() / "moved", {"task", "list", "--limit", "1000"})),
            task_files(dir_.path() / "moved"));
}

// How the project comes to be elsewhere, and which folder is opened first.
struct Relocation {
  const char* name;
  fsys::copy_options copy;  // none: moved
  bool original_first = false;
};

std::ostream& operator<<(std::ostream& out, const Relocation& relocation) { return out << relocation.name; }

const fsys::copy_options kMoved = fsys::copy_options::none;
const fsys::copy_options kCopied = fsys::copy_options::recursive | fsys::copy_options::copy_symlinks;
const fsys::copy_options kHardLinked = fsys::copy_options::recursive | fsys::copy_options::create_hard_links;

class ProjectElsewhere : public MovedProject, public ::testing::WithParamInterface<Relocation> {
 protected:
  void SetUp() override {
    MovedProject::SetUp();
    cli_json({"task", "update", "T-001", "--status", "in-progress"});
    auto epic = call_tool("epic.update", {{"id", "EPIC-001"}, {"status", "paused"}});
    ASSERT_FALSE(epic.is_error) << epic.text;
  }

  // What the server at `project` answers to task.activity of T-001,
  // epic.activity of EPIC-001 and audit.list, in that order.
  json history_at(const fsys::path& project) {
    const auto in = dir_.path() / "history-requests";
    write_file(
        in,
        request(1, "tools/call", {{"name", "task.activity"}, {"arguments", {{"task_id", "T-001"}}}}) +
            request(2, "tools/call", {{"name", "epic.activity"}, {"arguments", {{"epic_id", "EPIC-001"}}}}) +
            request(3, "tools/call", {{"name", "audit.list"}, {"arguments", json::object()}}));
    auto run = cli({"--project", project.string(), "serve"}, in);
    EXPECT_EQ(run.status, 0) << run.err;
    json outputs = json::array();
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const json result = json::parse(line)["result"];
      const std::string text = result["content"][0]["text"];
      EXPECT_FALSE(result["isError"].get<bool>()) << text;
      outputs.push_back(json::parse(text)["output"]);
    }
    return outputs;
  }

  // `value` with every text that names `from` or a path under it naming the
  // same path under `to`.
  static json rerooted(json value, const fsys::path& from, const fsys::path& to) {
    if (value.is_string()) {
      const std::string text = value;
      if (text == from.string() || text.starts_with(from.string() + "/")) {
        return to.string() + text.substr(from.string().size());
      }
    }
    if (value.is_structured()) {
      for (auto& element : value) element = rerooted(element, from, to);
    }
    return value;
  }

  // The project at `project` lists its own task files, and its key "k1"
  // answers with the audit id `key_k1` without creating a task.
  void expect_own(const fsys::path& project, const json& key_k1) {
    SCOPED_TRACE(project.string());
    const std::size_t tasks = task_files(project).size();
    EXPECT_EQ(paths_of(cli_at(project, {"task", "list", "--limit", "1000"})), task_files(project));
    EXPECT_EQ(cli_at(project, {"task", "create", "--title", "Keyed", "--idempotency-key", "k1"})["audit_id"],
              key_k1);
    EXPECT_EQ(task_files(project).size(), tasks);
  }

  // The paths of the task rows in the project's index, read as they are,
  // sorted.
  static Paths indexed_tasks(const fsys::path& project) {
    Paths paths;
    test::with_project_index(project, [&](index::sqlite::Database& db) {
      auto rows = db.prepare("SELECT path FROM tasks ORDER BY path");
      ASSERT_TRUE(rows) << rows.error().message();
      while (rows->step().value_or(false)) paths.push_back(rows->column_text(0));
    });
    return paths;
  }

  static struct stat index_file(const fsys::path& project) {
    struct stat info {};
    EXPECT_EQ(::lstat((project / ".vostrel" / "index.db").c_str(), &info), 0);
    return info;
  }
};

// mv, cp -a and cp -al (opening the copy or the original first): the
// project where it now is lists its files, answers task.activity,
// epic.activity and audit.list as before, naming the files where they are,
// and runs a key used before again, creating its task there; a key is
// then its own. The original, where it stays, answers as before, key
// included, and shares no index file with its copy.
TEST_P(ProjectElsewhere, KeepsItsHistoryRunsItsKeysAgainAndLeavesTheOriginalItsOwn) {
  const Relocation& relocation = GetParam();
  const bool copied = relocation.copy != kMoved;
  const json before = history_at(root());
  ASSERT_EQ(before.size(), 3u);
  for (const auto& answer : before) ASSERT_FALSE(answer.empty()) << before.dump();
  const fsys::path now = dir_.path() / "elsewhere";
  if (copied) {
    fsys::copy(root(), now, relocation.copy);
  } else {
    fsys::rename(root(), now);
  }

  if (relocation.original_first) {
    EXPECT_EQ(history_at(root()), before);
    expect_own(root(), audit_id_);
  }
  EXPECT_EQ(paths_of(cli_at(now, {"task", "list", "--limit", "1000"})), task_files(now));
  EXPECT_EQ(history_at(now), rerooted(before, root(), now));
  const json again = cli_at(now, {"task", "create", "--title", "Keyed", "--idempotency-key", "k1"});
  EXPECT_NE(again["audit_id"], audit_id_);
  EXPECT_EQ(again["output"]["path"], (now / "tasks" / "T-026.md").string());
  EXPECT_TRUE(fsys::exists(now / "tasks" / "T-026.md"));
  expect_own(now, again["audit_id"]);
  if (!copied) return;
  // Nothing done where the project now is reached the original's index.
  EXPECT_EQ(indexed_tasks(root()), task_files(root()));
  EXPECT_EQ(history_at(root()), before);
  expect_own(root(), audit_id_);
  EXPECT_FALSE(fsys::exists(task("T-026")));
  EXPECT_NE(index_file(root()).st_ino, index_file(now).st_ino);
  EXPECT_EQ(index_file(root()).st_nlink, 1u);
  EXPECT_EQ(index_file(now).st_nlink, 1u);
}

// mv, cp -a, cp -al, and cp -al with the original opened first.
INSTANTIATE_TEST_SUITE_P(Relocations, ProjectElsewhere,
                         ::testing::Values(Relocation{"Moved", kMoved}, Relocation{"Copied", kCopied},
                                           Relocation{"HardLinked", kHardLinked},
                                           Relocation{"HardLinkedOriginalOpenedFirst", kHardLinked, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of a project whose only task was deleted: no file is left to tell
// the folder the index was built for, its record does. The keyed create in
// the copy creates the copy's own task, and the copy's log names the copy's
// files; the original answers its key as before.
class EmptiedProject : public MovedProject {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    audit_id_ = cli_json({"task", "create", "--title", "one", "--idempotency-key", "K1"})["audit_id"];
    cli_json({"task", "delete", "T-001"});
  }

  // The changed files of every entry of the project's audit log, newest
  // first, as the server's audit.list gives them.
  json logged_files(const fsys::path& project) {
    const auto in = dir_.path() / "audit-request";
    write_file(in, request(1, "tools/call", {{"name", "audit.list"}, {"arguments", json::object()}}));
    auto run = cli({"--project", project.string(), "serve"}, in);
    EXPECT_EQ(run.status, 0) << run.err;
    const json result = json::parse(run.out, nullptr, false)["result"];
    const std::string text = result["content"][0]["text"];
    EXPECT_FALSE(result["isError"].get<bool>()) << text;
    const json entries = json::parse(text)["output"];
    json files = json::array();
    for (const auto& entry : entries) files.push_back(entry["files_changed"]);
    return files;
  }
};

TEST_F(EmptiedProject, ACopyRunsTheKeyAgainCreatingItsOwnTaskAndItsLogNamesItsFiles) {
  const fsys::path copy = dir_.path() / "copy";
  fsys::copy(root(), copy, kCopied);

  const json created = cli_at(copy, {"task", "create", "--title", "one", "--idempotency-key", "K1"});
  EXPECT_NE(created["audit_id"], audit_id_);
  EXPECT_EQ(created["output"]["path"], (copy / "tasks" / "T-002.md").string());
  EXPECT_EQ(task_files(copy), Paths{(copy / "tasks" / "T-002.md").string()});
  EXPECT_EQ(task_files(root()), Paths{});
  const std::string t1 = "/tasks/T-001.md";
  const std::string t2 = "/tasks/T-002.md";
  EXPECT_EQ(logged_files(copy), json::parse("[[\"" + copy.string() + t2 + "\"], [\"" + copy.string() + t1 +
                                            "\"], [\"" + copy.string() + t1 + "\"]]"));

  // The original, where it stays, answers its key with its stored result.
  EXPECT_EQ(cli_at(root(), {"task", "create", "--title", "one", "--idempotency-key", "K1"})["audit_id"],
            audit_id_);
  EXPECT_EQ(task_files(root()), Paths{});
  EXPECT_EQ(logged_files(root()),
            json::parse("[[\"" + root().string() + t1 + "\"], [\"" + root().string() + t1 + "\"]]"));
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
