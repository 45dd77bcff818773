// Every mutating operation, with each file-system call it makes failing in
// turn (ENOSPC or EIO, the call not performed): the operation reports the
// failure, or, when the call came after its audit entry was stored, the
// change it made; each file holds its old bytes or the bytes the operation meant it
// to hold, never a truncated, mixed or empty one it did not mean; no
// temporary file is left behind; the counters never hand out an identifier
// twice; and index.reconcile brings the index to what a fresh rebuild gives.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fs/env.h"
#include "index/indexer.h"
#include "index/sqlite.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "project/entity_kind.h"
#include "project/project.h"
#include "support/faulty_file_system.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops::faults {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::FaultyFileSystem;
using State = FaultyFileSystem::State;

// The identifiers of the seeded records that inputs refer to.
struct Seed {
  std::string item_id;        // a checklist item of T-001
  std::string comment_id;     // a comment on T-001
  std::string attachment_id;  // an attachment of T-001
  stdfs::path dir;            // the folder holding the project, for image sources
};

struct FaultCase {
  const char* name;
  const char* op;
  std::function<json(const Seed&)> input;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.op; }

// The regular files under `root` with their bytes, the index database
// aside (the index is checked through reconcile).
std::map<stdfs::path, std::string> snapshot(const stdfs::path& root) {
  std::map<stdfs::path, std::string> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().filename().string().starts_with("index.db")) continue;
    out[entry.path()] = test::read_file(entry.path());
  }
  return out;
}

// Every entry under `root` whose name marks a temporary file of the atomic
// write.
std::vector<stdfs::path> temporary_files(const stdfs::path& root) {
  std::vector<stdfs::path> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().find(".vostrel-tmp-") != std::string::npos) {
      out.push_back(entry.path());
    }
  }
  return out;
}

// Copies the tree `from` to `to` with the files' modification times, so the
// index's record of them stays true.
void copy_tree(const stdfs::path& from, const stdfs::path& to) {
  stdfs::create_directories(to);
  for (const auto& entry : stdfs::recursive_directory_iterator(from)) {
    const stdfs::path target = to / entry.path().lexically_relative(from);
    if (entry.is_directory()) {
      stdfs::create_directories(target);
    } else {
      stdfs::copy_file(entry.path(), target);
      stdfs::last_write_time(target, stdfs::last_write_time(entry.path()));
    }
  }
}

std::string shown(const State& state) {
  if (!state) return "<no file>";
  return state->size() > 200 ? "\"" + state->substr(0, 200) + "...\"" : "\"" + *state + "\"";
}

// The number of an identifier file "{prefix}-{number}.md" in the kind's
// folder, or nothing.
std::optional<std::uint64_t> id_number(const stdfs::path& root, const stdfs::path& path,
                                       project::EntityKind kind) {
  if (path.parent_path() != root / project::folder_name(kind)) return std::nullopt;
  static const std::regex form(R"(([A-Z]+)-([0-9]+)\.md)");
  std::smatch match;
  const std::string name = path.filename().string();
  if (!std::regex_match(name, match, form) || match[1] != std::string(project::prefix(kind))) {
    return std::nullopt;
  }
  return std::stoull(match[2]);
}

