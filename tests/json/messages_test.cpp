/*
 * Tests the helpers that build decoding error texts. describe renders a found JSON value the way
 * the messages quote it. invalid_type, invalid_value, invalid_length, missing_field,
 * duplicate_field, at_position and unknown_variant place such texts into fixed templates. The
 * record tests expect this same wording.
 */
#include "json/messages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vostrel::json {
namespace {

TEST(MessagesTest, DescribesWhatWasFound) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-1, "integer `-1`"},
      {std::uint64_t{18446744073709551615u}, "integer `18446744073709551615`"},
      {1.5, "floating point `1.5`"},
      {1.0, "floating point `1.0`"},
      {-0.0, "floating point `-0.0`"},
      {1e20, "floating point `100000000000000000000.0`"},
      {1e-7, "floating point `0.0000001`"},
      {"x", "string \"x\""},
      {"a\"b\\c\nd\te\x01", "string \"a\\\"b\\\\c\\nd\\te\\u{1}\""},
      {"caf\xC3\xA9", "string \"caf\xC3\xA9\""},
      {nlohmann::json::array({1}), "sequence"},
      {nlohmann::json::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe(value), text) << value.dump();
}

TEST(MessagesTest, FillsTheTemplates) {
  EXPECT_EQ(invalid_type(nullptr, "struct TaskCreateInput"),
            "invalid type: null, expected struct TaskCreateInput");
  EXPECT_EQ(invalid_value(-1, "u32"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(invalid_length(0, "struct TaskDeleteInput with 1 element"),
            "invalid length 0, expected struct TaskDeleteInput with 1 element");
  EXPECT_EQ(missing_field("title"), "missing field `title`");
  EXPECT_EQ(duplicate_field("name"), "duplicate field `name`");
  EXPECT_EQ(at_position("trailing characters", 3, 7), "trailing characters at line 3 column 7");
}

// The wording depends on the count of names: one name stands alone, two are joined by "or", and
// three or more follow "one of", separated by commas.
TEST(MessagesTest, ListsAllowedVariants) {
  EXPECT_EQ(unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"dark", "light"}), "unknown variant `x`, expected `dark` or `light`");
  EXPECT_EQ(unknown_variant("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
  const std::vector<std::string> names = {"low", "medium", "high", "critical"};
  EXPECT_EQ(unknown_variant("urgent", names),
            "unknown variant `urgent`, expected one of `low`, `medium`, `high`, `critical`");
}

}  // namespace
}  // namespace vostrel::json
