// Updating and deleting epics, sprints and milestones, their previews and
// refusals, and the undo of every change.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/store.h"
#include "json/schema.h"
#include "ops/params_hash.h"
#include "ops/planning/planning_support.h"
#include "parser/epic.h"

namespace vostrel::ops::planning::testing {
namespace {

using project::EntityKind;

// Tests the update and delete operations of epics, sprints and milestones, their previews,
// refusals and undo. The fixture writes three fixed texts straight to disk, reindexes them and
// pins the clock; each test then runs operations by name and compares file bytes, outputs and the
// last audit entry against literal expectations. Undo records are checked byte for byte against
// `undo_text`, then replayed through each operation's `undo`. Refusal tests fill `{root}` into
// expected messages with `with_root` and compare a snapshot of the project before and after. The
// registry and schema tests at the end build the default registry themselves and use no fixture.
const char* const kEpic =
    "---\nid: EPIC-001\nname: Launch\ncode: LCH\ndescription: Old\nstatus: active\ncolor: blue\n"
    "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-01-01T00:00:00Z\nzeta: 1\nalpha: two\n"
    "---\nBody\n";
// Besides the known fields, `owner` is a key the sprint does not know, so updates must keep it
// after the known ones; the end date 2026-03-13 lets one merge case move the start onto the same
// day.
const char* const kSprint =
    "---\nid: SP-001\nname: Sprint 1\ndescription: Old\nstart_date: 2026-03-02\n"
    "end_date: 2026-03-13\nstatus: active\ncreated_at: 2026-01-01T00:00:00Z\n"
    "updated_at: 2026-01-01T00:00:00Z\nowner: me\n---\nBody\n";
// `parent_id` and `project` are set so the clear flags of `milestone.update` have something to
// remove, and `owner` again stands for an unknown key.
const char* const kMilestone =
    "---\nid: MS-001\nname: Beta\ndescription: Old\ndate: 2026-04-01\nparent_id: EPIC-001\n"
    "project: web\nstatus: planned\ncreated_at: 2026-01-01T00:00:00Z\n"
    "updated_at: 2026-01-01T00:00:00Z\nowner: me\n---\nBody\n";

// The undo record of an update or a delete: "path" first, then "before".
std::string undo_text(const std::string& path, const std::string& before) {
  // `ordered_json` keeps the insertion order; plain `json` stores keys sorted and would write
  // "before" ahead of "path", so the byte comparison with `undo_data` would fail.
  return nlohmann::ordered_json{{"path", path}, {"before", before}}.dump();
}

// Files are written with `put` rather than created by operations, so no audit entry exists when a
// test starts and `last_entry` or an empty `audit_entries` refer only to the test's own calls.
class PlanningChanges : public PlanningOps {
 protected:
  void SetUp() override {
    PlanningOps::SetUp();
    put("epics/EPIC-001.md", kEpic);
    put("sprints/SP-001.md", kSprint);
    put("milestones/MS-001.md", kMilestone);
    // Without the reindex the index would hold no rows for the three files, and the delete tests
    // that expect their rows to vanish would pass for the wrong reason.
    ASSERT_TRUE(ctx().indexer.full_reindex(ctx().project));
    // Every update in these tests therefore writes `updated_at: 2026-03-05T08:30:00Z`, which the
    // expected texts spell out.
    now_ = at("2026-03-05T08:30:00Z");
  }
};

// One merge case: the operation, its input as JSON text (parsed per case), the file's path
// relative to the root, and the whole file text expected after the update.
struct UpdateCase {
  const char* op;
  const char* input;
  const char* rel;
  const char* text;
};

// In the third epic case `clear_status` alone drops status while `clear_color` loses to `color:
// red`; in the milestone cases `clear_project` with `project: api` gives api and `clear_parent_id`
// alone drops the parent.
TEST_F(PlanningChanges, UpdateMergesAsAsked) {
  const std::vector<UpdateCase> cases = {
      // Only the id: nothing but updated_at changes; unknown keys are kept,
      // sorted, after the known ones.
      {"epic.update", R"({"id": "EPIC-001"})", "epics/EPIC-001.md",
       "---\nid: EPIC-001\nname: Launch\ncode: LCH\ndescription: Old\nstatus: active\ncolor: blue\n"
       "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-03-05T08:30:00Z\nalpha: two\nzeta: 1\n"
       "---\nBody\n"},
      // A value wins over its own clear flag; a true flag alone removes; a
      // false or null flag keeps; an empty body empties it.
      {"epic.update",
       R"({"id": "EPIC-001", "name": "", "code": "NEW", "clear_code": true, "clear_description": true,
           "clear_status": false, "clear_color": null, "body": ""})",
       "epics/EPIC-001.md",
       "---\nid: EPIC-001\nname: \"\"\ncode: NEW\nstatus: active\ncolor: blue\n"
       "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-03-05T08:30:00Z\nalpha: two\nzeta: 1\n"
       "---\n"},
      {"epic.update", R"({"id": "EPIC-001", "clear_status": true, "clear_color": true, "color": "red"})",
       "epics/EPIC-001.md",
       "---\nid: EPIC-001\nname: Launch\ncode: LCH\ndescription: Old\ncolor: red\n"
       "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-03-05T08:30:00Z\nalpha: two\nzeta: 1\n"
       "---\nBody\n"},
      {"sprint.update", R"({"id": "SP-001"})", "sprints/SP-001.md",
       "---\nid: SP-001\nname: Sprint 1\ndescription: Old\nstart_date: 2026-03-02\n"
       "end_date: 2026-03-13\nstatus: active\ncreated_at: 2026-01-01T00:00:00Z\n"
       "updated_at: 2026-03-05T08:30:00Z\nowner: me\n---\nBody\n"},
      {"sprint.update",
       R"({"id": "SP-001", "name": "Renamed", "description": "New", "clear_description": true,
           "start_date": "2026-03-13", "clear_status": true, "body": "New body\n"})",
       "sprints/SP-001.md",
       "---\nid: SP-001\nname: Renamed\ndescription: New\nstart_date: 2026-03-13\n"
       "end_date: 2026-03-13\ncreated_at: 2026-01-01T00:00:00Z\n"
       "updated_at: 2026-03-05T08:30:00Z\nowner: me\n---\nNew body\n"},
      {"milestone.update", R"({"id": "MS-001"})", "milestones/MS-001.md",
       "---\nid: MS-001\nname: Beta\ndescription: Old\ndate: 2026-04-01\nparent_id: EPIC-001\n"
       "project: web\nstatus: planned\ncreated_at: 2026-01-01T00:00:00Z\n"
       "updated_at: 2026-03-05T08:30:00Z\nowner: me\n---\nBody\n"},
      {"milestone.update",
       R"({"id": "MS-001", "date": "2026-05-01", "clear_parent_id": true, "clear_project": true,
           "project": "api", "clear_status": true, "status": "done", "clear_description": true})",
       "milestones/MS-001.md",
       "---\nid: MS-001\nname: Beta\ndate: 2026-05-01\nproject: api\nstatus: done\n"
       "created_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-03-05T08:30:00Z\nowner: me\n---\nBody\n"},
      {"milestone.update", R"({"id": "MS-001", "parent_id": "T-009", "clear_status": true})",
       "milestones/MS-001.md",
       "---\nid: MS-001\nname: Beta\ndescription: Old\ndate: 2026-04-01\nparent_id: T-009\n"
       "project: web\ncreated_at: 2026-01-01T00:00:00Z\nupdated_at: 2026-03-05T08:30:00Z\n"
       "owner: me\n---\nBody\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The bytes before the change are read first, since both the preview's before text and the
    // undo record must match them exactly.
    const std::string before = file(c.rel);
    const json input = json::parse(c.input);

    // A preview reports exactly one Update change carrying the before and the merged after text,
    // and must not write the file, which the next check confirms.
    auto shown = preview(c.op, input);
    ASSERT_TRUE(shown) << shown.error().message();
    EXPECT_EQ(
        shown->changes,
        (std::vector<preview::PreviewChange>{{abs(c.rel), preview::PreviewKind::Update, before, c.text}}));
    EXPECT_EQ(file(c.rel), before);

    const json out = run_ok(c.op, input);
    // The output holds only the id as given and the absolute path of the file written.
    EXPECT_EQ(out.dump(), json({{"id", input["id"]}, {"path", abs(c.rel)}}).dump());
    EXPECT_EQ(file(c.rel), c.text);
    const auto entry = last_entry();
    EXPECT_EQ(entry.op_name, c.op);
    // The hash is taken over the parsed input as sent, so the clear flags and empty strings of a
    // case take part in it.
    EXPECT_EQ(entry.params_hash, audit::params_hash(input));
    EXPECT_EQ(entry.files_changed, std::vector<std::string>{abs(c.rel)});
    // The undo record keeps the whole text before the change, including unknown keys and body, so
    // undo can put back the exact bytes.
    EXPECT_EQ(entry.undo_data, undo_text(abs(c.rel), before));

    // Back to the fixture's text for the next case.
    put(c.rel, before);
  }
}

