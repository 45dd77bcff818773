/*
 * Tests the typed layer that binds C++ structs to JSON records. Each test type declares its fields
 * once, in a bound_record overload, and tests reach that declaration through record_of<T>(). One
 * declaration drives decode_input, encode, key_of, schema_document and the position-aware
 * decode_node and decode_text. Each overload builds its BoundRecord in a function-local static, so
 * the field list is built on first use and shared by every later call. decode_input reports
 * failures as error objects whose message gains a "serialization error: " prefix; decode_node and
 * decode_text return plain strings that end with a line and column.
 */
#include "json/bound_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/schema.h"

namespace vostrel::json::bound_test {

using nlohmann::json;

// Nested record used in Input's items list; only done has a Default, so id and text are the two
// required fields the schema test expects.
struct Checklist {
  uuid::Uuid id;
  std::string text;
  bool done = false;
};

// The static is built on the first call and then returned by reference, so every
// record_of<Checklist>() use shares one field list.
const BoundRecord<Checklist>& bound_record(std::type_identity<Checklist>) {
  static const auto r = BoundRecord<Checklist>("Checklist")
                            .field("id", &Checklist::id, Kind::uuid())
                            .field("text", &Checklist::text, Kind::string())
                            .field("done", &Checklist::done, Kind::boolean(), Default(false));
  return r;
}

// One member of each field kind exercised here: plain string, optional unsigned, optional date,
// string list, list of nested records and free JSON.
struct Input {
  std::string title;
  std::optional<std::uint32_t> points;
  std::optional<timestamp::Date> due;
  std::vector<std::string> tags;
  std::vector<Checklist> items;
  json extra;
};

const BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  // Six fields, so the positional form expects six elements; title is the only field that is
  // neither optional nor given a Default, and "What to call it" is its description.
  static const auto r = BoundRecord<Input>("Input", "An input with one of each kind.")
                            .field("title", &Input::title, Kind::string(), "What to call it")
                            .field("points", &Input::points, Kind::optional(Kind::u32()))
                            .field("due", &Input::due, Kind::optional(Kind::date()), Default(nullptr))
                            .field("tags", &Input::tags, Kind::list(Kind::string()), Default(json::array()))
                            .field("items", &Input::items, Kind::list(Kind::ref(record_of<Checklist>())),
                                   Default(json::array()))
                            .field("extra", &Input::extra, Kind::any(), Default(nullptr));
  return r;
}

// The same record with one field more, declared the one way a field is added.
struct Grown {
  std::string title;
  bool urgent = false;
};

// The description "Flag it" follows the Default, and both reach the schema property checked in
// AddedFieldReachesStructAndSchema.
const BoundRecord<Grown>& bound_record(std::type_identity<Grown>) {
  static const auto r = BoundRecord<Grown>("Grown")
                            .field("title", &Grown::title, Kind::string())
                            .field("urgent", &Grown::urgent, Kind::boolean(), Default(false), "Flag it");
  return r;
}

// Two members of one type, and one that no field fills.
struct Renamed {
  // The keys differ from the member names, and from and to share one type, so key_of must tell
  // members apart by member pointer, not by name or type.
  std::string from;
  std::string to;
  // No field fills note, so key_of(&Renamed::note) ends the process.
  std::string note;
};

const BoundRecord<Renamed>& bound_record(std::type_identity<Renamed>) {
  static const auto r = BoundRecord<Renamed>("Renamed")
                            .field("old_name", &Renamed::from, Kind::string())
                            .field("new_name", &Renamed::to, Kind::string());
  return r;
}

// key_of returns the declared key for a member, whether the key matches the member name or not.
TEST(BoundRecordKeyTest, EachMemberGivesTheKeyOfItsField) {
  EXPECT_EQ(record_of<Renamed>().key_of(&Renamed::from), "old_name");
  EXPECT_EQ(record_of<Renamed>().key_of(&Renamed::to), "new_name");
  EXPECT_EQ(record_of<Input>().key_of(&Input::due), "due");
  EXPECT_EQ(record_of<Input>().key_of(&Input::items), "items");
  EXPECT_EQ(record_of<Checklist>().key_of(&Checklist::done), "done");
}

