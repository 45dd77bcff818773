// Real writers killed with SIGKILL at random moments: every task file keeps
// its old or its new text, no id is handed out twice, temporary files never
// count as tasks, a killed folder deletion loses no document, and
// reconciling the index gives what a rebuild gives. The moments come from a
// seed (VOSTREL_CRASH_SEED replays a run); each test prints how many of its
// steps ran.
#include <poll.h>
#include <sys/inotify.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "e2e_concurrency/support.h"
#include "index/sqlite.h"
#include "ops/audit.h"
#include "support/project_index.h"
#include "support/sanitizer_slowdown.h"

namespace vostrel::e2e {
namespace {

constexpr int kSteps = 200;
// Steps stop at a deadline on a slow machine: two cores running the whole
// suite get through about a hundred or more, and fewer than this many would
// leave too few kills to mean anything.
constexpr int kMinSteps = 50;

// What a task file may hold: the title and body one writer gave it.
struct Content {
  std::string title;
  std::string body;
  bool operator==(const Content&) const = default;
};

class KilledWriters : public FleetTest {
 protected:
  void SetUp() override { init_project(); }

  Content read_content(const std::string& id) {
    auto file = vostrel::fs::read_task(task(id));
    if (!file) return {"<unreadable: " + file.error().message() + ">", read_file(task(id))};
    return {file->metadata.title, file->body};
  }

