/*
 * Checks how a project record is read from and written back to its JSON text, as a plain in-memory
 * JSON value, and as a JSON Schema document. The helpers build a known record, write it with
 * serialize_project_file, and read text back with parse_project_file, so most tests compare exact
 * output text or check that a read-then-write round trip gives a stable result. Reading accepts
 * both object and positional array forms and drops unknown keys. Writing leaves out members that
 * hold their empty or default values. Read failures are checked as message prefixes that give a
 * line and column.
 */
#include "project/schema.h"

#include <gtest/gtest.h>

#include "json/schema.h"

namespace vostrel::project::schema {
namespace {

// Dereferences the parse result without checking it, so it must only be given literals that are
// valid RFC 3339.
timestamp::Timestamp ts(std::string_view text) { return *timestamp::parse_rfc3339(text); }

constexpr std::string_view kId = "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b";
const std::string kHead =
    R"({"id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b", "name": "Demo", "created_at": "2024-03-09T14:05:00Z")";

// The base record for most tests. Only the required members are set, so every other member keeps
// its default-constructed value, and that default writes schema_version 2.
ProjectFile fresh() {
  ProjectFile r;
  r.id = *uuid::parse(kId);
  r.name = "Demo";
  r.created_at = ts("2024-03-09T14:05:00Z");
  return r;
}

std::string text_of(const ProjectFile& r) {
  auto text = serialize_project_file(r);
  // A failed write is reported, but the test goes on with empty text, so the comparison that
  // follows fails too, rather than the test stopping.
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

ProjectFile parsed(std::string_view text) {
  auto r = parse_project_file(text);
  // On a read failure the test goes on with a default-constructed record, so equality checks that
  // follow also fail visibly.
  EXPECT_TRUE(r) << r.error();
  return r.value_or(ProjectFile{});
}

// Reading then writing: the text after one round trip.
std::string rewritten(std::string_view text) { return text_of(parsed(text)); }

// Fixes the exact written layout: two-space indent, members in declared order, empty settings,
// field and status lists written as {} and [], and image and all-zero counters left out.
TEST(ProjectFileText, AFreshRecordIsWrittenExactly) {
  EXPECT_EQ(text_of(fresh()), R"x({
  "id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b",
  "name": "Demo",
  "created_at": "2024-03-09T14:05:00Z",
  "settings": {},
  "custom_fields": [],
  "statuses": [],
  "schema_version": 2
})x");
}

TEST(ProjectFileText, EveryMemberInDeclaredOrderWithNestedRecords) {
  ProjectFile r = fresh();
  // The quotes and non-ASCII letters check that escaping in the output text touches only what JSON
  // requires; the expected text keeps the letters as they are.
  r.name = "Žluťoučký \"kůň\"";
  // Keys are given out of order; the expected text shows them sorted ("a" before "b", and "y"
  // before "z") at every depth.
  r.settings = nlohmann::json::parse(R"({"b": [1, 2.5], "a": {"z": true, "y": null}})");
  r.custom_fields = {CustomField{"effort", "Effort", CustomFieldKind::Select, {"S", "M"}, true},
                     CustomField{"note", "Note", CustomFieldKind::Text, {}, false}};
  // The first status has only an id, so its label, color and icon are written as absent rather
  // than null.
  r.statuses = {StatusDef{"todo", {}, {}, {}}, StatusDef{"review", "In review", "#8b5cf6", "rate_review"}};
  r.image = "assets/project-image.png";
  // One nonzero counter is enough for the whole counters object to be written, zeros included.
  r.counters.epic = 1;
  EXPECT_EQ(text_of(r), R"x({
  "id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b",
  "name": "Žluťoučký \"kůň\"",
  "created_at": "2024-03-09T14:05:00Z",
  "settings": {
    "a": {
      "y": null,
      "z": true
    },
    "b": [
      1,
      2.5
    ]
  },
  "custom_fields": [
    {
      "id": "effort",
      "label": "Effort",
      "kind": "select",
      "options": [
        "S",
        "M"
      ],
      "required": true
    },
    {
      "id": "note",
      "label": "Note",
      "kind": "text",
      "options": [],
      "required": false
    }
  ],
  "statuses": [
    {
      "id": "todo"
    },
    {
      "id": "review",
      "label": "In review",
      "color": "#8b5cf6",
      "icon": "rate_review"
    }
  ],
  "image": "assets/project-image.png",
  "counters": {
    "task": 0,
    "epic": 1,
    "sprint": 0,
    "milestone": 0
  },
  "schema_version": 2
})x");
  // Reading the written text must give back a record equal to the one written, so the test covers
  // both directions.
  EXPECT_EQ(parsed(text_of(r)), r);
}

// The fraction is written in groups of three digits, using the fewest groups that keep the value
// exact. For example, .12 becomes .120, 5 microseconds needs six digits, and 7 nanoseconds needs
// nine. An offset such as +02:00 is turned into UTC, so 16:05:00.5+02:00 is written as
// 14:05:00.500Z.
TEST(ProjectFileText, CreatedAtHasTheFewestExactFractionDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-09T14:05:00Z", "\"2024-03-09T14:05:00Z\""},
      {"2024-03-09T14:05:00.120Z", "\"2024-03-09T14:05:00.120Z\""},
      {"2024-03-09T14:05:00.000005Z", "\"2024-03-09T14:05:00.000005Z\""},
      {"2024-03-09T14:05:00.000000007Z", "\"2024-03-09T14:05:00.000000007Z\""},
      {"2024-03-09T16:05:00.5+02:00", "\"2024-03-09T14:05:00.500Z\""},
  };
  for (const auto& [in, out] : cases) {
    ProjectFile r = fresh();
    r.created_at = ts(in);
    // The match includes the trailing comma and line feed, so it also pins created_at as a member
    // followed by another member.
    EXPECT_NE(text_of(r).find(std::string("\"created_at\": ") + out + ",\n"), std::string::npos) << in;
  }
}

