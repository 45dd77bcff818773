/*
 * Checks the text writers. quote and append_quoted escape a string, pretty prints with two-space
 * indents, and compact prints on one line. The append forms extend text the caller has already
 * written. Plain json values come out with sorted keys, ordered_json values in insertion order.
 * Text that is not valid UTF-8 makes each writer return an error instead of text.
 */
#include "json/writer.h"

#include <string>

#include <gtest/gtest.h>

#include "json/reader.h"

namespace vostrel::json {
namespace {

TEST(WriterTest, QuotesWithTheFixedEscapes) {
  EXPECT_EQ(quote("plain"), R"("plain")");
  // The forward slash is not escaped.
  EXPECT_EQ(quote("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(quote(std::string("\x00\x01\x0b\x1f\x7f", 5)), "\"\\u0000\\u0001\\u000b\\u001f\x7f\"");
  // Multibyte UTF-8 text is copied byte for byte, unescaped.
  EXPECT_EQ(quote("caf\xC3\xA9 \xE2\x80\xA8"), "\"caf\xC3\xA9 \xE2\x80\xA8\"");
}

TEST(WriterTest, QuotedTextReadsBackUnchanged) {
  const std::string text = "/home/u/a \"b\"\\c\n\td\x01\x1f\xC3\xA9";
  // The quoted form parses back to the same string, control bytes and multibyte text included.
  auto back = parse(quote(text));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->get<std::string>(), text);
}

TEST(WriterTest, AppendsAfterExistingText) {
  std::string out = "{\"path\":";
  append_quoted(out, "p\n");
  out += ",\"before\":";
  append_quoted(out, "");
  out += '}';
  EXPECT_EQ(out, R"({"path":"p\n","before":""})");
}

// The float 1.0 keeps its decimal point, so it stays distinct from 1; empty containers print as {}
// and [].
TEST(WriterTest, PrettyPrintsTwoSpacesSortedKeys) {
  const nlohmann::json value = {{"b", nlohmann::json::array({1, 1.0, "\x01"})},
                                {"a", nlohmann::json::object()},
                                {"c", nlohmann::json::array()},
                                {"$defs", {{"x", true}}}};
  auto text = pretty(value);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"x({
  "$defs": {
    "x": true
  },
  "a": {},
  "b": [
    1,
    1.0,
    "\u0001"
  ],
  "c": []
})x");
}

// ordered_json keeps insertion order, so "path" stays ahead of "before" in both forms.
TEST(WriterTest, OrderedValuesKeepTheirOrder) {
  nlohmann::ordered_json value;
  value["path"] = "p";
  value["before"] = "b";
  EXPECT_EQ(compact(value).value(), R"({"path":"p","before":"b"})");
  EXPECT_EQ(pretty(value).value(), "{\n  \"path\": \"p\",\n  \"before\": \"b\"\n}");
}

TEST(WriterTest, TextThatIsNotUtf8IsASerdeError) {
  auto text = pretty(nlohmann::json("\xFF"));
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().code(), "SERDE");
  EXPECT_FALSE(compact(nlohmann::json::array({"\xFF"})).has_value());
  std::string out;
  auto appended = append_compact(out, nlohmann::json::array({"\xFF"}));
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error().code(), "SERDE");
  // The indent level passed to append_pretty does not change the error.
  EXPECT_EQ(append_pretty(out, nlohmann::json("\xFF"), 1).error().code(), "SERDE");
}

// A document written a part at a time reads exactly as the whole one printed
// at once.
TEST(WriterTest, AppendedPartsWriteTheTextOfTheWholeValue) {
  const nlohmann::json part = {{"b", nlohmann::json::array({1, {{"c", nullptr}}})},
                               {"a", nlohmann::json::object()},
                               {"d", nlohmann::json::array()}};
  // The level gives the depth at which the value starts: inner lines are indented two spaces per
  // level plus their own depth, and the first line gets none because the caller already wrote the
  // prefix.
  std::string out = "{\n  \"list\": [\n    ";
  ASSERT_TRUE(append_pretty(out, part, 2));
  out += "\n  ],\n  \"one\": ";
  ASSERT_TRUE(append_pretty(out, part, 1));
  out += "\n}";
  EXPECT_EQ(out, R"x({
  "list": [
    {
      "a": {},
      "b": [
        1,
        {
          "c": null
        }
      ],
      "d": []
    }
  ],
  "one": {
    "a": {},
    "b": [
      1,
      {
        "c": null
      }
    ],
    "d": []
  }
})x");
  EXPECT_EQ(out, pretty(nlohmann::json{{"list", {part}}, {"one", part}}).value());

  std::string line = "x=";
  // append_compact adds no newline or spaces after the existing text.
  ASSERT_TRUE(append_compact(line, part));
  EXPECT_EQ(line, R"(x={"a":{},"b":[1,{"c":null}],"d":[]})");
}

}  // namespace
}  // namespace vostrel::json
