/*
 * Tests the epic, sprint and milestone readers and writers. Each KeyOrderAndRoundTrip test builds
 * a record, compares the serialized text with an exact expected file, then parses it back and
 * checks that it equals the record or writes the same text again. Writers put fixed keys in a set
 * order, follow them with extra keys in name order, and write timestamps in UTC to whole seconds.
 * Readers report the first failing field, in key order, as a Parse error.
 */
#include <gtest/gtest.h>

#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"

namespace vostrel::parser {
namespace {

// These helpers dereference the parse result unchecked, so they must only be given valid input.
id::EntityId eid(std::string_view text) { return *id::EntityId::parse(text); }
task::Timestamp ts(std::string_view text) { return *timestamp::parse_rfc3339(text); }
// No validity check is made here, so callers pass real calendar dates.
task::Date date(int y, unsigned m, unsigned d) {
  return task::Date(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

TEST(EpicFile, KeyOrderAndRoundTrip) {
  epic::EpicFile file{epic::EpicMetadata(eid("EPIC-001"), "Launch: v1"), "Epic body\n"};
  auto& m = file.metadata;
  m.code = "L1";
  m.description = "Why\nWhat";
  m.status = "active";
  m.color = "#ff0000";
  // The offset is folded into UTC, so 10:00 at +02:00 is written as 08:00Z. The .750 fraction on
  // updated_at is dropped on write.
  m.created_at = ts("2024-01-05T10:00:00+02:00");
  m.updated_at = ts("2024-01-06T10:00:00.750Z");
  // Extra keys come after every fixed key in name order, so budget is written before owner.
  m.extra = {{"owner", "alice"}, {"budget", 10}};
  const std::string text = epic::serialize_epicfile(file);
  EXPECT_EQ(text, R"x(---
id: EPIC-001
name: "Launch: v1"
code: L1
description: |
  Why
  What
status: active
color: "#ff0000"
created_at: 2024-01-05T08:00:00Z
updated_at: 2024-01-06T10:00:00Z
budget: 10
owner: alice
---
Epic body
)x");
  auto back = parse_epic_str(text, "epics/EPIC-001.md");
  ASSERT_TRUE(back) << back.error().message();
  // A description without a final newline is written as a literal block, which reads back with
  // one. The record therefore differs, but writing it again gives the same text.
  EXPECT_EQ(back->metadata.description, "Why\nWhat\n");
  // The fraction was dropped on write, so the read value is the whole second.
  EXPECT_EQ(back->metadata.updated_at, ts("2024-01-06T10:00:00Z"));
  EXPECT_EQ(epic::serialize_epicfile(*back), text);
}

// Here description is written before the two required dates, and an empty body leaves the file
// ending right after the closing fence line.
TEST(SprintFile, KeyOrderAndRoundTrip) {
  sprint::SprintFile file{
      sprint::SprintMetadata(eid("SP-001"), "Sprint 1", date(2024, 1, 8), date(2024, 1, 19)), ""};
  auto& m = file.metadata;
  m.description = "Goal";
  m.status = "planned";
  m.created_at = ts("2024-01-05T10:00:00Z");
  const std::string text = sprint::serialize_sprintfile(file);
  EXPECT_EQ(text, R"x(---
id: SP-001
name: Sprint 1
description: Goal
start_date: 2024-01-08
end_date: 2024-01-19
status: planned
created_at: 2024-01-05T10:00:00Z
---
)x");
  auto back = parse_sprint_str(text, "sprints/SP-001.md");
  ASSERT_TRUE(back) << back.error().message();
  // Whole-record equality holds because nothing in this record is normalized on the way out.
  EXPECT_EQ(*back, file);
}

TEST(MilestoneFile, KeyOrderAndRoundTrip) {
  milestone::MilestoneFile file{milestone::MilestoneMetadata(eid("MS-001"), "Beta", date(2024, 2, 1)), "b"};
  auto& m = file.metadata;
  m.parent_id = eid("EPIC-001");
  m.project = "Main";
  // An empty status is kept and written as "", unlike an absent one, which is left out.
  m.status = "";
  m.updated_at = ts("2024-01-05T10:00:00Z");
  const std::string text = milestone::serialize_milestonefile(file);
  // A body without a final newline is written as it is.
  EXPECT_EQ(text, R"x(---
id: MS-001
name: Beta
date: 2024-02-01
parent_id: EPIC-001
project: Main
status: ""
updated_at: 2024-01-05T10:00:00Z
---
b)x");
  auto back = parse_milestone_str(text, "milestones/MS-001.md");
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, file);
}

// Each row picks a reader by letter. The rows follow the order in which fields are checked: front
// matter present, block terminated, id, name, then the typed fields. text() is the detail without
// the path prefix.
TEST(PlanningReaders, ErrorsInKeyOrder) {
  const struct {
    char kind;
    std::string text;
    std::string detail;
  } cases[] = {
      {'e', "no front matter\n", "missing frontmatter"},
      {'e', "---\nid: E\n", "frontmatter block is not terminated by ---"},
      {'e', "---\nname: x\n---\n", "missing required field `id`"},
      {'e', "---\nid: E-1\n---\n", "missing required field `name`"},
      {'e', "---\nid: E-1\nname: x\ncolor: [1]\n---\n",
       "expected string for `color`, got: Sequence [Number(1)]"},
      {'e', "---\nid: E-1\nname: x\ncreated_at: soon\n---\n", "invalid datetime in `created_at`: soon"},
      {'s', "---\nid: SP-1\nname: x\n---\n", "missing required field `start_date`"},
      {'s', "---\nid: SP-1\nname: x\nstart_date: 2024-01-01\n---\n", "missing required field `end_date`"},
      {'s', "---\nid: SP-1\nname: x\nstart_date: 2024-13-01\nend_date: x\n---\n",
       "invalid date in `start_date`: input is out of range"},
      {'m', "---\nid: MS-1\nname: x\n---\n", "missing required field `date`"},
      {'m', "---\nid: MS-1\nname: x\ndate: 2024-01-01\nparent_id:\n---\n",
       "expected string for `parent_id`, got: Null"},
      {'m', "---\nid: MS-1\nname: 3\ndate: 2024-01-01\n---\n", "expected string for `name`, got: Number(3)"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = "x.md";
    std::optional<VostrelError> error;
    // Only a failure is recorded, so a row that unexpectedly parses leaves error empty and fails
    // the ASSERT below.
    auto keep = [&](const auto& r) {
      if (!r) error = r.error();
    };
    if (c.kind == 'e') keep(parse_epic_str(c.text, path));
    if (c.kind == 's') keep(parse_sprint_str(c.text, path));
    if (c.kind == 'm') keep(parse_milestone_str(c.text, path));
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->kind(), error::ErrorKind::Parse);
    EXPECT_EQ(error->text(), c.detail) << c.text;
  }
}

// A null status reads as absent. The unknown keys zeta and alpha go after the fixed keys in name
// order. The list is written as a block sequence after "alpha: " with a trailing space.
TEST(PlanningReaders, NullStatusIsAbsentAndUnknownKeysMoveToTheEnd) {
  auto file = parse_epic_str("---\nzeta: 1\nid: E-1\nstatus:\nalpha: [a]\nname: x\n---\n", "e.md");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_FALSE(file->metadata.status);
  EXPECT_EQ(epic::serialize_epicfile(*file), "---\nid: E-1\nname: x\nalpha: \n  - a\nzeta: 1\n---\n");
}

// The ids "2024" and "1e3", the name "true", and extra keys such as "a: b", "#c" and the empty key
// would read as other YAML types or syntax unquoted. They must come back as the same strings. The
// leading spaces of the description must survive, and the description gains a final newline.
TEST(PlanningReaders, HostileIdsAndKeysReadBack) {
  milestone::MilestoneFile file{milestone::MilestoneMetadata(eid("2024"), "true", date(2024, 2, 1)), ""};
  file.metadata.parent_id = eid("1e3");
  file.metadata.description = "  lead\nx";
  file.metadata.extra = {{"a: b", 1}, {"#c", "null"}, {"", {{"- d", 2}}}};
  const std::string text = milestone::serialize_milestonefile(file);
  auto back = parse_milestone_str(text, "m.md");
  ASSERT_TRUE(back) << back.error().message() << "\n" << text;
  EXPECT_EQ(back->metadata.extra, file.metadata.extra);
  EXPECT_EQ(back->metadata.id, file.metadata.id);
  EXPECT_EQ(back->metadata.parent_id, file.metadata.parent_id);
  EXPECT_EQ(back->metadata.description, "  lead\nx\n");
  EXPECT_EQ(milestone::serialize_milestonefile(*back), text);
}

}  // namespace
}  // namespace vostrel::parser