// A file whose front matter holds another id is not the given id's file: the
// update refuses it, and touches neither it nor the file that id would name.
TEST_F(PlanningChanges, UpdateRefusesAFileHoldingAnotherId) {
  // `rel` is the file the asked id names, `text` gives it a different id in its front matter, and
  // `other_rel` is where that held id's file would live.
  struct Case {
    const char* op;
    const char* rel;
    const char* text;
    const char* other_rel;
  };
  const std::vector<Case> cases = {
      {"sprint.update", "sprints/S-001.md",
       "---\nid: S-002\nname: Mislabelled\nstart_date: 2026-01-01\nend_date: 2026-01-02\n---\n",
       "sprints/S-002.md"},
      {"epic.update", "epics/E-001.md", "---\nid: E-002\nname: Mislabelled\n---\n", "epics/E-002.md"},
      {"milestone.update", "milestones/M-001.md",
       "---\nid: M-002\nname: Mislabelled\ndate: 2026-01-01\n---\n", "milestones/M-002.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    put(c.rel, c.text);
    const std::string other = "---\nother: file\n---\n";
    put(c.other_rel, other);
    // Ids come from the file stems: for the sprint case "sprints/S-001.md" gives "S-001" and
    // "sprints/S-002.md" gives "S-002", so the message reads "holds id S-002, not S-001".
    const std::string id = fsys::path(c.rel).stem().string();
    const std::string held = fsys::path(c.other_rel).stem().string();
    auto out = run(c.op, json{{"id", id}, {"name", "Fixed"}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "filesystem error at " + abs(c.rel) + ": holds id " + held + ", not " + id);
    // The decoy file at the held id's path keeps its text, so the update did not follow the id it
    // found.
    EXPECT_EQ(file(c.other_rel), other);
    EXPECT_EQ(file(c.rel), c.text);
    // A refusal leaves no audit entry, since the runner stores one only after a successful change.
    EXPECT_TRUE(audit_entries().empty());
  }
}

TEST_F(PlanningChanges, SprintDatesAreComparedAfterTheMerge) {
  // The file's start is 2026-03-02.
  auto out = run("sprint.update", json{{"id", "SP-001"}, {"end_date", "2026-03-01"}});
  ASSERT_FALSE(out);
  // The merged sprint would end on 2026-03-01, a day before the file's start, so the run fails
  // although `end_date` alone is a valid date.
  EXPECT_EQ(out.error().message(), "internal error: sprint end_date must be on or after start_date");
  EXPECT_EQ(file("sprints/SP-001.md"), kSprint);
  EXPECT_TRUE(audit_entries().empty());
  // The preview does not compare them.
  auto shown = preview("sprint.update", json{{"id", "SP-001"}, {"end_date", "2026-03-01"}});
  ASSERT_TRUE(shown) << shown.error().message();
  // The preview has already merged the fields, so its after text holds the refused end date.
  EXPECT_NE(shown->changes.at(0).after->find("end_date: 2026-03-01\n"), std::string::npos);
  // Moving both together is fine, and equal days are accepted.
  run_ok("sprint.update", json{{"id", "SP-001"}, {"start_date", "2026-02-01"}, {"end_date", "2026-02-01"}});
}

// A name holding a newline, a `status: done` line and a fence must be written so that reading it
// back gives the same string and the epic's status stays "active" rather than turning into the
// injected value.
TEST_F(PlanningChanges, HostileTextInAnUpdateReadsBackUnchanged) {
  const std::string text = "x\nstatus: done\n---\n";
  run_ok("epic.update", json{{"id", "EPIC-001"}, {"name", text}, {"description", "---"}, {"code", "---"}});
  auto epic = fs::read_epic(root() / "epics/EPIC-001.md");
  ASSERT_TRUE(epic) << epic.error().message();
  EXPECT_EQ(epic->metadata.name, text);
  EXPECT_EQ(epic->metadata.description, "---");
  EXPECT_EQ(epic->metadata.code, "---");
  EXPECT_EQ(epic->metadata.status, "active");
}

// Expected refusal of one operation on raw JSON input; shared by the refusal test below.
struct RefusalCase {
  const char* op;
  const char* input;
  const char* message;  // "{root}" stands for the project root
};

// Replaces only the first `{root}`; each expected message holds at most one. For "filesystem error
// at {root}/epics/EPIC-404.md" the project's root path takes its place.
std::string with_root(std::string text, const fsys::path& root) {
  const std::string marker = "{root}";
  if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), root.string());
  return text;
}