TEST(ProjectFileRead, AMinimalRecordTakesTheDefaultsAndIsWrittenBackWithoutCountersOrImage) {
  const ProjectFile r = parsed(kHead + "}");
  // A file with no schema_version reads as 1, not as the default 2 of a fresh record, and it is
  // written back as 1.
  EXPECT_EQ(r.schema_version, 1u);
  EXPECT_EQ(r.counters, Counters{});
  EXPECT_EQ(r.settings, nlohmann::json::object());
  EXPECT_FALSE(r.image);
  EXPECT_EQ(text_of(r), R"x({
  "id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b",
  "name": "Demo",
  "created_at": "2024-03-09T14:05:00Z",
  "settings": {},
  "custom_fields": [],
  "statuses": [],
  "schema_version": 1
})x");
}

// Notepad saves project.json with a byte-order mark; the record reads as
// without it and is written back as plain JSON.
TEST(ProjectFileRead, AByteOrderMarkIsSkippedAndNotWrittenBack) {
  // The record must read the same as the unmarked text, and written text must start directly with
  // "{", without the mark.
  const ProjectFile marked = parsed("\xEF\xBB\xBF" + kHead + R"(, "counters": {"task": 3}})");
  EXPECT_EQ(marked, parsed(kHead + R"(, "counters": {"task": 3}})"));
  EXPECT_TRUE(text_of(marked).starts_with("{\n  \"id\""));
}

