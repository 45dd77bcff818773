/*
 * Tests the JSON reader. Document::parse builds a Node tree that keeps member order, repeated keys
 * and byte offsets, and parse turns text into an nlohmann::json value. Each failure is one message
 * ending in "at line L column C". The cases pin the limits the reader keeps: 127 levels of
 * nesting, a million values, exact 64-bit integers, and a UTF-8 check made when a string is turned
 * into a value rather than when the tree is built.
 */
#include "json/reader.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json/messages.h"

namespace vostrel::json {
namespace {

struct SyntaxCase {
  std::string text;
  std::string message;
};

class SyntaxErrorTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrorTest, ReportsMessageWithPosition) {
  auto parsed = Document::parse(GetParam().text);
  ASSERT_FALSE(parsed.has_value()) << GetParam().text;
  EXPECT_EQ(parsed.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SyntaxErrorTest,
    ::testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"   ", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"x", "expected value at line 1 column 1"},
        SyntaxCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SyntaxCase{"{} x", "trailing characters at line 1 column 4"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{R"({"a":1,})", "trailing comma at line 1 column 8"},
        SyntaxCase{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{R"({"a" 1})", "expected `:` at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"\"a\x01b\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{R"("\x")", "invalid escape at line 1 column 3"},
        SyntaxCase{R"("\u12G4")", "invalid escape at line 1 column 7"},
        SyntaxCase{R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-x", "invalid number at line 1 column 2"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.x", "invalid number at line 1 column 3"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"trux", "expected ident at line 1 column 4"},
        SyntaxCase{"{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
        SyntaxCase{"[1,\n", "EOF while parsing a value at line 2 column 0"},
        SyntaxCase{std::string(128, '['), "recursion limit exceeded at line 1 column 128"}));

// 127 nested arrays still read, one level below the depth that fails in the syntax cases.
TEST(ReaderTest, NestingBelowTheLimitReads) {
  const std::string text = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(Document::parse(text).has_value());
}

// `count` array elements "0", each after a comma.
std::string more_zeros(std::size_t count) {
  std::string text;
  // Each element adds two characters, so reserving 2 * count avoids regrowth over a million
  // appends.
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) text += ",0";
  return text;
}

// Every value counts, the root, arrays, objects and member values alike; a
// text holding more than a million fails at the first value over, however
// small, while one long string is one value.
TEST(ReaderTest, AMillionValuesReadAndOneMoreFails) {
  // An eight-mebibyte string, 8 << 20 characters, which must still count as one value.
  const std::string long_text = "\"" + std::string(std::size_t{8} << 20, 'x') + "\"";
  const struct {
    std::string name;
    std::string text;
    std::string error;  // empty when the text reads
  } cases[] = {
      {"a million values, one a long text", "[" + long_text + more_zeros(999'998) + "]", ""},
      {"array of a million and one", "[0" + more_zeros(999'999) + "]",
       "value count limit exceeded at line 1 column 2000000"},
      {"one member value more", "{\"a\":[0" + more_zeros(999'997) + "],\n\"b\": 0}",
       "value count limit exceeded at line 2 column 6"},
  };
  for (const auto& c : cases) {
    auto parsed = Document::parse(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
  }
}

TEST(ReaderTest, KeepsMemberOrderRepeatsAndPositions) {
  const std::string text = "{\"b\": 1,\n \"a\": [true, null],\n \"b\": \"x\"}";
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const Node& root = doc->root();
  ASSERT_EQ(root.type, Node::Type::object);
  ASSERT_EQ(root.members.size(), 3u);
  EXPECT_EQ(root.members[0].key, "b");
  EXPECT_EQ(root.members[1].key, "a");
  EXPECT_EQ(root.members[2].key, "b");
  const Node& list = root.members[1].value;
  EXPECT_EQ(list.items.size(), 2u);
  EXPECT_EQ(text.substr(list.begin, list.end - list.begin), "[true, null]");
  const Position p = doc->position(root.members[2].key_end);
  EXPECT_EQ(p.line, 3u);
  EXPECT_EQ(p.column, 4u);
  EXPECT_EQ(doc->at("oops", root.end), "oops at line 3 column 10");
}

// Converting to a value keeps the last of repeated keys at every depth, and the output keys are
// sorted.
TEST(ReaderTest, ToJsonTakesTheLastRepeatedMember) {
  auto value = parse(R"({"b": 1, "a": 2, "b": {"z": 3, "z": 4}})");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(value->dump(), R"({"a":2,"b":{"z":4}})");
}

// Integers stay exact within 64 bits: the largest unsigned stays unsigned and the smallest signed
// stays signed. 2^64 no longer fits, so it becomes a float; -0 becomes a float so that the sign
// bit survives; a non-negative integer such as 7 is stored as unsigned.
TEST(ReaderTest, KeepsIntegersExact) {
  auto value = parse("[18446744073709551615, -9223372036854775808, 18446744073709551616, -0, 1.5, 7, -7]");
  ASSERT_TRUE(value.has_value()) << value.error();
  const auto& v = *value;
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_EQ(v[0].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(v[1].is_number_integer());
  EXPECT_EQ(v[1].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(v[2].is_number_float());
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_TRUE(std::signbit(v[3].get<double>()));
  EXPECT_EQ(v[4].get<double>(), 1.5);
  EXPECT_TRUE(v[5].is_number_unsigned());
  EXPECT_EQ(v[6].get<std::int64_t>(), -7);
}

TEST(ReaderTest, DecodesEscapes) {
  auto value = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ((*value)[0], "\"\\/\b\f\n\r\t");
  EXPECT_EQ((*value)[1], "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ((*value)[2].get<std::string>(), std::string(1, '\0'));
}

// The error column is where the bad string ends: 7 for the array element, 4 for the object key.
TEST(ReaderTest, StringsThatAreNotUtf8FailWhenTaken) {
  // The tree keeps such a string; turning it into a value refuses it.
  auto doc = Document::parse("[1, \"\xFF\"]");
  ASSERT_TRUE(doc.has_value());
  EXPECT_FALSE(doc->root().items[1].valid_utf8);
  auto value = parse("[1, \"\xFF\"]");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "invalid unicode code point at line 1 column 7");
  EXPECT_EQ(parse("{\"\xFF\": 1}").error(), "invalid unicode code point at line 1 column 4");
}

// Spaces, tabs, carriage returns and newlines are allowed around the value and between its tokens.
TEST(ReaderTest, SurroundingWhiteSpaceIsAllowed) {
  auto value = parse(" \t\r\n{\"a\": [ ] , \"b\" : { } }\n ");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(value->dump(), R"({"a":[],"b":{}})");
}

}  // namespace
}  // namespace vostrel::json
