// Creating epics, sprints and milestones: file bytes, identifiers, counters,
// previews, never replacing a file, and the checks made before the counter
// moves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/store.h"
#include "ops/params_hash.h"
#include "ops/planning/planning_support.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"

namespace vostrel::ops::planning::testing {
namespace {

using project::EntityKind;

// One create to check: the operation name, its JSON input as text, the id and the path relative to
// the project root that it must return, and the exact bytes the new file must hold.
struct CreateCase {
  const char* op;
  const char* input;
  const char* id;
  const char* rel;
  const char* text;
};

// The cases run in order inside one fixture, so each kind's second case gets number 002 because
// the first took 001. The expected texts show the written form: keys in a fixed order, no key for
// an absent optional field, and the body after the closing fence. A multi-line description becomes
// a `|` block indented by two spaces. Every file carries the same created_at and updated_at value.
const std::vector<CreateCase>& create_cases() {
  static const std::vector<CreateCase> cases = {
      {"epic.create", R"({"name": "Launch"})", "EPIC-001", "epics/EPIC-001.md",
       "---\nid: EPIC-001\nname: Launch\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\n"},
      {"epic.create",
       R"({"name": "Launch", "code": "LCH", "description": "First line\nSecond line",
           "status": "active", "color": "blue", "body": "# Plan\n\nShip it.\n"})",
       "EPIC-002", "epics/EPIC-002.md",
       "---\nid: EPIC-002\nname: Launch\ncode: LCH\ndescription: |\n  First line\n  Second line\n"
       "status: active\ncolor: blue\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\n# Plan\n\nShip it.\n"},
      {"sprint.create", R"({"name": "Sprint 1", "start_date": "2026-03-02", "end_date": "2026-03-13"})",
       "SP-001", "sprints/SP-001.md",
       "---\nid: SP-001\nname: Sprint 1\nstart_date: 2026-03-02\nend_date: 2026-03-13\n"
       "created_at: 2026-03-01T10:00:00Z\nupdated_at: 2026-03-01T10:00:00Z\n---\n"},
      {"sprint.create",
       R"({"name": "Sprint 2", "description": "Polish", "start_date": "2026-03-16",
           "end_date": "2026-03-16", "status": "planned", "body": "Goals\n"})",
       "SP-002", "sprints/SP-002.md",
       "---\nid: SP-002\nname: Sprint 2\ndescription: Polish\nstart_date: 2026-03-16\n"
       "end_date: 2026-03-16\nstatus: planned\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\nGoals\n"},
      {"milestone.create", R"({"name": "Beta", "date": "2026-04-01"})", "MS-001", "milestones/MS-001.md",
       "---\nid: MS-001\nname: Beta\ndate: 2026-04-01\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\n"},
      {"milestone.create",
       R"({"name": "GA", "description": "General availability", "date": "2026-06-30",
           "parent_id": "EPIC-001", "project": "web", "status": "at-risk", "body": "Notes\n"})",
       "MS-002", "milestones/MS-002.md",
       "---\nid: MS-002\nname: GA\ndescription: General availability\ndate: 2026-06-30\n"
       "parent_id: EPIC-001\nproject: web\nstatus: at-risk\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\nNotes\n"},
  };
  return cases;
}