// Each case appends members to kHead, reads, rewrites, and then looks for substrings that must or
// must not appear in the new text.
TEST(ProjectFileRead, OmissionRulesOnTheWayBack) {
  struct Case {
    std::string members;
    std::string present;  // must appear in the rewritten text ("" for none)
    std::string absent;   // must not appear
  };
  // In order, the cases show the following. All-zero counters are dropped, and so is an empty
  // counters array. One nonzero counter writes all four. A null image is dropped, but an empty
  // string is kept. A null status label is left out. Kind "string" is read as text. Settings keys
  // come out sorted. A schema_version of 7 is kept. An unknown top-level key is dropped.
  const Case cases[] = {
      {R"(, "counters": {"task": 0, "epic": 0})", "", "counters"},
      {R"(, "counters": {"milestone": 1})",
       "  \"counters\": {\n    \"task\": 0,\n    \"epic\": 0,\n    \"sprint\": 0,\n    \"milestone\": 1\n  "
       "},",
       ""},
      {R"(, "counters": [])", "", "counters"},
      {R"(, "image": null)", "", "image"},
      {R"(, "image": "")", "  \"image\": \"\",\n", ""},
      {R"(, "statuses": [{"id": "todo", "label": null, "icon": "x"}])",
       "    {\n      \"id\": \"todo\",\n      \"icon\": \"x\"\n    }", "label"},
      {R"(, "custom_fields": [{"id": "f", "label": "F", "kind": "string"}])", "\"kind\": \"text\"", "string"},
      {R"(, "settings": {"b": 1, "a": "x"})", "  \"settings\": {\n    \"a\": \"x\",\n    \"b\": 1\n  },", ""},
      {R"(, "schema_version": 7)", "  \"schema_version\": 7\n}", ""},
      {R"(, "extra": 1, "statuses": [{"id": "a", "more": 2}], "counters": {"task": 3, "other": 4},)"
       R"( "custom_fields": [{"id": "f", "label": "F", "kind": "date", "hint": "h"}])",
       "\"task\": 3", "extra"},
  };
  for (const Case& c : cases) {
    const std::string text = rewritten(kHead + c.members + "}");
    if (!c.present.empty()) {
      EXPECT_NE(text.find(c.present), std::string::npos) << c.members << "\n" << text;
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.members << "\n" << text;
    }
  }
  // Unknown keys nested inside statuses, counters and custom fields are also dropped on read, so
  // none of them reaches the rewritten text.
  const std::string unknown_keys =
      rewritten(kHead + R"(, "statuses": [{"id": "a", "more": 2}], "counters": {"task": 3, "other": 4},)"
                        R"( "custom_fields": [{"id": "f", "label": "F", "kind": "date", "hint": "h"}]})");
  for (const char* gone : {"more", "other", "hint"})
    EXPECT_EQ(unknown_keys.find(gone), std::string::npos) << gone;
}

// The positional array form fills members in declared order, and trailing members left out take
// their defaults.
TEST(ProjectFileRead, PositionalFormsTakeTheirDefaults) {
  const ProjectFile r = parsed(R"(["018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b", "Demo", "2024-03-09T14:05:00Z"])");
  EXPECT_EQ(r.name, "Demo");
  EXPECT_EQ(r.schema_version, 1u);
  EXPECT_TRUE(r.statuses.empty());

  // Nested records also accept the array form: ["done", "Done", null] gives a null color and a
  // default icon. Counters [1, 2] sets task and epic and leaves sprint and milestone at 0.
  const ProjectFile nested =
      parsed(kHead + R"(, "statuses": [["todo"], ["done", "Done", null]],)"
                     R"( "custom_fields": [["f", "F", "number"]], "counters": [1, 2]})");
  EXPECT_EQ(nested.statuses, (std::vector<StatusDef>{{"todo", {}, {}, {}}, {"done", "Done", {}, {}}}));
  EXPECT_EQ(nested.custom_fields, (std::vector<CustomField>{{"f", "F", CustomFieldKind::Number, {}, false}}));
  EXPECT_EQ(nested.counters, (Counters{1, 2, 0, 0}));
}