TEST_F(PlanningChanges, UpdateAndDeleteRefusalsChangeNothing) {
  // The broken files: EPIC-009 has no front matter, SP-009 lacks its dates, MS-008 has a byte that
  // is not UTF-8 in its body and EPIC-008 in its front matter, so the whole file is read as UTF-8
  // before parsing.
  put("epics/EPIC-009.md", "no front matter\n");
  put("sprints/SP-009.md", "---\nid: SP-009\nname: S\n---\n");
  put("milestones/MS-008.md", "---\nid: MS-008\nname: M\ndate: 2026-01-01\n---\nbad \xff byte\n");
  put("epics/EPIC-008.md", "---\nid: EPIC-008\nname: \xc3\x28\n---\n");
  const std::vector<RefusalCase> cases = {
      {"epic.update", R"({})", "serialization error: missing field `id`"},
      {"epic.update", R"({"id": "EPIC-001", "clear_code": "yes"})",
       "serialization error: invalid type: string \"yes\", expected a boolean"},
      {"epic.update", R"([])",
       "serialization error: invalid length 0, expected struct EpicUpdateInput with 11 elements"},
      {"epic.update", R"({"id": "../x"})", "internal error: invalid id: id must not start with '.'"},
      {"epic.update", R"({"id": ""})", "internal error: invalid id: id must not be empty"},
      {"epic.update", R"({"id": "EPIC-404"})",
       "filesystem error at {root}/epics/EPIC-404.md: No such file or directory (os error 2)"},
      {"epic.update", R"({"id": "EPIC-009"})",
       "parse error in {root}/epics/EPIC-009.md: missing frontmatter"},
      // Bytes that are not UTF-8 are refused rather than rewritten lossily.
      {"epic.update", R"({"id": "EPIC-008"})",
       "filesystem error at {root}/epics/EPIC-008.md: stream did not contain valid UTF-8"},
      {"sprint.update", R"({"id": "SP-001", "start_date": "2026-13-01"})",
       "serialization error: input is out of range"},
      {"sprint.update", R"({"id": "SP-009"})",
       "parse error in {root}/sprints/SP-009.md: missing required field `start_date`"},
      {"sprint.update", R"({"id": ".x"})", "internal error: invalid id: id must not start with '.'"},
      {"sprint.update", R"(1)",
       "serialization error: invalid type: integer `1`, expected struct SprintUpdateInput"},
      {"milestone.update", R"({"id": "MS-001", "parent_id": "../x"})",
       "internal error: invalid id: id must not start with '.'"},
      {"milestone.update", R"({"id": "MS-001", "date": 5})",
       "serialization error: invalid type: integer `5`, expected a formatted date string"},
      {"milestone.update", R"({"id": "MS-008"})",
       "filesystem error at {root}/milestones/MS-008.md: stream did not contain valid UTF-8"},
      {"milestone.update", R"({"id": "a/b"})",
       "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"epic.delete", R"({})", "serialization error: missing field `id`"},
      {"epic.delete", R"(["EPIC-001", 1])",
       "serialization error: invalid length 2, expected fewer elements in array"},
      {"epic.delete", R"({"id": "x/../../project"})",
       "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"epic.delete", R"({"id": "EPIC-404"})",
       "filesystem error at {root}/epics/EPIC-404.md: No such file or directory (os error 2)"},
      {"epic.delete", R"({"id": "EPIC-008"})",
       "filesystem error at {root}/epics/EPIC-008.md: stream did not contain valid UTF-8"},
      {"sprint.delete", R"(null)",
       "serialization error: invalid type: null, expected struct SprintDeleteInput"},
      {"sprint.delete", R"({"id": "SP-404"})",
       "filesystem error at {root}/sprints/SP-404.md: No such file or directory (os error 2)"},
      {"milestone.delete", R"({"id": "MS-008"})",
       "filesystem error at {root}/milestones/MS-008.md: stream did not contain valid UTF-8"},
  };
  // The snapshot taken before all cases must equal the one after them, so none of the refusals may
  // write a file.
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.input);
    const std::string message = with_root(c.message, root());
    auto out = run(c.op, json::parse(c.input));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), message);
    // Previews refuse the same inputs (they do not compare sprint dates).
    auto shown = preview(c.op, json::parse(c.input));
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().message(), message);
  }
  // An identifier of 65 characters.
  auto too_long = run("milestone.delete", json{{"id", std::string(65, 'x')}});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "internal error: invalid id: id must be at most 64 characters");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PlanningChanges, DeleteCountsTheTasksThatNameTheEpicOrSprint) {
  for (const char* title : {"one", "two", "three"}) {
    // Three tasks name the epic and sprint by their exact names "Launch" and "Sprint 1"; the two
    // created next use the id or other letter case and must not be counted, which gives 3.
    run_ok("task.create", json{{"title", title}, {"epic", "Launch"}, {"sprint", "Sprint 1"}});
  }
  // Neither the identifier nor the name in other letter case counts.
  run_ok("task.create", json{{"title", "by id"}, {"epic", "EPIC-001"}, {"sprint", "SP-001"}});
  run_ok("task.create", json{{"title", "case"}, {"epic", "launch"}, {"sprint", "sprint 1"}});
  // The linked task's text is kept to show that deleting an epic or sprint does not rewrite the
  // tasks naming it.
  const std::string task = file("tasks/T-001.md");

  struct Case {
    const char* op;
    const char* id;
    const char* rel;
    const char* table;
    const char* before;
  };
  const std::vector<Case> cases = {
      {"epic.delete", "EPIC-001", "epics/EPIC-001.md", "epics", kEpic},
      {"sprint.delete", "SP-001", "sprints/SP-001.md", "sprints", kSprint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    auto shown = preview(c.op, json{{"id", c.id}});
    ASSERT_TRUE(shown) << shown.error().message();
    // A delete preview has a before text equal to the fixture's and no after text.
    EXPECT_EQ(shown->changes, (std::vector<preview::PreviewChange>{
                                  {abs(c.rel), preview::PreviewKind::Delete, c.before, std::nullopt}}));

    const json out = run_ok(c.op, json{{"id", c.id}});
    EXPECT_EQ(out.dump(), json({{"affected_task_count", 3}, {"id", c.id}, {"path", abs(c.rel)}}).dump());
    EXPECT_FALSE(fsys::exists(root() / c.rel));
    // Both the kind's own table and `files_meta` lose the file's row, so the index forgets the
    // file.
    EXPECT_EQ(rows(c.table, abs(c.rel)), 0);
    EXPECT_EQ(rows("files_meta", abs(c.rel)), 0);
    const auto entry = last_entry();
    EXPECT_EQ(entry.op_name, c.op);
    EXPECT_EQ(entry.files_changed, std::vector<std::string>{abs(c.rel)});
    EXPECT_EQ(entry.undo_data, undo_text(abs(c.rel), c.before));
  }
  EXPECT_EQ(file("tasks/T-001.md"), task);
  // The tasks still name "Launch" in the index, so the delete only counted them and left them
  // linked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks WHERE epic = 'Launch'"), 3);

  // A milestone delete counts nothing.
  EXPECT_EQ(run_ok("milestone.delete", json{{"id", "MS-001"}}).dump(),
            json({{"id", "MS-001"}, {"path", abs("milestones/MS-001.md")}}).dump());
  EXPECT_FALSE(fsys::exists(root() / "milestones/MS-001.md"));
  EXPECT_EQ(rows("milestones", abs("milestones/MS-001.md")), 0);
}

TEST_F(PlanningChanges, DeletingAFileThatDoesNotParseCountsNoTasks) {
  run_ok("task.create", json{{"title", "t"}, {"epic", "Launch"}});
  // This epic file has no `---` fences, so no name can be read and the task naming "Launch" is not
  // counted; the sprint file fails to parse for lack of dates, yet both deletes still go ahead
  // with a count of 0.
  put("epics/EPIC-007.md", "name: Launch\n");
  put("sprints/SP-007.md", "---\nid: SP-007\nname: Launch\n---\n");
  EXPECT_EQ(run_ok("epic.delete", json{{"id", "EPIC-007"}})["affected_task_count"], 0);
  EXPECT_EQ(run_ok("sprint.delete", json{{"id", "SP-007"}})["affected_task_count"], 0);
  EXPECT_FALSE(fsys::exists(root() / "epics/EPIC-007.md"));
}

// Undo of each change, replayed from the audit entry's bytes.
TEST_F(PlanningChanges, UndoRestoresTheBytes) {
  struct Case {
    const char* kind;
    const char* rel;
    const char* table;
    const char* before;
    json update;
  };
  const std::vector<Case> cases = {
      {"epic", "epics/EPIC-001.md", "epics", kEpic, json{{"id", "EPIC-001"}, {"name", "Changed"}}},
      {"sprint", "sprints/SP-001.md", "sprints", kSprint, json{{"id", "SP-001"}, {"name", "Changed"}}},
      {"milestone", "milestones/MS-001.md", "milestones", kMilestone,
       json{{"id", "MS-001"}, {"name", "Changed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string kind = c.kind;
    // The path is pasted into the SQL text, which works here because the test paths hold no quote
    // character.
    const std::string name_column =
        "SELECT name FROM " + std::string(c.table) + " WHERE path = '" + abs(c.rel) + "'";
    auto indexed_name = [&] {
      auto conn = ctx().indexer.lock();
      auto stmt = conn->db().prepare(name_column);
      return *stmt->step() ? stmt->column_text(0) : std::string("<none>");
    };

    // Update, then undo: the bytes come back, the index keeps the update.
    run_ok(kind + ".update", c.update);
    // Undo of an update writes the old bytes back but does not touch the index, so the name read
    // from it stays "Changed".
    ASSERT_TRUE(op(kind + ".update").undo(ctx(), *last_entry().undo_data));
    EXPECT_EQ(file(c.rel), c.before);
    EXPECT_EQ(indexed_name(), "Changed");

    // Delete, then undo: the bytes and the index row come back.
    run_ok(kind + ".delete", json{{"id", c.update["id"]}});
    // Undo of a delete both rewrites the file and puts an index row back, unlike the update's undo
    // above.
    ASSERT_TRUE(op(kind + ".delete").undo(ctx(), *last_entry().undo_data));
    EXPECT_EQ(file(c.rel), c.before);
    EXPECT_NE(indexed_name(), "<none>");

    // Create, then undo: the file goes, the counter and the index stay; a
    // second undo finds nothing to remove and succeeds.
    json create = kind == "epic" ? json{{"name", "New"}}
                  : kind == "sprint"
                      ? json{{"name", "New"}, {"start_date", "2026-01-01"}, {"end_date", "2026-01-01"}}
                      : json{{"name", "New"}, {"date", "2026-01-01"}};
    // The create's undo record is taken before undoing, because the same bytes are replayed a
    // second time below.
    const std::string path = run_ok(kind + ".create", create)["path"];
    const std::string undo = *last_entry().undo_data;
    ASSERT_TRUE(op(kind + ".create").undo(ctx(), undo));
    EXPECT_FALSE(fsys::exists(path));
    // The created file is gone but its index row remains, so exactly one row still matches the
    // path.
    EXPECT_EQ(rows(c.table, path), 1);
    ASSERT_TRUE(op(kind + ".create").undo(ctx(), undo));
  }
  // The fixture's EPIC-001.md made the create skip to EPIC-002.
  EXPECT_EQ(counter(EntityKind::Epic), 2u);
}

// Undo records are input: a path outside the kind's folder or not ending in
// ".md" is refused before anything changes.
TEST_F(PlanningChanges, UndoRefusesPathsOutsideTheKindsMarkdownFiles) {
  put("tasks/T-001.md", "task\n");
  put("epics/notes.txt", "notes\n");
  put("outside.md", "outside\n");
  // Paths aimed at another kind's folder, a non-markdown file, the root, escapes through "..", an
  // absolute system path, the folder itself and a relative path.
  const std::vector<std::string> paths = {
      abs("tasks/T-001.md"),
      abs("epics/notes.txt"),
      abs("outside.md"),
      abs("epics/../outside.md"),
      "/etc/hostname",
      abs("epics"),
      abs("epics/sub/../../tasks/T-001.md"),
      "../outside.md",
  };
  const std::string before = snapshot();
  for (const char* kind : {"epic", "sprint", "milestone"}) {
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(kind) + " " + path);
      // A create's undo record holds only the path; update and delete records also carry "before",
      // so each action gets a record it can decode and fails on the path alone.
      const std::string create = json({{"path", path}}).dump();
      const std::string restore = json({{"path", path}, {"before", "x"}}).dump();
      for (const auto& [action, bytes] :
           {std::pair{"create", create}, std::pair{"update", restore}, std::pair{"delete", restore}}) {
        auto undone = op(std::string(kind) + "." + action).undo(ctx(), bytes);
        ASSERT_FALSE(undone) << action;
        // Every kind and action gives the same message, naming the path exactly as it appeared in
        // the record.
        EXPECT_EQ(undone.error().message(), "filesystem error at " + path + ": path escapes project root")
            << action;
      }
    }
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PlanningChanges, UndoBytesThatDoNotDecodeNameTheKindsRecord) {
  struct Case {
    const char* op;
    const char* bytes;
    const char* message;
  };
  // Undo bytes are parsed as JSON text, so these messages add a line and column, such as column 2
  // for the closing bracket of "[]", unlike the input refusals above.
  const std::vector<Case> cases = {
      {"epic.create", "7",
       "serialization error: invalid type: integer `7`, expected struct UndoEpicCreate at line 1 column 1"},
      {"sprint.update", R"({"path": "x"})",
       "serialization error: missing field `before` at line 1 column 13"},
      {"milestone.delete", "[]",
       "serialization error: invalid length 0, expected struct UndoMilestoneDelete with 2 elements at line 1 "
       "column 2"},
  };
  for (const auto& c : cases) {
    auto undone = op(c.op).undo(ctx(), c.bytes);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().message(), c.message);
  }
}

// Uses the default registry directly, without a project, and checks each of the nine planning
// names resolves to an operation of that name classed as mutating.
TEST(PlanningRegistry, NineOperationsAreRegisteredAsMutating) {
  const auto registry = registry::default_registry();
  for (const char* name : {"epic.create", "epic.update", "epic.delete", "sprint.create", "sprint.update",
                           "sprint.delete", "milestone.create", "milestone.update", "milestone.delete"}) {
    auto op = registry.get(name);
    ASSERT_TRUE(op) << name;
    EXPECT_EQ(op->name(), name);
    EXPECT_EQ(op->side_effect_class(), runner::SideEffectClass::Mutating) << name;
  }
}

TEST(PlanningSchemas, InputAndOutputSchemas) {
  const auto registry = registry::default_registry();
  // Compared as dumped text; nlohmann's `json` keeps object keys sorted, so the expected strings
  // list properties alphabetically.
  EXPECT_EQ(
      registry.get("epic.create")->input_schema().dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
      R"("body":{"default":"","type":"string"},"code":{"default":null,"type":["string","null"]},)"
      R"("color":{"default":null,"type":["string","null"]},"description":{"default":null,"type":["string","null"]},)"
      R"("name":{"type":"string"},"status":{"default":null,"type":["string","null"]}},)"
      R"("required":["name"],"title":"EpicCreateInput","type":"object"})");
  EXPECT_EQ(registry.get("sprint.create")->output_schema().dump(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
            R"("id":{"type":"string"},"path":{"type":"string"}},"required":["id","path"],)"
            R"("title":"SprintCreateOutput","type":"object"})");
  const json sprint = registry.get("sprint.update")->input_schema();
  // Update fields are all optional: each takes null by default, and clear flags accept a boolean
  // or null.
  EXPECT_EQ(sprint["properties"]["end_date"].dump(),
            R"({"default":null,"format":"date","type":["string","null"]})");
  EXPECT_EQ(sprint["properties"]["clear_status"].dump(), R"({"default":null,"type":["boolean","null"]})");
  EXPECT_EQ(sprint["required"].dump(), R"(["id"])");
  const json created = registry.get("sprint.create")->input_schema();
  EXPECT_EQ(created["required"].dump(), R"(["name","start_date","end_date"])");
  EXPECT_EQ(created["properties"]["start_date"].dump(), R"({"format":"date","type":"string"})");
  const json milestone = registry.get("milestone.create")->input_schema();
  // A milestone's parent refers to the shared `EntityId` definition, so ids in schemas carry its
  // description rather than a bare string type.
  EXPECT_EQ(milestone["properties"]["parent_id"].dump(),
            R"({"anyOf":[{"$ref":"#/$defs/EntityId"},{"type":"null"}],"default":null})");
  EXPECT_EQ(milestone["$defs"]["EntityId"]["type"], "string");
  EXPECT_TRUE(milestone["$defs"]["EntityId"].contains("description"));
  EXPECT_EQ(milestone["required"].dump(), R"(["name","date"])");
  // Delete operations declare the general any-value schema for their output instead of a titled
  // object.
  EXPECT_EQ(registry.get("milestone.delete")->output_schema(), ::vostrel::json::any_value_schema_document());
  EXPECT_EQ(registry.get("epic.delete")->input_schema()["title"], "EpicDeleteInput");
}

}  // namespace
}  // namespace vostrel::ops::planning::testing