// An unbound member is treated as a programming error that aborts with this message, not as an
// error value, so it needs a death test.
TEST(BoundRecordKeyDeathTest, AMemberNoFieldFillsIsAProgrammingError) {
  EXPECT_DEATH((void)record_of<Renamed>().key_of(&Renamed::note),
               "record Renamed: no field fills this member");
}

// The braced, upper-case UUID comes back lower-case without braces; the unknown "ignored" key is
// skipped rather than refused; the item's missing done takes its Default(false).
TEST(BoundRecordDecodeTest, ObjectFillsEveryMember) {
  auto in = decode_input<Input>(json::parse(R"({
    "title": "Ship", "points": 5, "due": "2026-01-31", "tags": ["a", "b"],
    "items": [{"id": "{0190A4B2-0000-7000-8000-00000000000A}", "text": "x"}],
    "extra": {"k": [1]}, "ignored": true})"));
  ASSERT_TRUE(in) << in.error().message();
  EXPECT_EQ(in->title, "Ship");
  EXPECT_EQ(in->points, 5u);
  ASSERT_TRUE(in->due);
  EXPECT_EQ(timestamp::format_date(*in->due), "2026-01-31");
  EXPECT_EQ(in->tags, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(in->items.size(), 1u);
  EXPECT_EQ(uuid::to_string(in->items[0].id), "0190a4b2-0000-7000-8000-00000000000a");
  EXPECT_EQ(in->items[0].text, "x");
  EXPECT_FALSE(in->items[0].done);
  EXPECT_EQ(in->extra, json::parse(R"({"k": [1]})"));
}

// The two-element array fills title and points by position; points given as null leaves the
// optional empty, and the four later fields come from their Defaults.
TEST(BoundRecordDecodeTest, PositionalFormAndDefaults) {
  auto in = decode_input<Input>(json::parse(R"(["Ship", null])"));
  ASSERT_TRUE(in) << in.error().message();
  EXPECT_EQ(in->title, "Ship");
  EXPECT_FALSE(in->points);
  EXPECT_FALSE(in->due);
  EXPECT_TRUE(in->tags.empty());
  EXPECT_TRUE(in->extra.is_null());
}

struct FailureCase {
  const char* input;
  const char* message;
};

// The record messages gain the "serialization error: " prefix; the "6 elements" text comes from
// Input's six fields, and the nested item's missing id reads like a top-level missing field, with
// no path.
TEST(BoundRecordDecodeTest, FailuresAreTheRecordMessagesAsSerdeErrors) {
  const std::vector<FailureCase> cases = {
      {R"({})", "serialization error: missing field `title`"},
      {R"({"points": 1})", "serialization error: missing field `title`"},
      {R"(null)", "serialization error: invalid type: null, expected struct Input"},
      {R"([])", "serialization error: invalid length 0, expected struct Input with 6 elements"},
      {R"({"title": "x", "points": -1})", "serialization error: invalid value: integer `-1`, expected u32"},
      {R"({"title": "x", "items": [{"text": "y"}]})", "serialization error: missing field `id`"},
  };
  // ASSERT_FALSE stops at the first input that unexpectedly decodes, since reading error() on a
  // success would be meaningless.
  for (const auto& c : cases) {
    auto in = decode_input<Input>(json::parse(c.input));
    ASSERT_FALSE(in) << c.input;
    EXPECT_EQ(in.error().message(), c.message) << c.input;
  }
}

// Keys come out sorted (due, extra, items, points, tags, title), as nlohmann::json's default
// object orders them, not in declaration order; the unset optional and free JSON encode as null
// and the empty tags as [].
TEST(BoundRecordEncodeTest, WritesEveryMemberInKeyOrder) {
  Input in;
  in.title = "Ship";
  in.points = 3;
  in.items.push_back(Checklist{*uuid::parse("0190a4b2-0000-7000-8000-00000000000a"), "x", true});
  EXPECT_EQ(
      encode(in).dump(),
      R"({"due":null,"extra":null,"items":[{"done":true,"id":"0190a4b2-0000-7000-8000-00000000000a","text":"x"}],)"
      R"("points":3,"tags":[],"title":"Ship"})");
}

// What encode writes, decode_input reads back to the same member values.
TEST(BoundRecordEncodeTest, EncodedValueDecodesToTheSameMembers) {
  Grown g{"Ship", true};
  auto back = decode_input<Grown>(encode(g));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "Ship");
  EXPECT_TRUE(back->urgent);
}