// Each column points at the last character of the offending token, or at the closing brace when a
// field is missing. For example, 99 characters of kHead, then `, "schema_version": ` up to column
// 119, puts the "1" of -1 at column 121. The same column with a byte-order mark shows the mark is
// not counted. 4294967296 is one past the largest u32, and 1e2 is reported as the float 100.0.
TEST(ProjectFileRead, FailuresCarryTheReadersMessageAndPosition) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b", "name": "a", "name": "b"})",
       "duplicate field `name` at line 1 column 66"},
      {R"({"id": "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b"})", "missing field `name` at line 1 column 46"},
      {R"({})", "missing field `id` at line 1 column 2"},
      {"\xEF\xBB\xBF" + kHead + R"(, "schema_version": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 121"},
      {kHead + R"(, "schema_version": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 121"},
      {kHead + R"(, "schema_version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 129"},
      {kHead + R"(, "counters": {"task": 1.0}})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 125"},
      {kHead + R"(, "counters": {"task": 1e2}})",
       "invalid type: floating point `100.0`, expected u64 at line 1 column 125"},
      {kHead + R"(, "settings": null})", "invalid type: null, expected a map at line 1 column 117"},
      {kHead + R"(, "custom_fields": [{"id": "f", "label": "F", "kind": "Text"}]})",
       "unknown custom field kind: Text at line 1 column 159"},
      {kHead + R"(, "custom_fields": [{"id": "f", "kind": "text"}]})",
       "missing field `label` at line 1 column 146"},
      {R"(["018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b"])",
       "invalid length 1, expected struct ProjectFile with 9 elements at line 1 column 40"},
      {R"("text")", "invalid type: string \"text\", expected struct ProjectFile at line 1 column 6"},
      {kHead, "EOF while parsing an object at line 1 column 99"},
      {R"({"id": "nope", "name": "x", "created_at": "2024-03-09T14:05:00Z"})", "UUID parsing failed: "},
  };
  for (const auto& [text, message] : cases) {
    auto r = parse_project_file(text);
    ASSERT_FALSE(r) << text;
    // Only a prefix is compared, so messages such as the UUID failure can carry further text after
    // the expected start.
    EXPECT_EQ(r.error().substr(0, message.size()), message) << text;
  }
}

// A list of S decoded as a record field holding one is (an operation input,
// an undo record).
template <class S>
std::expected<std::vector<S>, std::string> list_from_json(const nlohmann::json& value) {
  // Goes through the generic decoder with a list of references to the record type, the same way a
  // record member holding such a list is decoded, and then converts the decoded value to typed
  // records.
  auto decoded = json::decode_value(json::Kind::list(json::Kind::ref(json::record_of<S>())), value);
  if (!decoded) return std::unexpected(decoded.error());
  return json::Value<std::vector<S>>::from(*decoded);
}