  // The indexed task rows by id, with the project folder cut out of the
  // paths, so that the rows of two copies of a project compare.
  std::map<std::string, nlohmann::json> task_rows(const std::filesystem::path& project) {
    auto run = cli({"--project", project.string(), "task", "list", "--limit", "100000"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, nlohmann::json> rows;
    for (auto& row : nlohmann::json::parse(run.out, nullptr, false)) {
      std::string path = row["path"];
      row["path"] = path.substr(project.string().size());
      rows[row["id"]] = row;
    }
    return rows;
  }
};

// Prints and records how many of `planned` steps ran and how many of their
// writers were killed.
void report_steps(int ran, int planned, int killed) {
  std::printf("%d of %d steps ran, %d of them killed\n", ran, planned, killed);
  ::testing::Test::RecordProperty("steps", ran);
  ::testing::Test::RecordProperty("killed", killed);
}

std::uint64_t seed() {
  if (const char* text = std::getenv("VOSTREL_CRASH_SEED")) return std::stoull(text);
  return std::random_device{}();
}

TEST_F(KilledWriters, EveryFileStaysWholeAndNoIdIsHandedOutTwice) {
  const std::uint64_t run_seed = seed();
  SCOPED_TRACE("VOSTREL_CRASH_SEED=" + std::to_string(run_seed));
  std::mt19937_64 random(run_seed);
  std::map<std::string, Content> model;  // what each task file holds
  int killed = 0;

  // How long one command takes on this machine: the quickest of three
  // creations, since one of them alone may be slowed by a busy machine. The
  // kills land anywhere from a command's start to a while after its end.
  auto command_time = std::chrono::microseconds::max();
  for (const char* title : {"first", "second", "third"}) {
    const auto started = std::chrono::steady_clock::now();
    const std::string id =
        cli_json({"task", "create", "--title", title, "--body", std::string(title) + "\n"})["output"]["id"];
    command_time = std::min(command_time, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - started));
    model[id] = {title, std::string(title) + "\n"};
  }
  const auto window = static_cast<std::uint64_t>(command_time.count()) * 3 / 2 + 1;

  // Steps stop early on a slow machine; the seed still fixes their order.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30) * test::kSanitizerSlowdown;
  int step = 0;
  for (; step < kSteps && !HasFailure() && std::chrono::steady_clock::now() < deadline; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::set<std::string> before = task_files_read_whole(true);
    const Content next{"step " + std::to_string(step),
                       std::string(random() % 30000, static_cast<char>('a' + step % 26)) + "\n"};
    std::optional<std::string> updated;  // the task an update rewrites
    Child child;
    if (random() % 3 == 0) {
      child = start({"task", "create", "--title", next.title, "--body", next.body});
    } else {
      updated = std::next(model.begin(), static_cast<long>(random() % model.size()))->first;
      child = start({"task", "update", *updated, "--title", next.title, "--body", next.body});
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    ::kill(child.pid, SIGKILL);
    auto result = finish(child);
    const bool was_killed = result.status == 128 + SIGKILL;
    killed += was_killed;
    if (!was_killed) {
      ASSERT_EQ(result.status, 0) << result.err;
    }

    const std::set<std::string> after = task_files_read_whole(true);
    if (updated) {
      ASSERT_EQ(after, before);
      const Content now = read_content(*updated);
      if (!was_killed) {
        EXPECT_EQ(now, next);
      }
      EXPECT_TRUE(now == next || now == model[*updated]) << *updated << " holds " << now.title;
      model[*updated] = now;
    } else if (!was_killed) {
      const std::string id = nlohmann::json::parse(result.out)["output"]["id"];
      EXPECT_FALSE(before.contains(id)) << id << " handed out twice";
      EXPECT_EQ(read_content(id), next);
      model[id] = next;
    }
    // A killed creation leaves its file whole or no file at all.
    for (const auto& id : after) {
      if (before.contains(id) || model.contains(id)) continue;
      EXPECT_TRUE(was_killed) << id << " appeared unannounced";
      EXPECT_EQ(read_content(id), next) << id;
      model[id] = next;
    }
    // The counter stays ahead of every file, so the next id is a new one.
    std::uint64_t highest = 0;
    for (const auto& id : after) highest = std::max(highest, id_number(id));
    EXPECT_GE(task_counter(), highest);
  }
  report_steps(step, kSteps, killed);
  EXPECT_GE(step, kMinSteps) << "too few steps ran before the deadline";
  EXPECT_GT(killed, 0) << "no writer was killed while running";

  // Reconciling the index gives what rebuilding a copy from scratch gives.
  const auto copy = reconcile_and_rebuild_a_copy();
  const auto reconciled = task_rows(root());
  const auto rebuilt = task_rows(copy);
  std::set<std::string> model_ids, reconciled_ids, rebuilt_ids;
  for (const auto& [id, content] : model) model_ids.insert(id);
  for (const auto& [id, row] : reconciled) reconciled_ids.insert(id);
  for (const auto& [id, row] : rebuilt) rebuilt_ids.insert(id);
  EXPECT_EQ(reconciled_ids, model_ids);
  EXPECT_EQ(rebuilt_ids, model_ids);
  for (const auto& [id, row] : reconciled) {
    if (rebuilt.contains(id)) {
      EXPECT_EQ(row, rebuilt.at(id)) << id;
    }
  }
  EXPECT_EQ(task_files_read_whole(true), model_ids);
}

// Folder deletions killed at random moments, half of them while the folder
// is already changing: every document stays in place, whole in the trash,
// or in a stored undo record; a folder left in the trash stays there.
class KilledFolderDeletes : public FleetTest {
 protected:
  static constexpr int kDocuments = 200;

  void SetUp() override { init_project(); }

  // Writes docs/<folder> with small documents whose bytes tell the step and
  // the number apart, and indexes them. Returns each name with its bytes.
  std::map<std::string, std::string> write_folder(const std::string& folder, int step) {
    std::map<std::string, std::string> docs;
    for (int i = 0; i < kDocuments; ++i) {
      const std::string name = "d" + std::to_string(i) + ".md";
      docs[name] = "---\ntitle: Doc " + std::to_string(i) + "\n---\nstep " + std::to_string(step) + "\n";
      write_file(root() / "docs" / folder / name, docs[name]);
    }
    call_tool(root(), "index.reconcile");
    return docs;
  }

  // Starts `serve` on a folder.delete of docs/<folder>.
  Child start_delete(const std::string& folder) {
    const auto in = dir_.path() / ("delete-" + folder);
    nlohmann::json request{{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "tools/call"},
                           {"params", {{"name", "folder.delete"}, {"arguments", {{"rel_path", folder}}}}}};
    write_file(in, request.dump() + "\n");
    return start({"serve"}, in);
  }

  // The bytes of every document the stored undo records of folder.delete
  // keep, by path text.
  std::map<std::string, std::string> kept_by_undo_records() {
    std::map<std::string, std::string> kept;
    std::vector<ops::audit::AuditEntry> entries;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      ops::audit::AuditFilter filter;
      filter.op_name = "folder.delete";
      filter.limit = 1000;
      auto listed = ops::audit::list_audit(db, filter);
      ASSERT_TRUE(listed) << listed.error().message();
      entries = std::move(*listed);
    });
    for (const auto& entry : entries) {
      const auto record = nlohmann::json::parse(entry.undo_data.value_or(""), nullptr, false);
      if (!record.is_object()) {
        ADD_FAILURE() << "unreadable undo record: " << entry.undo_data.value_or("");
        continue;
      }
      for (const auto& doc : record["docs"]) {
        std::string bytes;
        for (int byte : doc["bytes"]) bytes.push_back(static_cast<char>(byte));
        kept[doc["abs_path"].get<std::string>()] = bytes;
      }
    }
    return kept;
  }

  std::set<std::filesystem::path> trash_folders() {
    std::set<std::filesystem::path> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root() / ".vostrel" / "trash", error)) {
      out.insert(entry.path());
    }
    return out;
  }

  // The document rows and files of an index, paths relative to `project`.
  static std::vector<std::string> document_rows(const std::filesystem::path& project) {
    std::vector<std::string> rows;
    const std::string prefix = std::filesystem::canonical(project).string();
    test::with_project_index(project, [&](index::sqlite::Database& db) {
      for (const char* sql : {"SELECT path, title, content_hash FROM docs ORDER BY path",
                              "SELECT path, kind, content_hash, parsed_ok FROM files_meta WHERE kind = 'doc' "
                              "ORDER BY path"}) {
        auto stmt = db.prepare(sql);
        ASSERT_TRUE(stmt) << stmt.error().message();
        while (*stmt->step()) {
          std::string row = stmt->column_text(0);
          EXPECT_TRUE(row.starts_with(prefix + "/docs/")) << row;
          row = row.substr(prefix.size());
          for (int c = 1; c < stmt->column_count(); ++c) row += "|" + stmt->column_text(c);
          rows.push_back(row);
        }
      }
    });
    return rows;
  }
};

