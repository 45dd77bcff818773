/*
 * Tests parse_str, the task-file reader. It covers the defaults of a minimal file, the exact error
 * detail for each kind of bad value, typed conversion of dates, timestamps, numbers, checklists
 * and attachments, and the JSON that unknown keys keep in extra. detail_of turns a text into
 * either the marker "<read>" or the error detail, checking on the way that each failure is a Parse
 * error carrying the given path. That lets the big table list only inputs and details.
 */
#include <gtest/gtest.h>

#include "alias_bomb.h"
#include "parser/reader.h"

namespace vostrel::parser {
namespace {

const std::filesystem::path kPath = "tasks/T-001.md";

// The result is dereferenced unchecked, so only valid RFC 3339 texts are passed.
task::Timestamp ts(std::string_view text) { return *timestamp::parse_rfc3339(text); }

// A task file with the given extra front-matter lines after id and title.
std::string task_text(const std::string& lines) {
  return "---\nid: T-001\ntitle: x\n" + lines + "---\nbody\n";
}

// A successful parse returns "<read>" so that a row expecting an error fails with a readable
// mismatch, not a crash.
std::string detail_of(std::string_view text) {
  auto file = parse_str(text, kPath);
  if (file) return "<read>";
  EXPECT_EQ(file.error().kind(), error::ErrorKind::Parse);
  EXPECT_EQ(file.error().path(), "tasks/T-001.md");
  return file.error().text();
}

TEST(TaskReader, MinimalFileGetsDefaults) {
  auto file = parse_str("---\nid: T-001\ntitle: Buy milk\n---\nHello\n", kPath);
  ASSERT_TRUE(file) << file.error().message();
  const task::TaskMetadata& m = file->metadata;
  EXPECT_EQ(m.id.str(), "T-001");
  EXPECT_EQ(m.title, "Buy milk");
  EXPECT_EQ(m.status.slug, "todo");
  EXPECT_EQ(m.priority, task::TaskPriority::Medium);
  EXPECT_FALSE(m.description || m.story_points || m.parent_id || m.due || m.created_at);
  EXPECT_TRUE(m.tags.empty() && m.checklist.empty() && m.extra.empty());
  EXPECT_EQ(file->body, "Hello\n");
}

// Keys are read in a fixed order that does not depend on their order in the file, and the first
// failure is reported. Structural faults come first: a missing fence, no front matter, an empty or
// comment-only block (reported as a missing id), a non-mapping block, or a duplicate key (reported
// with its line and column).
TEST(TaskReader, ErrorsNameTheFirstBadKeyInTheFixedOrder) {
  // Further rules the rows fix: priority is matched case-sensitively and untrimmed. story_points
  // rejects 3.0 and -1 as non-integers, treats '3' as a string, and rejects 4294967296, one past
  // the u32 maximum. due rejects a full timestamp as trailing input. Plain dates in
  // created_at/updated_at outside the supported years fail. Checklist ids are compared after
  // parsing, so an uppercase spelling repeats a lowercase one, and the id is reported in lowercase
  // dashed form.
  const std::pair<std::string, std::string> cases[] = {
      {"---\nid: T-001\n", "frontmatter block is not terminated by ---"},
      {"# Just a heading\n", "missing frontmatter"},
      {"---\n---\nbody", "missing required field `id`"},
      {"---\n# only a comment\n\n---\n", "missing required field `id`"},
      {"---\n- a\n---\n", "front matter must be a YAML mapping, found a sequence"},
      {"---\nid: T-001\nid: T-002\ntitle: x\n---\n", "duplicate key `id` at line 3 column 1"},
      {"---\nid:\ntitle: x\n---\n", "expected string for `id`, got: Null"},
      {"---\nid: T-001.md\ntitle: x\n---\n",
       "invalid id in `id`: internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"---\nid: T-001\n---\n", "missing required field `title`"},
      {"---\nid: T-001\ntitle: 5\n---\n", "expected string for `title`, got: Number(5)"},
      // The file order does not matter: `title` is read before `due`.
      {"---\ndue: 2024-02-30\nid: T-001\ntitle: [a]\n---\n",
       "expected string for `title`, got: Sequence [String(\"a\")]"},
      {task_text("priority: Medium\n"), "unknown priority: Medium"},
      {task_text("priority: ' high'\n"), "unknown priority:  high"},
      {task_text("story_points: 3.0\n"), "`story_points` must be a non-negative integer"},
      {task_text("story_points: -1\n"), "`story_points` must be a non-negative integer"},
      {task_text("story_points: '3'\n"), "expected integer for `story_points`, got: String(\"3\")"},
      {task_text("story_points: 4294967296\n"),
       "`story_points` out of u32 range: out of range integral type conversion attempted"},
      {task_text("parent_id:\n"), "expected string for `parent_id`, got: Null"},
      {task_text("parent_id: 12\n"), "expected string for `parent_id`, got: Number(12)"},
      {task_text("due: 2024-02-30\n"), "invalid date in `due`: input is out of range"},
      {task_text("due: 2024-01-05T10:00:00Z\n"), "invalid date in `due`: trailing input"},
      {task_text("start_date: 20240105\n"), "expected date for `start_date`, got: Number(20240105)"},
      {task_text("created_at: yesterday\n"), "invalid datetime in `created_at`: yesterday"},
      // Plain dates outside the years a timestamp holds are refused, not
      // clamped to a time that would be written back unreadable.
      {task_text("created_at: 26-02-01\n"), "invalid datetime in `created_at`: 26-02-01"},
      {task_text("updated_at: 2300-01-01\n"), "invalid datetime in `updated_at`: 2300-01-01"},
      {task_text("updated_at: 5\n"), "expected string for `updated_at`, got: Number(5)"},
      {task_text("tags: x\n"), "expected list for `tags`, got: String(\"x\")"},
      {task_text("tags: [a, 1]\n"), "expected list of strings for `tags`, got item: Number(1)"},
      {task_text("assigned_to: [a]\n"), "expected string for `assigned_to`, got: Sequence [String(\"a\")]"},
      {task_text("checklist: x\n"), "expected list of mappings for `checklist`, got: String(\"x\")"},
      {task_text("checklist:\n  - x\n"), "expected mapping for `checklist` item, got: String(\"x\")"},
      {task_text("checklist:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n"),
       "invalid checklist item in `checklist`: missing field `text`"},
      {task_text("checklist:\n  - done: true\n"),
       "invalid checklist item in `checklist`: missing field `id`"},
      {task_text("checklist:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n    text: a\n    done:\n"),
       "invalid checklist item in `checklist`: invalid type: null, expected a boolean"},
      {task_text("checklist:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n    text: a\n    done: yes\n"),
       "invalid checklist item in `checklist`: invalid type: string \"yes\", expected a boolean"},
      {task_text("checklist:\n  - id: 5\n    text: a\n"),
       "invalid checklist item in `checklist`: invalid type: integer `5`, expected a formatted UUID string"},
      // An item id that comes twice (as a merge can leave it), in any spelling.
      {task_text("checklist:\n  - {id: 0192d2a4-7b1c-7cc3-8f00-123456789abc, text: a}\n"
                 "  - {id: 0192d2a4-7b1c-7cc3-8f00-000000000001, text: b}\n"
                 "  - {id: 0192D2A4-7B1C-7CC3-8F00-123456789ABC, text: c}\n"),
       "checklist item id 0192d2a4-7b1c-7cc3-8f00-123456789abc is repeated"},
      {task_text("attachments:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n"),
       "invalid attachment in `attachments`: missing field `filename`"},
      {task_text(
           "attachments:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n    filename: a\n    rel_path: b\n"
           "    size_bytes: -1\n    added_by: me\n    added_at: 2024-01-05T10:00:00Z\n"),
       "invalid attachment in `attachments`: invalid value: integer `-1`, expected u64"},
      {task_text(
           "attachments:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n    filename: a\n    rel_path: b\n"
           "    size_bytes: 1\n    added_by: me\n"),
       "invalid attachment in `attachments`: missing field `added_at`"},
      {task_text("project: [1]\n"), "expected string for `project`, got: Sequence [Number(1)]"},
  };
  // The input text is streamed on failure to name the row.
  for (const auto& [text, detail] : cases) EXPECT_EQ(detail_of(text), detail) << text;
}

// message() joins the kind, the path and the detail as "parse error in <path>: <detail>".
TEST(TaskReader, ErrorMessageCarriesPathAndDetail) {
  auto file = parse_str("---\nid: T-001\n---\n", kPath);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "parse error in tasks/T-001.md: missing required field `title`");
}

// A checklist item's completed_at needs a full datetime; a plain date fails here, though top-level
// created_at accepts one. Only the prefix is checked, because the rest of the detail comes from
// the item decoder.
TEST(TaskReader, ChecklistItemDateTimesMustBeFull) {
  const std::string detail =
      detail_of(task_text("checklist:\n  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc\n    text: a\n    "
                          "completed_at: 2024-01-05\n"));
  EXPECT_TRUE(detail.starts_with("invalid checklist item in `checklist`: ")) << detail;
}

TEST(TaskReader, TypedValuesAndDefaults) {
  auto file = parse_str(task_text("status: ''\nstory_points: 0x10\nparent_id: EPIC-001\ndue: 2024-03-09\n"
                                  "created_at: 2024-01-05\nupdated_at: 2024-01-05T12:00:00.5+02:00\n"
                                  "completed_at: 2024-01-05 10:00:00Z\norder: a0\n"),
                        kPath);
  ASSERT_TRUE(file) << file.error().message();
  const auto& m = file->metadata;
  EXPECT_EQ(m.status.slug, "todo");
  EXPECT_EQ(m.story_points, 16u);
  EXPECT_EQ(m.parent_id->str(), "EPIC-001");
  EXPECT_EQ(m.due, task::Date(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(9)));
  EXPECT_EQ(m.created_at, ts("2024-01-05T00:00:00Z"));
  EXPECT_EQ(m.updated_at, ts("2024-01-05T10:00:00.5Z"));
  EXPECT_EQ(m.completed_at, ts("2024-01-05T10:00:00Z"));
  EXPECT_EQ(m.order, "a0");
}

// Null on an optional key means absent: defaults apply and the key does not land in extra.
TEST(TaskReader, NullMeansAbsentForOptionalKeys) {
  auto file =
      parse_str(task_text("status:\npriority: ~\nstory_points: null\ndue:\ntags:\ndescription:\n"), kPath);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->metadata.status.slug, "todo");
  EXPECT_EQ(file->metadata.priority, task::TaskPriority::Medium);
  EXPECT_FALSE(file->metadata.story_points || file->metadata.due || file->metadata.description);
  EXPECT_TRUE(file->metadata.extra.empty());
}

// assigned_to is folded into assignees only when assignees is empty; otherwise it is dropped. In
// both cases it is kept out of extra.
TEST(TaskReader, LegacyAssignedToFoldsIntoAnEmptyAssigneeList) {
  auto only = parse_str(task_text("assigned_to: alice\n"), kPath);
  ASSERT_TRUE(only);
  EXPECT_EQ(only->metadata.assignees, std::vector<std::string>{"alice"});
  EXPECT_TRUE(only->metadata.extra.empty());
  auto both = parse_str(task_text("assignees: [bob]\nassigned_to: alice\n"), kPath);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->metadata.assignees, std::vector<std::string>{"bob"});
  EXPECT_TRUE(both->metadata.extra.empty());
}