// Decoding from a JSON value rather than from text gives the same messages as a text read, but
// without the "at line … column …" suffix.
TEST(ProjectFileRead, StatusesAndFieldsFromJsonValuesHaveNoPosition) {
  // A list may mix the object and positional forms from one element to the next.
  auto statuses = list_from_json<StatusDef>(nlohmann::json::parse(R"([{"id": "todo"}, ["done", "Done"]])"));
  ASSERT_TRUE(statuses) << statuses.error();
  EXPECT_EQ(statuses->size(), 2u);
  EXPECT_EQ((*statuses)[1].label, "Done");

  auto field = json::record_of<CustomField>().decode(
      nlohmann::json::parse(R"({"id": "f", "label": "F", "kind": "string"})"));
  ASSERT_TRUE(field) << field.error();
  EXPECT_EQ(field->kind, CustomFieldKind::Text);

  auto bad =
      list_from_json<CustomField>(nlohmann::json::parse(R"([{"id": "f", "label": "F", "kind": "Text"}])"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown custom field kind: Text");
  auto missing = json::record_of<StatusDef>().decode(nlohmann::json::parse(R"({"label": "x"})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `id`");

  // deserialize_field_kind takes a JSON value, so a non-string input fails with a type error
  // rather than an unknown-kind error.
  EXPECT_EQ(deserialize_field_kind("checkbox"), CustomFieldKind::Checkbox);
  EXPECT_EQ(deserialize_field_kind(3).error(), "invalid type: integer `3`, expected a string");
}

// The in-memory value leaves out the same members as the text form, but its dump has keys in
// alphabetical order, because the library's default object type is a sorted map.
TEST(ProjectFileJson, TheInMemoryValueFollowsTheSameOmissionRulesInKeyOrder) {
  ProjectFile r = fresh();
  r.statuses = {StatusDef{"todo", "To do", {}, {}}};
  EXPECT_EQ(
      project_file_to_json(r).dump(),
      R"x({"created_at":"2024-03-09T14:05:00Z","custom_fields":[],"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","name":"Demo","schema_version":2,"settings":{},"statuses":[{"id":"todo","label":"To do"}]})x");
  // A nonzero counter brings all four counters into the value, and an empty image string is kept
  // rather than dropped.
  r.counters.task = 3;
  r.image = "";
  const nlohmann::json value = project_file_to_json(r);
  EXPECT_EQ(value["counters"].dump(), R"({"epic":0,"milestone":0,"sprint":0,"task":3})");
  EXPECT_EQ(value["image"], "");
}

// The generated schema document has to agree with the read rules above: only id, name and
// created_at are required, and defaults match what a read fills in.
TEST(ProjectFileSchema, DocumentsDescribeTheFiveTypes) {
  const nlohmann::json doc = json::schema_document(json::record_of<ProjectFile>());
  EXPECT_EQ(doc["title"], "ProjectFile");
  EXPECT_EQ(doc["required"], nlohmann::json({"id", "name", "created_at"}));
  EXPECT_EQ(doc["description"].get<std::string>().rfind("`project.json` v1 contract.", 0), 0u);
  const nlohmann::json& p = doc["properties"];
  EXPECT_EQ(p["id"]["format"], "uuid");
  EXPECT_EQ(p["created_at"]["format"], "date-time");
  EXPECT_EQ(p["settings"]["default"], nlohmann::json::object());
  EXPECT_EQ(p["settings"]["type"], "object");
  EXPECT_EQ(p["custom_fields"]["items"], nlohmann::json({{"$ref", "#/$defs/CustomField"}}));
  EXPECT_EQ(p["custom_fields"]["default"], nlohmann::json::array());
  EXPECT_EQ(p["statuses"]["items"], nlohmann::json({{"$ref", "#/$defs/StatusDef"}}));
  EXPECT_EQ(p["image"]["type"], nlohmann::json({"string", "null"}));
  EXPECT_EQ(p["image"]["description"],
            "Project-relative path to the project's image/logo (forward-slash form,\ne.g. "
            "\"assets/project-image.png\"). None ⇒ fall back to initials/app default.");
  // Counters is a reference to a shared definition and has no default of its own. The Counters
  // definition requires nothing, which matches a partial counters object reading with zeros.
  EXPECT_EQ(p["counters"]["$ref"], "#/$defs/Counters");
  EXPECT_FALSE(p["counters"].contains("default"));
  EXPECT_EQ(p["schema_version"],
            nlohmann::json(
                {{"type", "integer"},
                 {"format", "uint32"},
                 {"minimum", 0},
                 {"default", 1},
                 {"description",
                  "Schema version of the on-disk file. Missing in older files; load treats it as `1`."}}));

  const nlohmann::json& defs = doc["$defs"];
  EXPECT_EQ(defs["CustomFieldKind"],
            nlohmann::json({{"type", "string"}, {"enum", {"text", "number", "date", "select", "checkbox"}}}));
  EXPECT_EQ(defs["Counters"]["properties"]["milestone"],
            nlohmann::json({{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}, {"default", 0}}));
  EXPECT_FALSE(defs["Counters"].contains("required"));
  EXPECT_EQ(defs["StatusDef"]["required"], nlohmann::json({"id"}));
  EXPECT_EQ(defs["StatusDef"]["properties"]["label"]["type"], nlohmann::json({"string", "null"}));
  // An optional status member may be null but has no default entry, unlike settings or
  // custom_fields, which carry {} and [].
  EXPECT_FALSE(defs["StatusDef"]["properties"]["label"].contains("default"));
  EXPECT_EQ(defs["StatusDef"]["properties"]["id"]["description"],
            "Stable kebab-case slug written to frontmatter. The pinned anchors are\n`todo` (first) and "
            "`done` (last).");
  EXPECT_EQ(defs["CustomField"]["required"], nlohmann::json({"id", "label", "kind"}));
  EXPECT_EQ(defs["CustomField"]["properties"]["kind"], nlohmann::json({{"$ref", "#/$defs/CustomFieldKind"}}));
  EXPECT_EQ(defs["CustomField"]["properties"]["required"]["default"], false);
}

}  // namespace
}  // namespace vostrel::project::schema