// Every derived row of the index, table by table, sorted; files_meta
// without the time of indexing, docs without the time a document without one
// in its front matter is given when indexed. Epics are left out: reconcile
// does not cover them, only a rebuild refreshes them. FTS rows are checked by
// its integrity check.
std::map<std::string, std::vector<std::string>> dump(index::sqlite::Database& db) {
  std::map<std::string, std::vector<std::string>> out;
  for (const char* sql :
       {"SELECT * FROM tasks", "SELECT path, project, title, body, created_at, content_hash FROM docs",
        "SELECT * FROM sprints", "SELECT * FROM milestones", "SELECT * FROM tags", "SELECT * FROM task_tags",
        "SELECT * FROM dependencies", "SELECT * FROM wikilinks", "SELECT * FROM task_assignees",
        "SELECT * FROM task_checklist", "SELECT * FROM comments",
        "SELECT path, kind, mtime_ns, size_bytes, content_hash, parsed_ok, parse_error "
        "FROM files_meta WHERE kind <> 'epic'"}) {
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt) << sql;
    if (!stmt) continue;
    auto& rows = out[sql];
    while (true) {
      auto row = stmt->step();
      EXPECT_TRUE(row) << sql;
      if (!row || !*row) break;
      std::string text;
      for (int c = 0; c < stmt->column_count(); ++c) text += stmt->column_text(c) + "|";
      rows.push_back(std::move(text));
    }
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

class StoreFaults : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    ::setenv("VOSTREL_SETTINGS_PATH", (dir_.path() / "settings.json").c_str(), 1);
    root_ = dir_.path() / "proj";
    template_ = dir_.path() / "seeded";
    auto project = project::Project::init(root_, "Demo");
    ASSERT_TRUE(project) << project.error().message();
    open();
    seed();
    close();
    copy_tree(root_, template_);
  }
  void TearDown() override { ::unsetenv("VOSTREL_SETTINGS_PATH"); }

  void open() {
    auto project = project::Project::load(root_);
    ASSERT_TRUE(project) << project.error().message();
    auto indexer = index::indexer::Indexer::open(project->root);
    ASSERT_TRUE(indexer) << indexer.error().message();
    ctx_.emplace(context::OperationContext{actor::Actor::cli(), std::move(*project), std::move(*indexer)});
  }
  void close() { ctx_.reset(); }

  // The project as seeded, its index included.
  void restore() {
    close();
    stdfs::remove_all(root_);
    copy_tree(template_, root_);
    open();
  }

  Result<runner::OperationResult> run(std::string_view op, json input) {
    return runner::execute_op(*ctx_, registry_, op, std::move(input), {});
  }

  json must_run(std::string_view op, json input) {
    auto result = run(op, input);
    EXPECT_TRUE(result) << op << " " << input.dump() << ": " << result.error().message();
    if (!result) return json();
    return std::get<runner::MutatingResult>(*result).output;
  }

  // Two tasks, and on the first a checklist item, a comment and an
  // attachment; an epic, a sprint and a milestone; documents at the top and
  // in nested folders; a doc template; a project image.
  void seed() {
    test::write_file(root_ / ".vostrel" / "templates" / "doc" / "note.md",
                     "---\ntitle: {{title}}\n---\nNote for {{id}}.\n");
    test::write_file(dir_.path() / "logo.png", "\x89PNG\r\n\x1A\nPNG bytes");
    test::write_file(dir_.path() / "logo.jpg", "\xFF\xD8\xFFJPG bytes");
    must_run("task.create", {{"title", "Seed"},
                             {"body", "See [[T-002]].\n"},
                             {"tags", {"alpha"}},
                             {"depends_on", {"T-002"}},
                             {"assignees", {"ann"}}});
    must_run("task.create", {{"title", "Other"}, {"body", "Plain.\n"}});
    seed_.item_id = must_run("checklist.add", {{"task_id", "T-001"}, {"text", "first"}})["item"]["id"];
    seed_.comment_id = must_run("comment.add", {{"task_id", "T-001"}, {"body", "hello"}})["comment"]["id"];
    seed_.attachment_id = must_run(
        "task.attachment.add",
        {{"task_id", "T-001"}, {"filename", "a.txt"}, {"content_base64", "QUJD"}})["attachment"]["id"];
    must_run("epic.create", {{"name", "Launch"}});
    must_run("sprint.create", {{"name", "S1"}, {"start_date", "2025-01-01"}, {"end_date", "2025-01-14"}});
    must_run("milestone.create", {{"name", "M1"}, {"date", "2025-02-01"}});
    must_run("doc.create", {{"rel_path", "notes.md"}, {"title", "Notes"}, {"body", "Some notes.\n"}});
    must_run("doc.create", {{"rel_path", "guides/intro.md"}, {"title", "Intro"}, {"body", "Start.\n"}});
    must_run("doc.create", {{"rel_path", "guides/deep/more.md"}, {"title", "More"}, {"body", "Deeper.\n"}});
    must_run("project.update_image", {{"source_path", (dir_.path() / "logo.png").string()}});
    seed_.dir = dir_.path();
  }

  // The highest identifier number of `kind` known to have been handed out:
  // the counter and every identifier file seen.
  std::uint64_t highest(project::EntityKind kind, const std::set<stdfs::path>& seen) {
    auto project = project::Project::load(root_);
    EXPECT_TRUE(project) << project.error().message();
    std::uint64_t out = project ? project::counter(project->record.counters, kind) : 0;
    for (const auto& path : seen) {
      if (auto number = id_number(root_, path, kind)) out = std::max(out, *number);
    }
    return out;
  }

  // The audit entries, newest first.
  std::vector<audit::AuditEntry> audit_entries() {
    auto conn = ctx_->indexer.lock();
    EXPECT_TRUE(conn);
    if (!conn) return {};
    audit::AuditFilter all;
    all.limit = 1000;
    auto entries = audit::list_audit(conn->db(), all);
    EXPECT_TRUE(entries);
    return entries.value_or(std::vector<audit::AuditEntry>{});
  }

  // Checks everything that must hold after call `n` of the operation
  // failed, given the files and the number of audit entries before, and the
  // journal of the run.
  void check_after_fault(const std::string& where, const std::map<stdfs::path, std::string>& before,
                         std::size_t entries_before, const FaultyFileSystem& faulty,
                         std::uint64_t (&counters_before)[4]) {
    // No temporary file anywhere.
    for (const auto& temp : temporary_files(root_)) ADD_FAILURE() << where << ": left " << temp;

    // A run whose call failed only after its audit entry was stored (in a
    // step left for after the commit) has an undo record.
    std::optional<audit::AuditEntry> stored;
    if (auto entries = audit_entries(); entries.size() > entries_before) stored = entries.front();
    EXPECT_LE(audit_entries().size(), entries_before + 1) << where;

    // Every file holds its old bytes or bytes the operation meant it to hold.
    const auto after = snapshot(root_);
    std::vector<stdfs::path> removed;
    std::set<stdfs::path> paths;
    for (const auto& [path, bytes] : before) paths.insert(path);
    for (const auto& [path, bytes] : after) paths.insert(path);
    for (const auto& path : paths) {
      const auto was = before.find(path);
      const auto is = after.find(path);
      const State old_state = was == before.end() ? State() : State(was->second);
      const State state = is == after.end() ? State() : State(is->second);
      if (state == old_state) continue;
      // Without an undo record, a file the failed operation removed would be
      // lost; with one, the undo must bring it back (below).
      if (old_state && !state) removed.push_back(path);
      EXPECT_TRUE(!old_state || state || stored) << where << ": removed " << path;
      const auto meant = faulty.journal().find(path);
      const bool intended =
          meant != faulty.journal().end() &&
          std::find(meant->second.begin(), meant->second.end(), state) != meant->second.end();
      EXPECT_TRUE(intended) << where << ": " << path << " holds " << shown(state) << ", was "
                            << shown(old_state);
    }
    if (stored && !removed.empty()) {
      auto undone = registry_.get(stored->op_name)->undo(*ctx_, stored->undo_data.value_or(""));
      ASSERT_TRUE(undone) << where << ": undo: " << undone.error().message();
      for (const auto& path : removed) {
        EXPECT_EQ(FaultyFileSystem::read(path), State(before.at(path))) << where << ": undo of " << path;
      }
    }

    // index.reconcile ends where a fresh rebuild ends.
    auto reconciled = run("index.reconcile", json::object());
    ASSERT_TRUE(reconciled) << where << ": reconcile: " << reconciled.error().message();
    auto fresh = index::indexer::Indexer::open_at(":memory:");
    ASSERT_TRUE(fresh) << fresh.error().message();
    auto rebuilt = fresh->full_reindex(ctx_->project);
    ASSERT_TRUE(rebuilt) << rebuilt.error().message();
    {
      auto mine = ctx_->indexer.lock();
      auto theirs = fresh->lock();
      ASSERT_TRUE(mine && theirs);
      const auto reconciled_rows = dump(mine->db());
      const auto rebuilt_rows = dump(theirs->db());
      for (const auto& [sql, rows] : rebuilt_rows) {
        const auto& got = reconciled_rows.at(sql);
        for (const auto& row : rows) {
          EXPECT_TRUE(std::binary_search(got.begin(), got.end(), row))
              << where << ": reconcile lacks " << row << " of " << sql;
        }
        for (const auto& row : got) {
          EXPECT_TRUE(std::binary_search(rows.begin(), rows.end(), row))
              << where << ": reconcile keeps " << row << " of " << sql;
        }
      }
      auto checked = mine->db().exec("INSERT INTO tasks_fts(tasks_fts) VALUES('integrity-check')");
      EXPECT_TRUE(checked) << where << ": " << checked.error().message();
    }

    // A create of each kind takes an identifier above every one handed out.
    std::set<stdfs::path> seen;
    for (const auto& [path, bytes] : before) seen.insert(path);
    for (const auto& [path, bytes] : after) seen.insert(path);
    for (const auto& [path, states] : faulty.journal()) seen.insert(path);
    const std::pair<project::EntityKind, json> creates[] = {
        {project::EntityKind::Task, {{"title", "Next"}}},
        {project::EntityKind::Epic, {{"name", "Next"}}},
        {project::EntityKind::Sprint,
         {{"name", "Next"}, {"start_date", "2025-03-01"}, {"end_date", "2025-03-14"}}},
        {project::EntityKind::Milestone, {{"name", "Next"}, {"date", "2025-04-01"}}},
    };
    const char* ops[] = {"task.create", "epic.create", "sprint.create", "milestone.create"};
    for (std::size_t k = 0; k < 4; ++k) {
      const auto kind = creates[k].first;
      const std::uint64_t top = std::max(highest(kind, seen), counters_before[k]);
      auto out = must_run(ops[k], creates[k].second);
      if (!out.is_object()) continue;
      const auto number = id_number(root_, stdfs::path(out["path"].get<std::string>()), kind);
      ASSERT_TRUE(number) << where << ": " << out.dump();
      EXPECT_GT(*number, top) << where << ": " << ops[k] << " took " << out["id"];
    }
  }

  test::TempDir dir_;
  stdfs::path root_;
  stdfs::path template_;
  Seed seed_;
  std::optional<context::OperationContext> ctx_;
  registry::Registry registry_ = registry::default_registry();
};