// Each case is checked on the returned JSON, the file bytes and the newest audit entry. The totals
// after the loop come from all six creates together.
TEST_F(PlanningOps, CreateWritesExactFilesNumbersThemAndRecordsOneEntry) {
  for (const auto& c : create_cases()) {
    SCOPED_TRACE(c.input);
    const json input = json::parse(c.input);
    const json out = run_ok(c.op, input);
    // Comparing dumped strings also checks key order (id before path) and that no other key is
    // returned.
    EXPECT_EQ(out.dump(), json({{"id", c.id}, {"path", abs(c.rel)}}).dump());
    EXPECT_EQ(file(c.rel), c.text);

    const auto entry = last_entry();
    EXPECT_EQ(entry.op_name, c.op);
    // The recorded hash is taken over the parsed input, so it matches what the caller passed and
    // not the defaults the create fills in.
    EXPECT_EQ(entry.params_hash, audit::params_hash(input));
    EXPECT_EQ(entry.files_changed, std::vector<std::string>{abs(c.rel)});
    // The undo data holds only the created file's path, serialized as JSON text.
    EXPECT_EQ(entry.undo_data, json({{"path", abs(c.rel)}}).dump());
  }
  // Two creates per kind ran above, so each counter stands at 2 and each index table has two rows.
  EXPECT_EQ(counter(EntityKind::Epic), 2u);
  EXPECT_EQ(counter(EntityKind::Sprint), 2u);
  EXPECT_EQ(counter(EntityKind::Milestone), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM epics"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sprints"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM milestones"), 2);
  // Only the GA milestone names EPIC-001, so this shows that the index stores parent_id from the
  // front matter.
  EXPECT_EQ(count("SELECT COUNT(*) FROM milestones WHERE parent_id = 'EPIC-001'"), 1);
}

// With the counter at 999 the next id widens to four digits, for example EPIC-1000, rather than
// wrapping or being cut to three.
TEST_F(PlanningOps, CreateNumbersPastNineHundredNinetyNine) {
  struct Case {
    EntityKind kind;
    const char* op;
    const char* input;
    const char* id;
  };
  const std::vector<Case> cases = {
      {EntityKind::Epic, "epic.create", R"({"name": "E"})", "EPIC-1000"},
      {EntityKind::Sprint, "sprint.create",
       R"({"name": "S", "start_date": "2026-01-01", "end_date": "2026-01-02"})", "SP-1000"},
      {EntityKind::Milestone, "milestone.create", R"({"name": "M", "date": "2026-01-01"})", "MS-1000"},
  };
  for (const auto& c : cases) {
    // The counter holds the last number used. A create takes counter + 1 and stores it, so 999
    // gives 1000.
    set_counter(c.kind, 999);
    EXPECT_EQ(run_ok(c.op, json::parse(c.input))["id"], c.id);
    EXPECT_EQ(counter(c.kind), 1000u);
  }
}

// With the counter at 1 the next number is 002, but EPIC-002.md already exists, so the create
// passes to 003. E-002.md has another prefix and does not block anything. Both files must keep
// their bytes.
TEST_F(PlanningOps, CreateNeverReplacesAHandPlacedFile) {
  const std::string hand = "---\nid: EPIC-002\nname: By hand\n---\nmine\n";
  put("epics/EPIC-002.md", hand);
  put("epics/E-002.md", "---\nid: E-002\nname: Other\n---\n");
  set_counter(EntityKind::Epic, 1);

  // The preview already names EPIC-003, so it skips the existing file the same way the create
  // does.
  auto shown = preview("epic.create", json{{"name", "Next"}});
  ASSERT_TRUE(shown) << shown.error().message();
  EXPECT_EQ(shown->changes.at(0).path, abs("epics/EPIC-003.md"));

  EXPECT_EQ(run_ok("epic.create", json{{"name", "Next"}})["id"], "EPIC-003");
  EXPECT_EQ(file("epics/EPIC-002.md"), hand);
  EXPECT_EQ(file("epics/E-002.md"), "---\nid: E-002\nname: Other\n---\n");
  // The counter ends at 3, not 2: the skipped number is used up along with the one taken.
  EXPECT_EQ(counter(EntityKind::Epic), 3u);
}

// Each case is previewed twice, and the snapshot is compared at the end. Together these show that
// a preview neither writes a file nor moves a counter, since the second preview still gets number
// 001.
TEST_F(PlanningOps, CreatePreviewShowsTheNextFileAndChangesNothing) {
  struct Case {
    const char* op;
    const char* input;
    const char* rel;
    // The full file bytes the preview reports for the new file.
    const char* after;
  };
  const std::vector<Case> cases = {
      {"epic.create", R"({"name": "Launch"})", "epics/EPIC-001.md",
       "---\nid: EPIC-001\nname: Launch\ncreated_at: 2026-03-01T10:00:00Z\n"
       "updated_at: 2026-03-01T10:00:00Z\n---\n"},
      // The preview does not compare the dates.
      {"sprint.create", R"({"name": "S", "start_date": "2026-03-13", "end_date": "2026-03-02"})",
       "sprints/SP-001.md",
       "---\nid: SP-001\nname: S\nstart_date: 2026-03-13\nend_date: 2026-03-02\n"
       "created_at: 2026-03-01T10:00:00Z\nupdated_at: 2026-03-01T10:00:00Z\n---\n"},
      {"milestone.create", R"({"name": "Beta", "date": "2026-04-01", "parent_id": "T-001"})",
       "milestones/MS-001.md",
       "---\nid: MS-001\nname: Beta\ndate: 2026-04-01\nparent_id: T-001\n"
       "created_at: 2026-03-01T10:00:00Z\nupdated_at: 2026-03-01T10:00:00Z\n---\n"},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // If the first preview had moved the counter, the second would name 002 and fail the
    // comparison.
    for (int twice = 0; twice < 2; ++twice) {
      auto shown = preview(c.op, json::parse(c.input));
      ASSERT_TRUE(shown) << shown.error().message();
      ASSERT_EQ(shown->changes.size(), 1u);
      // A create change has no before text (nullopt) and carries the complete new file as its
      // after text.
      EXPECT_EQ(shown->changes[0],
                (preview::PreviewChange{abs(c.rel), preview::PreviewKind::Create, std::nullopt, c.after}));
    }
  }
  // The snapshot taken before the loop must match exactly, so no file was written by any preview.
  EXPECT_EQ(snapshot(), before);
}

// A description read back from the file: multi-line text is stored as a
// literal block, which drops a CR before each LF and ends the text with one
// LF; any other text comes back as given.
std::string described(const std::string& text) {
  // Single-line text is returned unchanged, whatever else it holds.
  if (text.find('\n') == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds check keeps a CR that ends the text or is not followed by LF. For example,
    // "line\r\nbreak" becomes "line\nbreak" and then "line\nbreak\n" once the final LF is added.
    // "multi\n\nline\n" comes back as it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  if (!out.ends_with('\n')) out += '\n';
  return out;
}

// Caller text that looks like YAML syntax or a front-matter fence is stored
// so that it reads back as the same text (a multi-line description as its
// block form gives it), adds no key, and writing what was read gives the
// same bytes.
TEST_F(PlanningOps, HostileCallerTextReadsBackUnchanged) {
  // Each string would mean something other than plain text if it were written bare into front
  // matter. They include key lines, fence lines, values YAML reads as a boolean, number or null,
  // flow lists and maps, anchors, aliases, tags, reserved indicators, leading and trailing blanks,
  // a tab, the empty string and a CRLF.
  const std::vector<std::string> texts = {"x\nstatus: done",
                                          "---",
                                          "--- \n---\n",
                                          "  leading blank\nsecond",
                                          "- item",
                                          "key: value",
                                          "#comment",
                                          "'quoted'",
                                          "\"double\"",
                                          "true",
                                          "123",
                                          "null",
                                          "~",
                                          "[a, b]",
                                          "{a: 1}",
                                          "trailing space ",
                                          "",
                                          "tab\there",
                                          "multi\n\nline\n",
                                          "*alias",
                                          "&anchor",
                                          "!tag",
                                          "@at",
                                          "%percent",
                                          "line\r\nbreak"};
  for (const auto& text : texts) {
    // The trace shows the text as JSON, so control characters appear escaped in a failure message.
    SCOPED_TRACE(json(text).dump());
    // Every text field of the epic gets the same text. The body begins with a fence line, so a
    // body that looks like front matter must still come back as body.
    const json epic = run_ok("epic.create", json{{"name", text},
                                                 {"code", text},
                                                 {"description", text},
                                                 {"status", text},
                                                 {"color", text},
                                                 {"body", "---\n" + text}});
    auto e = fs::read_epic(epic["path"].get<std::string>());
    ASSERT_TRUE(e) << e.error().message();
    EXPECT_EQ(e->metadata.name, text);
    EXPECT_EQ(e->metadata.code, text);
    // The description is the only field whose form may change on the way back, as described()
    // computes.
    EXPECT_EQ(e->metadata.description, described(text));
    EXPECT_EQ(e->metadata.status, text);
    EXPECT_EQ(e->metadata.color, text);
    EXPECT_EQ(e->body, "---\n" + text);
    // An empty extra map shows that no text, such as "x\nstatus: done", was read as an extra key.
    EXPECT_TRUE(e->metadata.extra.empty());
    // Serializing what was read must reproduce the file byte for byte, so reading and then writing
    // changes nothing.
    EXPECT_EQ(parser::epic::serialize_epicfile(*e), test::read_file(epic["path"].get<std::string>()));

    // The sprint dates are fixed valid values, so only the text fields vary. No body is given
    // here.
    const json sprint = run_ok("sprint.create", json{{"name", text},
                                                     {"description", text},
                                                     {"start_date", "2026-01-01"},
                                                     {"end_date", "2026-01-02"},
                                                     {"status", text}});
    auto s = fs::read_sprint(sprint["path"].get<std::string>());
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->metadata.name, text);
    EXPECT_EQ(s->metadata.description, described(text));
    EXPECT_EQ(s->metadata.status, text);
    EXPECT_TRUE(s->metadata.extra.empty());
    EXPECT_EQ(parser::sprint::serialize_sprintfile(*s), test::read_file(sprint["path"].get<std::string>()));

    // The milestone's project field also takes the hostile text. Its date stays valid.
    const json milestone = run_ok("milestone.create", json{{"name", text},
                                                           {"description", text},
                                                           {"date", "2026-01-01"},
                                                           {"project", text},
                                                           {"status", text}});
    auto m = fs::read_milestone(milestone["path"].get<std::string>());
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->metadata.name, text);
    EXPECT_EQ(m->metadata.description, described(text));
    EXPECT_EQ(m->metadata.project, text);
    EXPECT_EQ(m->metadata.status, text);
    EXPECT_TRUE(m->metadata.extra.empty());
    EXPECT_EQ(parser::milestone::serialize_milestonefile(*m),
              test::read_file(milestone["path"].get<std::string>()));
  }
}