// Blocks until the watched folder first changes (a document removed, the
// folder moved or removed), or `limit` passes; true when it changed.
bool wait_for_change(int watch, std::chrono::milliseconds limit) {
  pollfd ready{watch, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
}

TEST_F(KilledFolderDeletes, NoDocumentIsLostAndTheTrashIsKept) {
  const std::uint64_t run_seed = seed();
  SCOPED_TRACE("VOSTREL_CRASH_SEED=" + std::to_string(run_seed));
  std::mt19937_64 random(run_seed);
  const std::string docs_text = std::filesystem::canonical(root() / "docs").string();
  constexpr int kDeletions = 20;
  int killed = 0;
  int killed_while_changing = 0;

  // The first deletion runs to its end and tells how long a run takes, and
  // how long it goes on after the folder first changes: the kills land
  // within those spans made half again as long.
  std::chrono::microseconds whole{}, after_change{};
  int step = 0;
  for (; step < kDeletions && !HasFatalFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::string folder = "f" + std::to_string(step);
    const auto docs = write_folder(folder, step);
    const auto trash_before = trash_folders();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (root() / "docs" / folder).c_str(),
                                  IN_DELETE | IN_MOVED_FROM | IN_MOVE_SELF | IN_DELETE_SELF),
              0);
    const bool measure = step == 0;
    const bool while_changing = !measure && random() % 2 == 0;
    const auto started = std::chrono::steady_clock::now();
    Child child = start_delete(folder);
    bool changed = false;
    if (measure || while_changing) {
      changed = wait_for_change(watch, std::chrono::seconds(10) * test::kSanitizerSlowdown);
    }
    const auto first_change = std::chrono::steady_clock::now();
    if (while_changing) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (after_change.count() + 1)));
    } else if (!measure) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
    }
    if (!measure) ::kill(child.pid, SIGKILL);
    auto result = finish(child);
    ::close(watch);
    if (measure) {
      const auto ended = std::chrono::steady_clock::now();
      whole = std::chrono::duration_cast<std::chrono::microseconds>(ended - started) * 3 / 2;
      after_change = std::chrono::duration_cast<std::chrono::microseconds>(ended - first_change) * 3 / 2;
      ASSERT_TRUE(changed) << "the folder never changed";
    }
    const bool was_killed = result.status == 128 + SIGKILL;
    killed += was_killed;
    killed_while_changing += was_killed && changed;
    if (!was_killed) {
      ASSERT_EQ(result.status, 0) << result.err;
      const auto reply = nlohmann::json::parse(result.out, nullptr, false);
      ASSERT_TRUE(reply.is_object()) << result.out;
      EXPECT_FALSE(reply["result"].value("isError", true)) << result.out;
      EXPECT_FALSE(std::filesystem::exists(root() / "docs" / folder));
      EXPECT_EQ(trash_folders(), trash_before) << "a finished deletion leaves nothing in the trash";
    }

    const auto kept = kept_by_undo_records();
    const auto trash = trash_folders();
    EXPECT_TRUE(std::includes(trash.begin(), trash.end(), trash_before.begin(), trash_before.end()))
        << "a folder left in the trash was removed";
    for (const auto& [name, bytes] : docs) {
      const auto in_place = root() / "docs" / folder / name;
      if (std::filesystem::exists(in_place)) {
        EXPECT_EQ(read_file(in_place), bytes) << in_place;
        continue;
      }
      bool whole_in_trash = false;
      for (const auto& aside : trash) {
        whole_in_trash |= !trash_before.contains(aside) && std::filesystem::exists(aside / name) &&
                          read_file(aside / name) == bytes;
      }
      const auto recorded = kept.find(docs_text + "/" + folder + "/" + name);
      EXPECT_TRUE(whole_in_trash || (recorded != kept.end() && recorded->second == bytes))
          << folder << "/" << name << " is lost (" << (was_killed ? "killed" : "not killed") << ")";
    }
    // A folder the kill left in place is deleted by hand; the next
    // reconcile catches the index up.
    std::filesystem::remove_all(root() / "docs" / folder);
  }
  report_steps(step, kDeletions, killed);
  EXPECT_GT(killed_while_changing, 0) << "no deletion was killed while the folder was changing";

  // Reconciling the index gives what rebuilding a copy from scratch gives,
  // and neither lists anything in the trash.
  const auto copy = reconcile_and_rebuild_a_copy();
  EXPECT_EQ(document_rows(root()), document_rows(copy));
}

}  // namespace
}  // namespace vostrel::e2e