TEST_P(StoreFaults, EachFailingCallLeavesOldOrNewFilesAndAConsistentProject) {
  const FaultCase& c = GetParam();
  const json input = c.input(seed_);

  // The run without a fault: it succeeds, and tells how many calls it makes.
  restore();
  std::size_t calls = 0;
  {
    FaultyFileSystem counting;
    fs::env::ScopedFileSystem scope(counting);
    auto out = run(c.op, input);
    ASSERT_TRUE(out) << c.op << ": " << out.error().message();
    calls = counting.calls();
  }
  ASSERT_GT(calls, 0u) << c.op << " writes nothing through the file system interface";

  for (std::size_t n = 1; n <= calls; ++n) {
    const int error = n % 2 == 1 ? ENOSPC : EIO;
    restore();
    const auto before = snapshot(root_);
    const std::size_t entries_before = audit_entries().size();
    std::uint64_t counters_before[4];
    for (std::size_t k = 0; k < 4; ++k) counters_before[k] = highest(project::kEntityKinds[k], {});
    FaultyFileSystem faulty(n, error);
    Result<runner::OperationResult> out = fail(VostrelError::internal("not run"));
    {
      fs::env::ScopedFileSystem scope(faulty);
      out = run(c.op, input);
    }
    const std::string where = std::string(c.op) + ", call " + std::to_string(n) + " of " +
                              std::to_string(calls) + " failing (" + faulty.failed_call() + ", " +
                              (error == ENOSPC ? "ENOSPC" : "EIO") + ")";
    ASSERT_FALSE(faulty.failed_call().empty()) << where << ": fewer calls than without a fault";
    const bool made = audit_entries().size() > entries_before;
    EXPECT_EQ(static_cast<bool>(out), made)
        << where << (made ? ": a stored change reported as failed" : ": reported success");
    check_after_fault(where, before, entries_before, faulty, counters_before);
    if (HasFatalFailure()) return;
  }
}