// One input that must be refused, with the exact error message expected.
struct RefusalCase {
  const char* op;
  const char* input;
  const char* message;
};

// Refused inputs of the creates: exact messages, and no file, counter, index
// row or audit entry changes.
TEST_F(PlanningOps, CreateRefusalsChangeNothing) {
  // Inputs that fail to parse give serialization errors. These include missing or mistyped fields,
  // a non-object, an array of the wrong length, a date that does not exist and a malformed date.
  // Checks made after parsing, on date order and on parent_id, give internal errors. The messages
  // show that an epic or sprint array has six elements and a milestone array seven. A shorter
  // array is refused if it leaves out a required field, and a longer one is refused outright.
  const std::vector<RefusalCase> cases = {
      {"epic.create", R"({})", "serialization error: missing field `name`"},
      {"epic.create", R"({"name": "E", "body": null})",
       "serialization error: invalid type: null, expected a string"},
      {"epic.create", R"({"name": 7})", "serialization error: invalid type: integer `7`, expected a string"},
      {"epic.create", R"("E")",
       "serialization error: invalid type: string \"E\", expected struct EpicCreateInput"},
      {"epic.create", R"([])",
       "serialization error: invalid length 0, expected struct EpicCreateInput with 6 elements"},
      {"epic.create", R"(["E", null, null, null, null, "", 1])",
       "serialization error: invalid length 7, expected fewer elements in array"},
      {"sprint.create", R"({"name": "S", "end_date": "2026-01-01"})",
       "serialization error: missing field `start_date`"},
      {"sprint.create", R"({"name": "S", "start_date": "2026-02-30", "end_date": "2026-03-01"})",
       "serialization error: input is out of range"},
      {"sprint.create", R"({"name": "S", "start_date": "2026-1-x", "end_date": "2026-03-01"})",
       "serialization error: input contains invalid characters"},
      {"sprint.create", R"({"name": "S", "start_date": 20260101, "end_date": "2026-03-01"})",
       "serialization error: invalid type: integer `20260101`, expected a formatted date string"},
      {"sprint.create", R"(["S", null, "2026-01-01"])",
       "serialization error: invalid length 3, expected struct SprintCreateInput with 6 elements"},
      {"sprint.create", R"({"name": "S", "start_date": "2026-03-02", "end_date": "2026-03-01"})",
       "internal error: sprint end_date must be on or after start_date"},
      {"milestone.create", R"({"name": "M"})", "serialization error: missing field `date`"},
      {"milestone.create", R"({"name": "M", "date": "2026-02-30"})",
       "serialization error: input is out of range"},
      {"milestone.create", R"({"name": "M", "date": "2026-01-01", "body": null})",
       "serialization error: invalid type: null, expected a string"},
      {"milestone.create", R"({"name": "M", "date": "2026-01-01", "parent_id": "../x"})",
       "internal error: invalid id: id must not start with '.'"},
      {"milestone.create", R"({"name": "M", "date": "2026-01-01", "parent_id": ""})",
       "internal error: invalid id: id must not be empty"},
      {"milestone.create", R"({"name": "M", "date": "2026-01-01", "parent_id": ".hidden"})",
       "internal error: invalid id: id must not start with '.'"},
      {"milestone.create", R"(true)",
       "serialization error: invalid type: boolean `true`, expected struct MilestoneCreateInput"},
      {"milestone.create", R"(["M"])",
       "serialization error: invalid length 2, expected struct MilestoneCreateInput with 7 elements"},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto out = run(c.op, json::parse(c.input));
    // ASSERT_FALSE stops the test at the first input that is accepted, so the message check never
    // runs on a success.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.message);
    // The preview refuses the same input, except the sprint date order.
    auto shown = preview(c.op, json::parse(c.input));
    // Only the date-order message contains "end_date", so that case alone skips the preview check.
    // The preview test above shows the preview accepts reversed dates.
    if (std::string(c.message).find("end_date") == std::string::npos) {
      ASSERT_FALSE(shown);
      EXPECT_EQ(shown.error().message(), c.message);
    }
  }
  EXPECT_EQ(snapshot(), before);
  // Every counter is still 0, so no refusal moved a counter before refusing.
  for (auto kind : {EntityKind::Epic, EntityKind::Sprint, EntityKind::Milestone}) {
    EXPECT_EQ(counter(kind), 0u);
  }
}

