/*
 * Tests serialize_taskfile and the YAML helpers it uses: exact layouts for a minimal and a full
 * record, the quoting rules of yaml_scalar, how render_json_as_yaml lays out extra values, and the
 * forms a description takes. Round-trip tests write a record, read it back with parse_str and
 * write it again. Many inputs look like other YAML types or syntax, and each must read back as the
 * same record and write the same bytes, so any change to quoting or to block choice must keep both
 * properties.
 */
#include <gtest/gtest.h>

#include "parser/reader.h"
#include "parser/task_writer.h"

namespace vostrel::parser::task {
namespace {

// These helpers dereference parse results unchecked, so they are given only valid texts.
id::EntityId eid(std::string_view text) { return *id::EntityId::parse(text); }
Timestamp ts(std::string_view text) { return *timestamp::parse_rfc3339(text); }
uuid::Uuid uid(std::string_view text) { return *uuid::parse(text); }

TaskFile minimal(std::string title = "Buy milk") {
  return TaskFile{TaskMetadata(eid("T-001"), std::move(title)), ""};
}

// A failed parse is recorded as a test failure along with the text. A fresh minimal record is
// returned so the caller's comparison fails instead of dereferencing an error.
TaskFile read_back(const std::string& text) {
  auto file = parser::parse_str(text, "tasks/T-001.md");
  EXPECT_TRUE(file) << (file ? "" : file.error().message()) << "\n" << text;
  return file ? *file : minimal();
}

// status and priority are written even at their defaults, while unset optional keys are left out.
TEST(TaskWriter, MinimalTaskIsSixLinesAndTheBody) {
  TaskFile file = minimal();
  file.body = "Hello\n";
  EXPECT_EQ(serialize_taskfile(file), R"x(---
id: T-001
title: Buy milk
status: todo
priority: medium
---
Hello
)x");
}

// Every key is set so the expected text fixes the whole order; the reading-back part at the end
// names the few values that change on the way.
TEST(TaskWriter, EveryKeyInItsFixedOrder) {
  TaskFile file = minimal("Fix: login");
  TaskMetadata& m = file.metadata;
  // CR LF inside the description becomes separate literal-block lines and reads back as "a\nb\n".
  m.description = "a\r\nb";
  m.status.slug = "in-progress";
  m.priority = TaskPriority::High;
  m.story_points = 5;
  m.parent_id = eid("EPIC-001");
  m.due = Date(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(9));
  m.start_date = Date(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(1));
  m.estimated_completion = Date(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(8));
  // The fraction is cut, not rounded: 14:05:00.999 is written as 14:05:00Z.
  m.completed_at = ts("2024-03-09T14:05:00.999Z");
  m.order = "a0";
  // "2024" is quoted in the output because unquoted it would read back as a number.
  m.tags = {"ui", "2024"};
  m.assignees = {"alice"};
  m.depends_on = {"T-000"};
  m.checklist = {
      ChecklistItem{uid("0192d2a4-7b1c-7cc3-8f00-123456789abc"), "first", false, std::nullopt},
      ChecklistItem{uid("0192d2a4-7b1c-7cc3-8f00-123456789abd"), "second", true, ts("2024-03-09T14:05:00Z")}};
  m.attachments = {Attachment{uid("0192d2a4-7b1c-7cc3-8f00-123456789abe"), "a b.png",
                              "attachments/T-001/0192d2a4-7b1c-7cc3-8f00-123456789abe__a b.png", 12,
                              "image/png", "alice", ts("2024-03-09T14:05:00Z")},
                   Attachment{uid("0192d2a4-7b1c-7cc3-8f00-123456789abf"), "n", "attachments/T-001/x__n", 0,
                              std::nullopt, "bob", ts("2024-03-09T14:05:00Z")}};
  m.project = "Main";
  m.sprint = "SP-001";
  m.epic = "EPIC-001";
  m.created_at = ts("2024-03-01T00:00:00Z");
  m.updated_at = ts("2024-03-09T14:05:00.500Z");
  // Extra keys follow the fixed keys in name order: alpha, links, nothing, zeta. An empty array is
  // written as [] and null as null. A nested mapping starts a block after "links: ", leaving a
  // trailing space.
  m.extra = {{"zeta", 1.5},
             {"alpha", nlohmann::json::array()},
             {"nothing", nullptr},
             {"links", {{"a", 1}, {"b", {"x", "y"}}}}};
  // The body is written verbatim after the closing fence; its own "---" line is harmless because
  // the reader stops at the first closing fence.
  file.body = "# Body\n\n---\ntext";
  EXPECT_EQ(serialize_taskfile(file), R"x(---
id: T-001
title: "Fix: login"
description: |
  a
  b
status: in-progress
priority: high
story_points: 5
parent_id: EPIC-001
due: 2024-03-09
start_date: 2024-03-01
estimated_completion: 2024-03-08
completed_at: 2024-03-09T14:05:00Z
order: a0
tags:
  - ui
  - "2024"
assignees:
  - alice
depends_on:
  - T-000
checklist:
  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abc
    text: first
    done: false
  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abd
    text: second
    done: true
    completed_at: 2024-03-09T14:05:00Z
attachments:
  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abe
    filename: a b.png
    rel_path: attachments/T-001/0192d2a4-7b1c-7cc3-8f00-123456789abe__a b.png
    size_bytes: 12
    content_type: image/png
    added_by: alice
    added_at: 2024-03-09T14:05:00Z
  - id: 0192d2a4-7b1c-7cc3-8f00-123456789abf
    filename: n
    rel_path: attachments/T-001/x__n
    size_bytes: 0
    added_by: bob
    added_at: 2024-03-09T14:05:00Z
project: Main
sprint: SP-001
epic: EPIC-001
created_at: 2024-03-01T00:00:00Z
updated_at: 2024-03-09T14:05:00Z
alpha: []
links: 
  a: 1
  b: 
    - x
    - y
nothing: null
zeta: 1.5
---
# Body

---
text)x");

  // Reading it back gives the record, up to the documented normalisations.
  TaskFile back = read_back(serialize_taskfile(file));
  // These three fields are the ones normalized on the way; after copying the originals over, the
  // whole record must match.
  EXPECT_EQ(back.metadata.description, "a\nb\n");
  EXPECT_EQ(back.metadata.completed_at, ts("2024-03-09T14:05:00Z"));
  EXPECT_EQ(back.metadata.updated_at, ts("2024-03-09T14:05:00Z"));
  back.metadata.description = m.description;
  back.metadata.completed_at = m.completed_at;
  back.metadata.updated_at = m.updated_at;
  EXPECT_EQ(back, file);
}

TEST(YamlScalar, QuotingTable) {
  const std::pair<std::string, std::string> cases[] = {
      // Plain texts stand unquoted.
      {"Buy milk", "Buy milk"},
      {"it's", "it's"},
      {"a-b", "a-b"},
      {"C3PO", "C3PO"},
      {"x.y", "x.y"},
      {"1.2.3", "1.2.3"},
      {"Review - draft", "Review - draft"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\xC3\xB6\xC3\x9F"
       "e"},
      {"back\\slash", "back\\slash"},
      {"in-progress", "in-progress"},
      // Texts that would read back differently are quoted.
      {"", R"x("")x"},
      {"-x", R"x("-x")x"},
      {"#1", R"x("#1")x"},
      {"a: b", R"x("a: b")x"},
      {"Fix: login", R"x("Fix: login")x"},
      {"a#b", R"x("a#b")x"},
      {"true", R"x("true")x"},
      {"False", R"x("False")x"},
      {"yes", R"x("yes")x"},
      {"off", R"x("off")x"},
      {"~", R"x("~")x"},
      {"NULL", R"x("NULL")x"},
      {"12", R"x("12")x"},
      {"2024", R"x("2024")x"},
      {"1e5", R"x("1e5")x"},
      {"007", R"x("007")x"},
      {"-1.5", R"x("-1.5")x"},
      {".5", R"x(".5")x"},
      {"nan", R"x("nan")x"},
      {"Infinity", R"x("Infinity")x"},
      {"0x1F", R"x("0x1F")x"},
      {"0o17", R"x("0o17")x"},
      {"0b11", R"x("0b11")x"},
      {"-.inf", R"x("-.inf")x"},
      {".NaN", R"x(".NaN")x"},
      {" lead", R"x(" lead")x"},
      {"trail ", R"x("trail ")x"},
      {"[x", R"x("[x")x"},
      {"{x", R"x("{x")x"},
      {",x", R"x(",x")x"},
      {"say \"hi\"", R"x("say \"hi\"")x"},
      {"a\\b: c", R"x("a\\b: c")x"},
      {"a\tb", R"x("a\tb")x"},
      {"a\rb", R"x("a\rb")x"},
      {"a\nb", R"x("a\nb")x"},
      {"a\x07"
       "b",
       R"x("a\x07b")x"},
      {"\x1b[0m", R"x("\x1b[0m")x"},
      {"a\x7f"
       "b",
       R"x("a\x7fb")x"},
      {"a\xC2\x85"
       "b",
       R"x("a\x85b")x"},
      {"a\xC2\x9F"
       "b",
       R"x("a\x9fb")x"},
      {"a\xE2\x80\xA8"
       "b",
       R"x("a\u2028b")x"},
      {"a\xE2\x80\xA9"
       "b",
       R"x("a\u2029b")x"},
      {"\xEF\xBB\xBF"
       "a",
       R"x("\ufeffa")x"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(yaml_scalar(text), written) << text;
}

// Scalars come back inline; empty containers come back as [] or {}. A non-empty container starts
// with a newline and puts each entry on its own line, two spaces deeper than indent, which is why
// the caller writes "key: " with a trailing space. 1e3 is written as 1000.0 so it reads back as a
// float, not an integer. Keys appear sorted: b was given first but a is written first.
TEST(RenderJsonAsYaml, LayoutOfValues) {
  EXPECT_EQ(render_json_as_yaml(nullptr, 0), "null");
  EXPECT_EQ(render_json_as_yaml(true, 0), "true");
  EXPECT_EQ(render_json_as_yaml(-7, 0), "-7");
  EXPECT_EQ(render_json_as_yaml(1.5, 0), "1.5");
  EXPECT_EQ(render_json_as_yaml(1e3, 0), "1000.0");
  EXPECT_EQ(render_json_as_yaml("true", 0), R"x("true")x");
  EXPECT_EQ(render_json_as_yaml(nlohmann::json::array(), 0), "[]");
  EXPECT_EQ(render_json_as_yaml(nlohmann::json::object(), 0), "{}");
  const nlohmann::json links = {{"b", {"x", "y"}}, {"a", 1}};
  EXPECT_EQ("links: " + render_json_as_yaml(links, 0) + "\n", R"x(links: 
  a: 1
  b: 
    - x
    - y
)x");
  // With indent 2, top items sit at four spaces. An item that is itself a container writes "- "
  // and a newline, and its entries sit two spaces deeper.
  const nlohmann::json nested = nlohmann::json::parse(R"x([[1, []], {"k": {"z": null}}])x");
  EXPECT_EQ(render_json_as_yaml(nested, 2),
            "\n    - \n      - 1\n      - []\n    - \n      k: \n        z: null");
}

// An empty description is quoted; a single line stays plain; several lines make a literal block. A
// first content line starting with a space or tab needs the indentation indicator |2. More than
// one trailing line break needs keep chomping |+. A lone CR or a line separator forces the quoted
// form, because a literal block would not keep it.
TEST(TaskWriter, DescriptionForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "description: \"\"\n"},
      {"one line", "description: one line\n"},
      {"a\nb", "description: |\n  a\n  b\n"},
      {"a\n\nb\n", "description: |\n  a\n  \n  b\n"},
      // Forms beyond the plain literal block, so the text reads back.
      {"  indented\nnext\n", "description: |2\n    indented\n  next\n"},
      {"\n\tx\n", "description: |2\n  \n  \tx\n"},
      {"a\n\n", "description: |+\n  a\n  \n"},
      {"a\rb\nc", "description: \"a\\rb\\nc\"\n"},
      {"a\n\xE2\x80\xA8"
       "b",
       "description: \"a\\n\\u2028b\"\n"},
  };
  for (const auto& [text, lines] : cases) {
    TaskFile file = minimal("t");
    file.metadata.description = text;
    const std::string written = serialize_taskfile(file);
    // The search pins the written lines to sit right after the title line and just before status.
    EXPECT_NE(written.find("\n" + lines + "status:"), std::string::npos) << written;
  }
}

// An empty tags list is left out, while empty or null extra values are written.
TEST(TaskWriter, OptionalAndEmptyValues) {
  TaskFile file = minimal("t");
  file.metadata.tags = {};
  file.metadata.extra = {{"list", nlohmann::json::array()}, {"none", nullptr}};
  EXPECT_EQ(serialize_taskfile(file),
            "---\nid: T-001\ntitle: t\nstatus: todo\npriority: medium\nlist: []\nnone: null\n---\n");
}

// Extra keys that match a key the record owns, or the legacy assigned_to, are skipped, so only
// kept remains.
TEST(TaskWriter, ExtraKeysThatTheRecordOwnsAreNotWrittenTwice) {
  TaskFile file = minimal("t");
  file.metadata.extra = {{"title", "shadow"}, {"assigned_to", "x"}, {"kept", 1}};
  const std::string written = serialize_taskfile(file);
  EXPECT_EQ(written, "---\nid: T-001\ntitle: t\nstatus: todo\npriority: medium\nkept: 1\n---\n");
}

// Values that a caller can give: each must read back and write back the same.
const std::vector<std::string>& hostile_texts() {
  // Texts that start with YAML indicators, look like booleans, nulls or numbers, hold control
  // bytes, BOMs, separators or line breaks, or are very long. The function-local static is built
  // once and shared by every caller.
  static const std::vector<std::string> texts = {
      "a: b",
      "#x",
      "-x",
      "- x",
      "true",
      "null",
      "2024",
      "1e3",
      "",
      " lead",
      "trail ",
      "tab\tx",
      "\x01",
      "'q'",
      "\"dq\"",
      "back\\slash",
      "[x]",
      "{x}",
      "*alias",
      "&anchor",
      "!tag",
      "%dir",
      "@at",
      "`tick",
      "|pipe",
      ">gt",
      "?q",
      ",c",
      "~",
      "...",
      "---",
      "a #b",
      "k:v",
      "\xC3\xBC",
      "\xF0\x9F\x98\x80",
      "0o17",
      ".inf",
      "+.5",
      "Null",
      "=",
      "<<",
      "a\xE2\x80\xA8"
      "b",
      "a\x7f"
      "b",
      "a\xC2\x85"
      "b",
      "a\xEF\xBB\xBF"
      "b",
      "\xEF\xBB\xBF"
      "a",
      "\xEF\xBF\xBE",
      "a\rb",
      "multi\nline",
      "a\r\nb",
      std::string(3000, 'k'),
      "\x00z",
  };
  return texts;
}

// Multi-line descriptions with leading spaces or tabs, blank lines, extra trailing breaks, CR LF
// or lone CR, and lines that look like comments, list items, fences, mappings or BOMs.
const std::vector<std::string>& hostile_descriptions() {
  static const std::vector<std::string> texts = {
      "a\nb",
      "a\nb\n",
      "a\n\n",
      "\n",
      "\n\n",
      " x\ny",
      "\n  x\n",
      "\tx\ny",
      "  \n",
      "a\r\nb\r\n",
      "a\rb\nc",
      "a\nb\xE2\x80\xA8"
      "c",
      "a\n\x7f\n",
      "line1\n# not comment\n",
      "- item\n- item2\n",
      "a\n   \nb",
      "x\n---\ny",
      "a\n\n\nb\n\n",
      "\n starts blank\nsecond",
      "key: value\nother: x",
      "\xEF\xBB\xBF"
      "a\nb",
      "a\n\xEF\xBB\xBF"
      "b\n",
  };
  return texts;
}

// Only write, read, write must give the same bytes. The record itself may change, so this fits
// cases the reader normalizes.
void expect_stable(const TaskFile& file) {
  const std::string first = serialize_taskfile(file);
  const TaskFile back = read_back(first);
  EXPECT_EQ(serialize_taskfile(back), first);
}

// Each hostile text goes into every string-valued slot, including an extra key and a nested key
// and list.
TEST(TaskRoundTrip, HostileTextValuesReadBackUnchanged) {
  for (const std::string& text : hostile_texts()) {
    TaskFile file = minimal(text);
    file.metadata.order = text;
    file.metadata.project = text;
    file.metadata.tags = {text};
    file.metadata.status.slug = text.empty() ? "todo" : text;
    file.metadata.checklist = {ChecklistItem{uid("0192d2a4-7b1c-7cc3-8f00-123456789abc"), text, false, {}}};
    file.metadata.extra = {{text, text}, {"nested", {{text, {text}}}}};
    // Multi-line descriptions are normalized on read, so they are covered by the next test
    // instead.
    if (text.find('\n') == std::string::npos) file.metadata.description = text;
    const TaskFile back = read_back(serialize_taskfile(file));
    EXPECT_EQ(back, file) << serialize_taskfile(file);
    expect_stable(file);
  }
}

// The expected description drops each CR that comes before an LF and gains a final LF if it lacks
// one. For example "a\r\nb\r\n" gives "a\nb\n" and "a\nb" gives "a\nb\n". A description written in
// double quotes must come back exactly as given.
TEST(TaskRoundTrip, HostileDescriptionsAreByteStable) {
  for (const std::string& text : hostile_descriptions()) {
    TaskFile file = minimal("t");
    file.metadata.description = text;
    file.body = "body";
    expect_stable(file);
    // A description written as a literal block reads back with its CRs
    // before LFs gone and exactly its trailing line breaks kept.
    const TaskFile back = read_back(serialize_taskfile(file));
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) expected += text[i];
    }
    // The quoted form is told apart by looking for a double quote right after the key.
    const bool quoted = serialize_taskfile(file).find("description: \"") != std::string::npos;
    if (quoted)
      expected = text;
    else if (!expected.ends_with('\n'))
      expected += '\n';
    EXPECT_EQ(back.metadata.description, expected) << serialize_taskfile(file);
  }
}

// Ids and statuses that look like numbers, booleans, null, NaN or inf, or are a bare dash, must be
// quoted by the writer in id, parent_id and status alike.
TEST(TaskRoundTrip, HostileIdentifiersAndStatusesReadBack) {
  for (const char* text :
       {"2024", "1e3", "0x1F", "true", "null", "-x", "_", "True", "NaN", "inf", "007", "0o7", "-"}) {
    TaskFile file{TaskMetadata(eid(text), "t"), ""};
    file.metadata.parent_id = eid(text);
    file.metadata.status.slug = text;
    EXPECT_EQ(read_back(serialize_taskfile(file)), file) << serialize_taskfile(file);
    expect_stable(file);
  }
}

// Extra values at numeric edges must keep their value and type: the u64 maximum, the i64 minimum,
// 1000.0 as a float, 1e300, 5e-324, -0.0, the string "true", an empty key and nested empty
// containers.
TEST(TaskRoundTrip, ExtraValuesKeepTheirValues) {
  TaskFile file = minimal("t");
  file.metadata.extra = nlohmann::json::parse(R"x({
    "arr": [[1, 2], [], {}], "obj": {"a b": {"c": null}, "": "empty key", "1": "one"},
    "num": 1000.0, "neg": -5, "big": 18446744073709551615, "small": -9223372036854775808,
    "str": "true", "float": 1e300, "tiny": 5e-324, "negzero": -0.0, "unicode": "\u2028"
  })x")
                            .get<Extra>();
  EXPECT_EQ(read_back(serialize_taskfile(file)), file) << serialize_taskfile(file);
  expect_stable(file);
}

// In JSON, completed_at keeps milliseconds (.250Z), unlike the YAML form, and the attachment
// leaves out an absent content_type. Status is a bare string and priority is lowercase.
// priority_from_json is case-sensitive and lists the accepted values in its error.
TEST(TaskJsonForms, ItemsStatusAndPriority) {
  const ChecklistItem item{uid("0192d2a4-7b1c-7cc3-8f00-123456789abc"), "a", true,
                           ts("2024-01-05T10:00:00.25Z")};
  EXPECT_EQ(
      nlohmann::json(item).dump(),
      R"x({"completed_at":"2024-01-05T10:00:00.250Z","done":true,"id":"0192d2a4-7b1c-7cc3-8f00-123456789abc","text":"a"})x");
  EXPECT_EQ(checklist_item_from_json(nlohmann::json(item)), item);
  const Attachment a{uid("0192d2a4-7b1c-7cc3-8f00-123456789abe"),
                     "f",
                     "r",
                     3,
                     std::nullopt,
                     "me",
                     ts("2024-01-05T10:00:00Z")};
  EXPECT_EQ(
      nlohmann::json(a).dump(),
      R"x({"added_at":"2024-01-05T10:00:00Z","added_by":"me","filename":"f","id":"0192d2a4-7b1c-7cc3-8f00-123456789abe","rel_path":"r","size_bytes":3})x");
  EXPECT_EQ(attachment_from_json(nlohmann::json(a)), a);
  EXPECT_EQ(nlohmann::json(TaskStatus{"in-progress"}), "in-progress");
  EXPECT_EQ(nlohmann::json(TaskPriority::Critical), "critical");
  EXPECT_EQ(priority_from_json("high"), TaskPriority::High);
  EXPECT_EQ(priority_from_json("Medium").error(),
            "unknown variant `Medium`, expected one of `low`, `medium`, `high`, `critical`");
}

TEST(TaskRoundTrip, EmptyStatusIsWrittenAsTodo) {
  TaskFile file = minimal("t");
  file.metadata.status.slug = "";
  EXPECT_NE(serialize_taskfile(file).find("\nstatus: todo\n"), std::string::npos);
  expect_stable(file);
}

}  // namespace
}  // namespace vostrel::parser::task