// A field is declared once: the declaration that fills the member also puts
// it in the schema document, and a missing required field is reported.
TEST(BoundRecordSchemaTest, AddedFieldReachesStructAndSchema) {
  auto grown = decode_input<Grown>(json::parse(R"({"title": "t", "urgent": true})"));
  ASSERT_TRUE(grown);
  EXPECT_TRUE(grown->urgent);
  const json schema = schema_document(record_of<Grown>());
  EXPECT_EQ(schema["properties"]["urgent"],
            json::parse(R"({"type": "boolean", "default": false, "description": "Flag it"})"));
  // urgent has a Default, so title alone is required.
  EXPECT_EQ(schema["required"], json::parse(R"(["title"])"));
  auto missing = decode_input<Grown>(json::parse(R"({"urgent": true})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "serialization error: missing field `title`");
}

// Checklist appears once under $defs and the items list refers to it by $ref; its required list
// leaves out done because done has a Default.
TEST(BoundRecordSchemaTest, NestedRecordIsADefinition) {
  const json schema = schema_document(record_of<Input>());
  EXPECT_EQ(schema["title"], "Input");
  EXPECT_EQ(schema["description"], "An input with one of each kind.");
  EXPECT_EQ(schema["properties"]["items"]["items"], json::parse(R"({"$ref": "#/$defs/Checklist"})"));
  EXPECT_EQ(schema["$defs"]["Checklist"]["required"], json::parse(R"(["id", "text"])"));
}

struct TaskCreateInput {
  std::string title;
};

// A one-field record, used only to check that the error text names the struct given to the
// constructor.
const BoundRecord<TaskCreateInput>& bound_record(std::type_identity<TaskCreateInput>) {
  static const auto r =
      BoundRecord<TaskCreateInput>("TaskCreateInput").field("title", &TaskCreateInput::title, Kind::string());
  return r;
}

// A null JSON value is refused at the record level before any field is read.
TEST(BoundRecordDecodeTest, DecodeInputIsASerdeError) {
  auto in = decode_input<TaskCreateInput>(nullptr);
  ASSERT_FALSE(in.has_value());
  EXPECT_EQ(in.error().message(), "serialization error: invalid type: null, expected struct TaskCreateInput");
}

// decode_node decodes one node of an already parsed Document, so its errors carry the position in
// the whole text: column 45 is where the integer 1 of the second element ends.
TEST(BoundRecordDecodeTest, ANodeOfAParsedDocumentDecodesWithPositions) {
  auto doc = Document::parse(R"([{"title": "a", "urgent": true}, {"urgent": 1}])");
  ASSERT_TRUE(doc) << doc.error();
  auto first = record_of<Grown>().decode_node(*doc, doc->root().items.at(0));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->title, "a");
  EXPECT_TRUE(first->urgent);
  auto second = record_of<Grown>().decode_node(*doc, doc->root().items.at(1));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "invalid type: integer `1`, expected a boolean at line 1 column 45");
}

// decode_text refuses a repeated key; column 22 is where the second "title" key ends.
TEST(BoundRecordDecodeTest, FromTextCarriesPositions) {
  auto in = record_of<Grown>().decode_text("{\"title\": \"a\", \"title\": \"b\"}");
  ASSERT_FALSE(in);
  EXPECT_EQ(in.error(), "duplicate field `title` at line 1 column 22");
}

}  // namespace vostrel::json::bound_test