// Four of the seven milestone elements are given: name, a null description, date and parent_id.
// The null description and the missing trailing elements write no key.
TEST_F(PlanningOps, ArrayFormFillsTrailingDefaults) {
  const json out = run_ok("milestone.create", json::parse(R"(["M", null, "2026-05-01", "EPIC-001"])"));
  EXPECT_EQ(file("milestones/MS-001.md"),
            "---\nid: MS-001\nname: M\ndate: 2026-05-01\nparent_id: EPIC-001\n"
            "created_at: 2026-03-01T10:00:00Z\nupdated_at: 2026-03-01T10:00:00Z\n---\n");
}

// The counter is saved before the file is written. When the write fails, the counter stays at 1,
// no audit entry is recorded, and the next create takes EPIC-002, so number 001 is never handed
// out again.
TEST_F(PlanningOps, FailedFileWriteLeavesTheNumberUsedUp) {
  // A file where the epics folder should be: the write fails after the save.
  fsys::remove_all(root() / "epics");
  // A regular file named "epics" stands where the folder should be, which makes the write fail.
  put("epics", "not a folder");
  auto out = run("epic.create", json{{"name", "E"}});
  ASSERT_FALSE(out);
  // The failure is reported with the code "FS", the filesystem error code.
  EXPECT_EQ(out.error().code(), "FS");
  EXPECT_EQ(counter(EntityKind::Epic), 1u);
  EXPECT_TRUE(audit_entries().empty());
  // Once the blocking file is removed the create succeeds, so a create makes the epics folder when
  // it is absent.
  fsys::remove(root() / "epics");
  EXPECT_EQ(run_ok("epic.create", json{{"name", "E"}})["id"], "EPIC-002");
}

}  // namespace
}  // namespace vostrel::ops::planning::testing