const FaultCase kCases[] = {
    {"TaskCreate", "task.create",
     [](const Seed&) {
       return json{{"title", "New"}, {"body", "Hi [[T-001]].\n"}, {"tags", {"x"}}};
     }},
    {"TaskUpdate", "task.update",
     [](const Seed&) {
       return json{{"id", "T-001"}, {"title", "Renamed"}, {"status", "done"}};
     }},
    {"TaskDelete", "task.delete",
     [](const Seed&) {
       return json{{"id", "T-002"}};
     }},
    {"ChecklistAdd", "checklist.add",
     [](const Seed&) {
       return json{{"task_id", "T-001"}, {"text", "second"}};
     }},
    {"ChecklistUpdate", "checklist.update",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"item_id", s.item_id}, {"text", "renamed"}};
     }},
    {"ChecklistToggle", "checklist.toggle",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"item_id", s.item_id}};
     }},
    {"ChecklistDelete", "checklist.delete",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"item_id", s.item_id}};
     }},
    {"CommentAdd", "comment.add",
     [](const Seed&) {
       return json{{"task_id", "T-001"}, {"body", "more"}};
     }},
    {"CommentAddFirst", "comment.add",
     [](const Seed&) {
       return json{{"task_id", "T-002"}, {"body", "first"}};
     }},
    {"CommentUpdate", "comment.update",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"comment_id", s.comment_id}, {"body", "edited"}};
     }},
    {"CommentDelete", "comment.delete",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"comment_id", s.comment_id}};
     }},
    {"AttachmentAdd", "task.attachment.add",
     [](const Seed&) {
       return json{{"task_id", "T-002"}, {"filename", "b.txt"}, {"content_base64", "REVG"}};
     }},
    {"AttachmentRemove", "task.attachment.remove",
     [](const Seed& s) {
       return json{{"task_id", "T-001"}, {"attachment_id", s.attachment_id}};
     }},
    {"DocUpdate", "doc.update",
     [](const Seed&) {
       return json{{"path", "notes.md"}, {"body", "Changed.\n"}};
     }},
    {"DocDelete", "doc.delete",
     [](const Seed&) {
       return json{{"path", "notes.md"}};
     }},
    {"DocCreate", "doc.create",
     [](const Seed&) {
       return json{{"rel_path", "new/sub/doc.md"}, {"title", "New"}, {"body", "Body.\n"}};
     }},
    {"DocMove", "doc.move",
     [](const Seed&) {
       return json{{"from_rel", "notes.md"}, {"to_rel", "moved/notes.md"}};
     }},
    {"DocDuplicate", "doc.duplicate",
     [](const Seed&) {
       return json{{"rel_path", "notes.md"}, {"to_rel", "copy.md"}};
     }},
    {"FolderCreate", "folder.create",
     [](const Seed&) {
       return json{{"rel_path", "a/b/c"}};
     }},
    {"FolderDelete", "folder.delete",
     [](const Seed&) {
       return json{{"rel_path", "guides"}};
     }},
    {"FolderMove", "folder.move",
     [](const Seed&) {
       return json{{"from_rel", "guides"}, {"to_rel", "archive/guides"}};
     }},
    {"ProjectFields", "project.update_fields",
     [](const Seed&) {
       return json{{"fields", {{{"id", "size"}, {"label", "Size"}, {"kind", "text"}}}}};
     }},
    {"ProjectStatuses", "project.update_statuses",
     [](const Seed&) {
       return json{{"statuses",
                    {{{"id", "todo"}},
                     {{"id", "in-progress"}},
                     {{"id", "review"}},
                     {{"id", "blocked"}},
                     {{"id", "done"}}}}};
     }},
    {"ProjectImageReplace", "project.update_image",
     [](const Seed& s) {
       return json{{"source_path", (s.dir / "logo.jpg").string()}};
     }},
    {"ProjectImageClear", "project.update_image",
     [](const Seed&) {
       return json{{"source_path", nullptr}};
     }},
    {"TemplateTask", "template.instantiate_task",
     [](const Seed&) {
       return json{{"template_id", "bug-report"}, {"title", "Crash"}};
     }},
    {"TemplateDoc", "template.instantiate_doc",
     [](const Seed&) {
       return json{{"template_id", "note"}, {"rel_path", "t/from-template.md"}, {"title", "T"}};
     }},
    {"EpicCreate", "epic.create",
     [](const Seed&) {
       return json{{"name", "Second"}};
     }},
    {"EpicUpdate", "epic.update",
     [](const Seed&) {
       return json{{"id", "EPIC-001"}, {"name", "Renamed"}};
     }},
    {"EpicDelete", "epic.delete",
     [](const Seed&) {
       return json{{"id", "EPIC-001"}};
     }},
    {"SprintCreate", "sprint.create",
     [](const Seed&) {
       return json{{"name", "S2"}, {"start_date", "2025-01-15"}, {"end_date", "2025-01-28"}};
     }},
    {"SprintUpdate", "sprint.update",
     [](const Seed&) {
       return json{{"id", "SP-001"}, {"name", "Renamed"}};
     }},
    {"SprintDelete", "sprint.delete",
     [](const Seed&) {
       return json{{"id", "SP-001"}};
     }},
    {"MilestoneCreate", "milestone.create",
     [](const Seed&) {
       return json{{"name", "M2"}, {"date", "2025-03-01"}};
     }},
    {"MilestoneUpdate", "milestone.update",
     [](const Seed&) {
       return json{{"id", "MS-001"}, {"name", "Renamed"}};
     }},
    {"MilestoneDelete", "milestone.delete",
     [](const Seed&) {
       return json{{"id", "MS-001"}};
     }},
};

INSTANTIATE_TEST_SUITE_P(Operations, StoreFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vostrel::ops::faults