// Checklist and attachment ids are accepted with braces, in uppercase, with a urn:uuid: prefix or
// as 32 undashed hex digits, and all are stored as one value shown in lowercase dashed form. An
// unknown item key such as note is dropped. A missing done is false, and a null completed_at or
// content_type is absent. +01:00 is folded to 09:00Z.
TEST(TaskReader, ChecklistAndAttachmentForms) {
  auto file = parse_str(task_text("checklist:\n"
                                  "  - id: '{0192D2A4-7B1C-7CC3-8F00-123456789ABC}'\n"
                                  "    text: first\n"
                                  "    completed_at:\n"
                                  "    note: dropped\n"
                                  "  - id: urn:uuid:0192d2a4-7b1c-7cc3-8f00-123456789abd\n"
                                  "    text: second\n"
                                  "    done: true\n"
                                  "    completed_at: 2024-01-05T10:00:00+01:00\n"
                                  "attachments:\n"
                                  "  - id: 0192d2a47b1c7cc38f00123456789abe\n"
                                  "    filename: a.png\n"
                                  "    rel_path: attachments/T-001/x__a.png\n"
                                  "    size_bytes: 12\n"
                                  "    content_type:\n"
                                  "    added_by: me\n"
                                  "    added_at: 2024-01-05T10:00:00Z\n"),
                        kPath);
  ASSERT_TRUE(file) << file.error().message();
  const auto& m = file->metadata;
  ASSERT_EQ(m.checklist.size(), 2u);
  EXPECT_EQ(uuid::to_string(m.checklist[0].id), "0192d2a4-7b1c-7cc3-8f00-123456789abc");
  EXPECT_FALSE(m.checklist[0].done);
  EXPECT_FALSE(m.checklist[0].completed_at);
  EXPECT_TRUE(m.checklist[1].done);
  EXPECT_EQ(m.checklist[1].completed_at, ts("2024-01-05T09:00:00Z"));
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(uuid::to_string(m.attachments[0].id), "0192d2a4-7b1c-7cc3-8f00-123456789abe");
  EXPECT_EQ(m.attachments[0].size_bytes, 12u);
  EXPECT_FALSE(m.attachments[0].content_type);
  EXPECT_EQ(m.attachments[0].added_at, ts("2024-01-05T10:00:00Z"));
  EXPECT_TRUE(m.extra.empty());
}

