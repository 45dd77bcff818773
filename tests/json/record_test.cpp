/*
 * Tests the untyped Record. A Record decodes JSON or text against named fields with Kinds and
 * Defaults, and returns either an nlohmann::json object of decoded values or an error string. It
 * takes an object by key or an array by position. The tests pin the exact error text for each
 * kind, the order in which checks run, and the positions added when decoding from text.
 * Enumerations restrict a string to listed names or to a custom reader. Each builder function
 * keeps its record in a function-local static, so every call reuses one definition.
 */
#include "json/record.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/value.h"

namespace vostrel::json {
namespace {

using nlohmann::json;

const Enumeration& priority() {
  // The unknown-variant message lists the names in this declared order.
  static const Enumeration e = Enumeration("TaskPriority").values({"low", "medium", "high", "critical"});
  return e;
}

const Enumeration& theme_base() {
  static const Enumeration e = Enumeration("ThemeBase").values({"dark", "light"});
  return e;
}

const Record& create_input() {
  // Six fields in this order fix both the positional form and the "with 6 elements" length text.
  // title is the only field that is neither optional nor defaulted, and priority refers to the
  // shared enumeration with "medium" as its Default.
  static const Record r = Record("TaskCreateInput")
                              .field("title", Kind::string())
                              .field("story_points", Kind::optional(Kind::u32()))
                              .field("due", Kind::optional(Kind::date()))
                              .field("tags", Kind::list(Kind::string()), Default(json::array()))
                              .field("priority", Kind::ref(priority()), Default("medium"))
                              .field("assign_me", Kind::boolean(), Default(false));
  return r;
}

const Record& delete_input() {
  // One-field and two-field records, used to check the singular "1 element" and the plural "2
  // elements" in length errors.
  static const Record r = Record("TaskDeleteInput").field("id", Kind::string());
  return r;
}

const Record& undo_update() {
  static const Record r = Record("UndoUpdate").field("path", Kind::string()).field("before", Kind::string());
  return r;
}

// Collapses a result to its error text, or "<decoded>" on success, so one EXPECT_EQ can compare
// either outcome.
std::string error_of(const Record& r, const json& value) {
  auto fields = r.decode(value);
  return fields ? std::string("<decoded>") : fields.error();
}

// The same as error_of, for decode_text.
std::string text_error_of(const Record& r, std::string_view text) {
  auto fields = r.decode_text(text);
  return fields ? std::string("<decoded>") : fields.error();
}

struct DecodeCase {
  json input;
  std::string message;
};

TEST(RecordDecodeTest, ValueErrorsHaveTheExactTexts) {
  // An input that is neither object nor array is refused as a whole, in describe's wording, and an
  // array longer than the field count is refused. For u32, a float or a string is a type error,
  // while -1 and 2^32 are value errors. Date errors are bare texts with no "invalid" prefix.
  // Enumeration names match case-sensitively, and a non-string enumeration value is reported as
  // "expected string or map".
  const std::vector<DecodeCase> cases = {
      {nullptr, "invalid type: null, expected struct TaskCreateInput"},
      {5, "invalid type: integer `5`, expected struct TaskCreateInput"},
      {"x", "invalid type: string \"x\", expected struct TaskCreateInput"},
      {true, "invalid type: boolean `true`, expected struct TaskCreateInput"},
      {json::object(), "missing field `title`"},
      {json::array(), "invalid length 0, expected struct TaskCreateInput with 6 elements"},
      {json::array({"t", nullptr, nullptr, json::array(), "low", false, 1}),
       "invalid length 7, expected fewer elements in array"},
      {{{"title", nullptr}}, "invalid type: null, expected a string"},
      {{{"title", 5}}, "invalid type: integer `5`, expected a string"},
      {{{"title", "t"}, {"story_points", -1}}, "invalid value: integer `-1`, expected u32"},
      {{{"title", "t"}, {"story_points", 1.5}}, "invalid type: floating point `1.5`, expected u32"},
      {{{"title", "t"}, {"story_points", 4294967296u}}, "invalid value: integer `4294967296`, expected u32"},
      {{{"title", "t"}, {"story_points", "3"}}, "invalid type: string \"3\", expected u32"},
      {{{"title", "t"}, {"due", 5}}, "invalid type: integer `5`, expected a formatted date string"},
      {{{"title", "t"}, {"due", "2024-02-30"}}, "input is out of range"},
      {{{"title", "t"}, {"due", "March 1"}}, "input contains invalid characters"},
      {{{"title", "t"}, {"due", "2024-03"}}, "premature end of input"},
      {{{"title", "t"}, {"due", "2024-03-01x"}}, "trailing input"},
      {{{"title", "t"}, {"tags", "a"}}, "invalid type: string \"a\", expected a sequence"},
      {{{"title", "t"}, {"tags", json::array({"a", 1})}}, "invalid type: integer `1`, expected a string"},
      {{{"title", "t"}, {"tags", nullptr}}, "invalid type: null, expected a sequence"},
      {{{"title", "t"}, {"priority", "urgent"}},
       "unknown variant `urgent`, expected one of `low`, `medium`, `high`, `critical`"},
      {{{"title", "t"}, {"priority", "Low"}},
       "unknown variant `Low`, expected one of `low`, `medium`, `high`, `critical`"},
      {{{"title", "t"}, {"priority", 3}}, "invalid type: integer `3`, expected string or map"},
      {{{"title", "t"}, {"assign_me", nullptr}}, "invalid type: null, expected a boolean"},
      // Members are decoded in key order and the first failure wins; missing
      // fields are checked only after every present member read.
      {{{"title", 5}, {"story_points", -1}}, "invalid value: integer `-1`, expected u32"},
      {{{"story_points", "x"}}, "invalid type: string \"x\", expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(create_input(), c.input), c.message) << c.input.dump();
}

// One field gives "1 element" and two give "2 elements"; a too-long array gets the same "expected
// fewer elements" text whatever the record.
TEST(RecordDecodeTest, ArrayLengthCountsFieldsAndElements) {
  EXPECT_EQ(error_of(delete_input(), json::array()),
            "invalid length 0, expected struct TaskDeleteInput with 1 element");
  EXPECT_EQ(error_of(delete_input(), json::array({"T-1", "x"})),
            "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(error_of(undo_update(), json::array({"p"})),
            "invalid length 1, expected struct UndoUpdate with 2 elements");
}

// An enumeration also accepts the map form {name: null} and decodes it to the plain name; any
// non-null value in that map is refused as "expected unit".
TEST(RecordDecodeTest, EnumerationWithTwoNames) {
  const Record r = Record("ThemeManifest").field("base", Kind::ref(theme_base()));
  EXPECT_EQ(error_of(r, {{"base", "dim"}}), "unknown variant `dim`, expected `dark` or `light`");
  auto fields = r.decode({{"base", {{"light", nullptr}}}});
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ((*fields)["base"], "light");
  EXPECT_EQ(error_of(r, {{"base", {{"light", 1}}}}), "invalid type: integer `1`, expected unit");
}

// The unknown key is dropped from the output. The explicit null for story_points stays null, and
// missing fields take their Defaults: tags [], priority "medium", assign_me false. due, optional
// with no Default, becomes null.
TEST(RecordDecodeTest, FillsDefaultsAndIgnoresUnknownKeys) {
  auto fields =
      create_input().decode({{"title", "Fix"}, {"unknown", json::array({1})}, {"story_points", nullptr}});
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ(
      fields->dump(),
      R"({"assign_me":false,"due":null,"priority":"medium","story_points":null,"tags":[],"title":"Fix"})");
  EXPECT_EQ((*fields)["title"], "Fix");
  EXPECT_TRUE((*fields)["story_points"].is_null());
  EXPECT_TRUE((*fields)["due"].is_null());
  EXPECT_EQ((*fields)["tags"], json::array());
  EXPECT_EQ((*fields)["assign_me"], false);
}

// The three-element array fills title, story_points and due by position and the rest from their
// Defaults, giving the same object as the keyed form; order inside the object does not matter.
TEST(RecordDecodeTest, PositionalFormMatchesObjectForm) {
  auto from_array = create_input().decode(json::array({"Fix", 3, "2024-03-09"}));
  auto from_object = create_input().decode({{"due", "2024-03-09"}, {"story_points", 3}, {"title", "Fix"}});
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  ASSERT_TRUE(from_object.has_value()) << from_object.error();
  EXPECT_EQ(*from_array, *from_object);
  EXPECT_EQ((*from_array)["story_points"], 3u);
  EXPECT_EQ((*from_array)["due"], "2024-03-09");
}

// Each unsigned kind checks its own range: 255 fits u8 and 300 does not. A negative number is a
// value error even for u64, while 2.0, a float with an integral value, is still a type error. d is
// absent, so it takes its Default of 0.
TEST(RecordDecodeTest, UnsignedRanges) {
  const Record r = Record("Numbers")
                       .field("a", Kind::u8(), Default(1))
                       .field("b", Kind::u32(), Default(0))
                       .field("c", Kind::u64(), Default(0))
                       .field("d", Kind::usize(), Default(0));
  EXPECT_EQ(error_of(r, {{"a", 300}}), "invalid value: integer `300`, expected u8");
  EXPECT_EQ(error_of(r, {{"c", -5}}), "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(error_of(r, {{"d", 2.0}}), "invalid type: floating point `2.0`, expected usize");
  auto fields = r.decode({{"a", 255}, {"b", 4294967295u}, {"c", 18446744073709551615u}});
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ((*fields)["a"], 255u);
  EXPECT_EQ((*fields)["b"], 4294967295u);
  EXPECT_EQ((*fields)["c"], 18446744073709551615u);
  EXPECT_EQ((*fields)["d"], 0u);
}

// Hyphenated, bare upper-case, braced and urn:uuid: prefixed forms all decode to the lower-case
// hyphenated text, which Value<uuid::Uuid>::from reads back. A non-string is a type error. A
// malformed string's message carries parser detail after a fixed prefix, so rfind(..., 0) == 0
// checks the prefix alone.
TEST(RecordDecodeTest, UuidFormsAreNormalised) {
  const Record r = Record("ChecklistToggleInput").field("item_id", Kind::uuid());
  for (const char* form :
       {"0190a4c8-7a1b-7c2d-8e3f-4a5b6c7d8e9f", "0190A4C87A1B7C2D8E3F4A5B6C7D8E9F",
        "{0190a4c8-7a1b-7c2d-8e3f-4a5b6c7d8e9f}", "urn:uuid:0190a4c8-7a1b-7c2d-8e3f-4a5b6c7d8e9f"}) {
    auto fields = r.decode({{"item_id", form}});
    ASSERT_TRUE(fields.has_value()) << form << ": " << fields.error();
    EXPECT_EQ((*fields)["item_id"], "0190a4c8-7a1b-7c2d-8e3f-4a5b6c7d8e9f");
    EXPECT_EQ(uuid::to_string(*Value<uuid::Uuid>::from((*fields)["item_id"])),
              "0190a4c8-7a1b-7c2d-8e3f-4a5b6c7d8e9f");
  }
  EXPECT_EQ(error_of(r, {{"item_id", 7}}), "invalid type: integer `7`, expected a formatted UUID string");
  EXPECT_EQ(error_of(r, {{"item_id", "nope"}}).rfind("UUID parsing failed: ", 0), 0u);
}

TEST(RecordDecodeTest, NestedRecordsListsAndCustomEnumReader) {
  // read_with replaces plain name matching: it maps the alias "string" to "text", and its own
  // error text reaches the caller unchanged, with no unknown-variant wrapping.
  const Enumeration field_kind =
      Enumeration("CustomFieldKind")
          .values({"text", "number", "date", "select", "checkbox"})
          .read_with([](std::string_view s) -> std::expected<std::string, std::string> {
            if (s == "string") return "text";
            if (s == "text" || s == "number" || s == "date" || s == "select" || s == "checkbox")
              return std::string(s);
            return std::unexpected("unknown custom field kind: " + std::string(s));
          });
  const Record custom_field = Record("CustomField")
                                  .field("id", Kind::string())
                                  .field("label", Kind::string())
                                  .field("kind", Kind::ref(field_kind))
                                  .field("options", Kind::list(Kind::string()), Default(json::array()))
                                  .field("required", Kind::boolean(), Default(false));
  const Kind fields_kind = Kind::list(Kind::ref(custom_field));

  // A list of nested records may mix object and array forms. The positional element fills id,
  // label, kind and options in order and takes required from its Default; the keyed one takes both
  // options and required from their Defaults.
  auto list = decode_value(fields_kind,
                           json::parse(R"([{"id":"a","label":"A","kind":"string"},["b","B","date",["x"]]])"));
  ASSERT_TRUE(list.has_value()) << list.error();
  EXPECT_EQ(list->dump(), R"([{"id":"a","kind":"text","label":"A","options":[],"required":false},)"
                          R"({"id":"b","kind":"date","label":"B","options":["x"],"required":false}])");
  EXPECT_EQ((*list)[1]["options"], json::array({"x"}));

  EXPECT_EQ(decode_value(fields_kind, json::parse(R"([{"id":"a","label":"A","kind":"Text"}])")).error(),
            "unknown custom field kind: Text");
  EXPECT_EQ(decode_value(fields_kind, json::parse(R"([["a","A"]])")).error(),
            "invalid length 2, expected struct CustomField with 5 elements");
}

// Kind::self() refers to the record being defined, so children decode as DocTreeNode at any depth.
// A nested node without children fails, because that list has no Default.
TEST(RecordDecodeTest, SelfReferenceDecodesRecursively) {
  const Record node =
      Record("DocTreeNode").field("name", Kind::string()).field("children", Kind::list(Kind::self()));
  auto fields = node.decode(json::parse(R"({"name":"a","children":[{"name":"b","children":[]}]})"));
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ((*fields)["children"].at(0)["name"], "b");
  EXPECT_EQ(error_of(node, json::parse(R"({"name":"a","children":[{"name":"b"}]})")),
            "missing field `children`");
}

// ---- from text, with positions ----

struct TextCase {
  std::string text;
  std::string message;
};

TEST(RecordTextTest, ErrorsCarryPositions) {
  // A text error ends with the position of the last character read: column 4 for "null", the
  // closing brace for a missing field, the end of the value for a bad one. A seventh array element
  // is trailing characters at column 31, not a length error. A repeated key is a duplicate at the
  // end of the second key, and a leading byte-order mark is refused.
  const std::vector<TextCase> cases = {
      {"null", "invalid type: null, expected struct TaskCreateInput at line 1 column 4"},
      {"{}", "missing field `title` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct TaskCreateInput with 6 elements at line 1 column 2"},
      {R"(["t",null,null,[],"low",false,1])", "trailing characters at line 1 column 31"},
      {R"({"title":"a","title":"b"})", "duplicate field `title` at line 1 column 20"},
      {R"({"title":"t","story_points":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 30"},
      {R"({"title":[1]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {"{\n  \"title\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 12"},
      {R"({"title":"t"} x)", "trailing characters at line 1 column 15"},
      {"\xEF\xBB\xBF{\"title\":\"t\"}", "expected value at line 1 column 1"},
      {R"({"title":"t","priority":"none"})",
       "unknown variant `none`, expected one of `low`, `medium`, `high`, `critical` at line 1 column 30"},
      {R"({"title":"t","due":"2024-13-01"})", "input is out of range at line 1 column 31"},
      {"{\"title\":\"\xFF\"}", "invalid unicode code point at line 1 column 12"},
      {R"({"title":"t")", "EOF while parsing an object at line 1 column 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error_of(create_input(), c.text), c.message) << c.text;
}

// A record read from a file may begin with a byte-order mark: it is skipped,
// and columns count from after it, as an editor that hides it shows them.
TEST(RecordTextTest, AFileTextMayBeginWithAByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  // Only one mark, at the very start, is skipped. A second mark is unexpected at column 1 after
  // the skipped one, and a mark after a space at column 2. A mark alone reads as empty text, at
  // column 0.
  const std::vector<TextCase> cases = {
      {bom + R"({"title":"t"})", "<decoded>"},
      {bom + "\n{\"title\":\"t\"}", "<decoded>"},
      {bom + R"({"title":"a","title":"b"})", "duplicate field `title` at line 1 column 20"},
      {bom + "{\n  \"title\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 12"},
      {bom + R"({"title":"t"} x)", "trailing characters at line 1 column 15"},
      {bom + bom + R"({"title":"t"})", "expected value at line 1 column 1"},
      {" " + bom + R"({"title":"t"})", "expected value at line 1 column 2"},
      {bom, "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    // decode_file_text accepts the leading mark; the same texts through decode_text would fail.
    auto fields = create_input().decode_file_text(c.text);
    EXPECT_EQ(fields ? std::string("<decoded>") : fields.error(), c.message) << c.text;
  }
  // Texts that are not files keep refusing it.
  EXPECT_EQ(text_error_of(create_input(), bom + R"({"title":"t"})"), "expected value at line 1 column 1");
}

TEST(RecordTextTest, UndoRecordFormsReadAlike) {
  // Surrounding whitespace and the unknown "extra" key are accepted, and the keyed and positional
  // forms give equal objects.
  auto by_name = undo_update().decode_text(R"(  {"before": "old\ntext", "extra": 1, "path": "/p/t.md"} )");
  auto by_position = undo_update().decode_text(R"(["/p/t.md", "old\ntext"])");
  ASSERT_TRUE(by_name.has_value()) << by_name.error();
  ASSERT_TRUE(by_position.has_value()) << by_position.error();
  EXPECT_EQ(*by_name, *by_position);
  EXPECT_EQ((*by_name)["before"], "old\ntext");

  EXPECT_EQ(text_error_of(undo_update(), R"({"path":"p"})"), "missing field `before` at line 1 column 12");
  EXPECT_EQ(text_error_of(undo_update(), R"(["p"])"),
            "invalid length 1, expected struct UndoUpdate with 2 elements at line 1 column 5");
  // From text, an array one element too long fails as trailing characters at the start of the
  // third element, column 10, not with the length message that decode gives; a second value after
  // the object fails the same way, at column 26.
  EXPECT_EQ(text_error_of(undo_update(), R"(["p","b","c"])"), "trailing characters at line 1 column 10");
  EXPECT_EQ(text_error_of(undo_update(), R"({"path":"p","before":"b"}{})"),
            "trailing characters at line 1 column 26");
  EXPECT_EQ(text_error_of(undo_update(), R"({"path":1,"before":"b"})"),
            "invalid type: integer `1`, expected a string at line 1 column 9");
  EXPECT_EQ(text_error_of(undo_update(), ""), "EOF while parsing a value at line 1 column 0");
}

TEST(RecordTextTest, UnknownMembersMayRepeatAndHoldAnyText) {
  // Unknown keys are skipped without the duplicate check and the UTF-8 check that known fields
  // get, so a repeated x holding an invalid byte does not fail the record.
  auto fields = delete_input().decode_text("{\"x\":1,\"x\":\"\xFF\",\"id\":\"T-1\"}");
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ((*fields)["id"], "T-1");
}

TEST(RecordTextTest, DuplicateInsideNestedRecordAndFreeObject) {
  const Record inner = Record("Identity").field("id", Kind::string());
  const Record outer = Record("AppSettings")
                           .field("identity", Kind::optional(Kind::ref(inner)))
                           .field("settings", Kind::object(), Default(json::object()));
  // Duplicates are refused inside a nested record too, at column 26 where the second "id" ends.
  // identity, an optional nested record, is absent below, so it becomes null.
  EXPECT_EQ(text_error_of(outer, R"({"identity":{"id":"a","id":"b"}})"),
            "duplicate field `id` at line 1 column 26");
  // Inside a free JSON object the last of repeated keys wins.
  auto fields = outer.decode_text(R"({"settings":{"b":1,"a":2,"b":3}})");
  ASSERT_TRUE(fields.has_value()) << fields.error();
  EXPECT_EQ((*fields)["settings"].dump(), R"({"a":2,"b":3})");
  EXPECT_TRUE((*fields)["identity"].is_null());
}

}  // namespace
}  // namespace vostrel::json
