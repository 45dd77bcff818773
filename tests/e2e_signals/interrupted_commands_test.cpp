// Real commands sent SIGINT, SIGTERM or SIGHUP at a random moment of their
// run (from their start to a while after their end):
// each one either made its whole change and said so (status 0 and "ok (<its
// audit id>)"), or ended by the signal having changed nothing; and after
// every run the index lists exactly the task and document files, with the
// titles the task files hold. The moments come from a seed, printed at the
// start (VOSTREL_SIGNAL_SEED replays a run).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "e2e_signals/support.h"
#include "fs/store.h"
#include "index/sqlite.h"
#include "support/project_index.h"
#include "support/sanitizer_slowdown.h"

namespace vostrel::e2e {
namespace {

constexpr int kRuns = 60;
// Runs stop at a deadline on a slow machine; fewer than this many would
// leave too few signals to mean anything.
constexpr int kMinRuns = 30;
// The signals land up to this long after a command starts, or up to half
// again as long as a command takes on this machine, whichever is longer.
constexpr std::chrono::microseconds kSignalWindow{30'000};
constexpr std::size_t kBodyBytes = 100 * 1024;
// The document template every project is given at `init`.
constexpr const char* kDocTemplate = "readme";

// Everything a change may touch: the bytes of the project's files and the
// rows of the index's tables (the full-text engine's own tables aside: they
// follow the rows they index).
struct Snapshot {
  std::map<std::string, std::string> files;              // by path inside the project
  std::map<std::string, std::vector<std::string>> rows;  // by table: each row's columns, sorted
  // What lists and searches show, read from the same index: the listed
  // tasks ("id|title|path"), documents (paths) and audit entries ("id|op").
  std::set<std::string> listed_tasks, listed_docs, audit;
  bool operator==(const Snapshot&) const = default;
};

// The rows of `sql`, their columns joined with "|".
std::vector<std::string> rows_of(index::sqlite::Database& db, const std::string& sql) {
  std::vector<std::string> rows;
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  while (stmt && *stmt->step()) {
    std::string row;
    for (int c = 0; c < stmt->column_count(); ++c) {
      row += (c ? "|" : "") + (stmt->column_is_null(c) ? "NULL" : stmt->column_text(c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// One command and the operation whose audit entry it leaves.
struct Command {
  std::string op;
  std::vector<std::string> args;
};

// A body of about `bytes` bytes of words, told apart by `tag`.
std::string body_of(const std::string& tag, std::size_t bytes) {
  std::string body;
  for (int line = 0; body.size() < bytes; ++line) {
    body += tag + " line " + std::to_string(line) + " lorem ipsum dolor sit amet\n";
  }
  return body;
}

class InterruptedCommands : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  Snapshot snapshot() {
    Snapshot shot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = std::filesystem::relative(entry.path(), root()).string();
      // The index is compared by its rows; the lock files hold nothing.
      if (rel.starts_with(".vostrel/index.db") || rel.ends_with(".lock")) continue;
      shot.files[rel] = read_file(entry.path());
    }
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      for (const auto& table :
           rows_of(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts%'")) {
        auto rows = rows_of(db, "SELECT * FROM \"" + table + "\"");
        std::sort(rows.begin(), rows.end());
        shot.rows[table] = std::move(rows);
      }
      for (auto& row : rows_of(db, "SELECT id, title, path FROM tasks"))
        shot.listed_tasks.insert(std::move(row));
      for (auto& row : rows_of(db, "SELECT path FROM docs")) shot.listed_docs.insert(std::move(row));
      for (auto& row : rows_of(db, "SELECT id, op_name FROM audit_log")) shot.audit.insert(std::move(row));
    });
    return shot;
  }

  // The index lists exactly the task files, with the ids and titles they
  // hold, and the document files.
  void expect_index_agrees_with_files(const Snapshot& shot) {
    std::set<std::string> task_files, doc_files;
    for (const auto& [rel, bytes] : shot.files) {
      const auto path = root() / rel;
      if (rel.starts_with("tasks/") && rel.ends_with(".md")) {
        auto file = vostrel::fs::read_task(path);
        EXPECT_TRUE(file) << rel;
        if (file)
          task_files.insert(file->metadata.id.str() + "|" + file->metadata.title + "|" + path.string());
      } else if (rel.starts_with("docs/") && rel.ends_with(".md")) {
        doc_files.insert(path.string());
      }
    }
    EXPECT_EQ(shot.listed_tasks, task_files);
    EXPECT_EQ(shot.listed_docs, doc_files);
  }

  // The ids of the task files, the paths (inside docs/) of the documents.
  static std::vector<std::string> task_ids(const Snapshot& shot) {
    std::vector<std::string> ids;
    for (const auto& [rel, bytes] : shot.files) {
      if (rel.starts_with("tasks/") && rel.ends_with(".md")) ids.push_back(rel.substr(6, rel.size() - 9));
    }
    return ids;
  }
  static std::vector<std::string> doc_paths(const Snapshot& shot) {
    std::vector<std::string> paths;
    for (const auto& [rel, bytes] : shot.files) {
      if (rel.starts_with("docs/") && rel.ends_with(".md")) paths.push_back(rel.substr(5));
    }
    return paths;
  }

  // Run `n`'s command: one of the changes a user makes, on a task or
  // document the project holds.
  Command next_command(std::mt19937_64& random, int n, const Snapshot& shot) {
    const std::string tag = std::to_string(n);
    const auto ids = task_ids(shot);
    const auto docs = doc_paths(shot);
    auto any_of = [&](const std::vector<std::string>& among) { return among[random() % among.size()]; };
    const Command new_doc{"template.instantiate_doc",
                          {"template", "new-doc", "--template-id", kDocTemplate, "--rel-path",
                           "d" + tag + ".md", "--title", "D" + tag}};
    switch (ids.size() < 3 ? 0 : random() % 10) {
      case 0:
      case 1:
      case 2:
        return {"task.create",
                {"task", "create", "--title", "K" + tag, "--body", body_of("K" + tag, kBodyBytes)}};
      case 3:
      case 4:
        return {"task.update", {"task", "update", any_of(ids), "--title", "Updated " + tag}};
      case 5:
        return {"task.delete", {"task", "delete", any_of(ids)}};
      case 6:
        return {"checklist.add", {"task", "checklist", "add", any_of(ids), "--text", "C" + tag}};
      case 7:
        return {"comment.add", {"task", "comment", "add", any_of(ids), "--body", "M" + tag}};
      case 8:
        return new_doc;
      default:
        if (docs.empty()) return new_doc;
        return {"doc.update", {"doc", "update", any_of(docs), "--body", body_of("B" + tag, kBodyBytes)}};
    }
  }
};

// The files and index tables that differ between `a` and `b`.
std::string differences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  auto compare = [&](const auto& left, const auto& right, const char* what) {
    std::set<std::string> keys;
    for (const auto& [key, value] : left) keys.insert(key);
    for (const auto& [key, value] : right) keys.insert(key);
    for (const auto& key : keys) {
      const auto l = left.find(key);
      const auto r = right.find(key);
      if (l == left.end() || r == right.end() || l->second != r->second) out += std::string(" ") + what + key;
    }
  };
  compare(a.files, b.files, "file ");
  compare(a.rows, b.rows, "table ");
  return out;
}

// The audit entries ("id|op") in `after` and not in `before`.
std::vector<std::string> new_audit_entries(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> added;
  std::set_difference(after.audit.begin(), after.audit.end(), before.audit.begin(), before.audit.end(),
                      std::back_inserter(added));
  return added;
}

TEST_F(InterruptedCommands, EachChangeIsWholeOrAbsentAndTheIndexAgreesWithTheFiles) {
  const std::uint64_t seed = signal_seed();
  SCOPED_TRACE("VOSTREL_SIGNAL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  constexpr int kSignals[] = {SIGINT, SIGINT, SIGTERM, SIGHUP};
  int made = 0;
  int ended = 0;

  // How long a command takes here: the quickest of the first three tasks'
  // creations, unhurried (the first run of a program is the slowest).
  auto quickest = std::chrono::microseconds::max();
  for (const char* title : {"First", "Second", "Third"}) {
    const auto started = std::chrono::steady_clock::now();
    cli_json({"task", "create", "--title", title, "--body", body_of(title, kBodyBytes)});
    quickest = std::min(quickest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started));
  }
  const auto window = std::max(kSignalWindow, quickest * 3 / 2);
  std::printf("signals within %lld us of a command's start\n", static_cast<long long>(window.count()));

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(40) * test::kSanitizerSlowdown;
  Snapshot before = snapshot();
  int n = 0;
  for (; n < kRuns && !HasFailure() && std::chrono::steady_clock::now() < deadline; ++n) {
    const Command command = next_command(random, n, before);
    const int signal = kSignals[random() % std::size(kSignals)];
    const auto delay = std::chrono::microseconds(random() % static_cast<std::uint64_t>(window.count() + 1));
    SCOPED_TRACE("run " + std::to_string(n) + ": " + command.op + ", " + signal_name(signal) + " after " +
                 std::to_string(delay.count()) + " us");

    std::vector<std::string> args{"--project", root().string()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    auto spec = cli_run(std::move(args));
    spec.stdout_on_terminal = true;  // the text a user sees
    const auto child = test::start_program(VOSTREL_CLI_PATH, spec);
    std::this_thread::sleep_for(delay);
    ::kill(child.pid, signal);
    const auto result = test::finish_program(child);
    const Snapshot after = snapshot();

    if (result.status == 128 + signal) {
      ++ended;
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(after == before) << "ended by the signal, yet changed" << differences(before, after);
    } else {
      ASSERT_EQ(result.status, 0) << result.err;
      ++made;
      const auto added = new_audit_entries(before, after);
      ASSERT_EQ(added.size(), 1u) << result.out;
      const std::string audit_id = added[0].substr(0, added[0].find('|'));
      EXPECT_EQ(added[0], audit_id + "|" + command.op);
      EXPECT_TRUE(result.out.starts_with("ok (" + audit_id + ")\n")) << result.out;
      EXPECT_NE(after.files, before.files) << "said ok, yet changed no file";
    }
    expect_index_agrees_with_files(after);
    before = after;
  }
  std::printf("%d runs: %d made their change, %d ended by the signal\n", n, made, ended);
  EXPECT_GE(n, kMinRuns) << "too few runs before the deadline";
  EXPECT_GT(ended, 0) << "no run was ended by its signal";
  EXPECT_GT(made, 0) << "no run made its change";

  // What the user reads agrees with the files: every task file is listed,
  // with its title, and the index misses none.
  std::map<std::string, std::string> listed;
  for (const auto& row : cli_json({"task", "list", "--limit", "100000"})) {
    listed[row["id"].get<std::string>()] = row["title"].get<std::string>();
  }
  std::map<std::string, std::string> on_disk;
  for (const auto& id : task_ids(before)) {
    auto file = vostrel::fs::read_task(task(id));
    ASSERT_TRUE(file) << id;
    on_disk[id] = file->metadata.title;
  }
  EXPECT_EQ(listed, on_disk);
  const auto stats = cli_json({"index-stats"});
  EXPECT_EQ(stats["missing_from_index"], 0) << stats.dump();
  EXPECT_EQ(stats["orphaned_rows"], 0) << stats.dump();
  EXPECT_EQ(stats["stale_rows"], 0) << stats.dump();
}

}  // namespace
}  // namespace vostrel::e2e