// Unknown keys keep their values as JSON. The integer key 1 and the string key '1' both become
// "1", and the later one wins. Keys that differ by case or a trailing space stay distinct from
// title. .nan becomes null because JSON has no NaN, and the tag on 7 is dropped.
TEST(TaskReader, UnknownKeysLandInExtraAsJson) {
  auto file = parse_str(task_text("estimate: 5\nnested: {b: 1, a: [x, 2.5]}\nratio: .nan\n1: int key\n"
                                  "'1': later wins\nTitle: kept\n\"title \": kept too\ntagged: !x 7\n"),
                        kPath);
  ASSERT_TRUE(file) << file.error().message();
  const nlohmann::json extra(file->metadata.extra);
  EXPECT_EQ(
      extra.dump(),
      R"x({"1":"later wins","Title":"kept","estimate":5,"nested":{"a":["x",2.5],"b":1},"ratio":null,"tagged":7,"title ":"kept too"})x");
}

// An alias bomb and 200000 unclosed brackets or braces must end as a Parse error instead of
// exhausting memory or the stack.
TEST(TaskReader, HostileFrontMatterIsAParseErrorNotACrash) {
  const std::string bomb = testing::alias_bomb();
  for (const std::string& yaml :
       {bomb, "deep: " + std::string(200000, '[') + "\n", "deep: " + std::string(200000, '{') + "\n"}) {
    auto file = parse_str("---\nid: T-001\ntitle: x\n" + yaml + "---\n", kPath);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind(), error::ErrorKind::Parse);
  }
}

}  // namespace
}  // namespace vostrel::parser
