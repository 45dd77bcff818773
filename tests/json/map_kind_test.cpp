// A field holding a map from free keys to values of one kind.
#include <map>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "json/bound_record.h"
#include "json/schema.h"

namespace vostrel::json {
namespace {

using nlohmann::json;

// vars takes any string keys, and each value is checked against Kind::string().
struct Labels {
  std::map<std::string, std::string> vars;
};

// Default(json::object()) lets an input without vars decode to an empty map.
const BoundRecord<Labels>& bound_record(std::type_identity<Labels>) {
  static const auto r = BoundRecord<Labels>("Labels").field("vars", &Labels::vars, Kind::map(Kind::string()),
                                                            Default(json::object()));
  return r;
}

// Each value is decoded with the value kind, and its error text names no key; an array where the
// map belongs is a type error for the whole field.
TEST(MapKind, DecodesEveryValueWithItsKind) {
  auto decoded = record_of<Labels>().decode(json{{"vars", {{"b", "2"}, {"a", ""}}}});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->vars, (std::map<std::string, std::string>{{"a", ""}, {"b", "2"}}));
  EXPECT_TRUE(record_of<Labels>().decode(json::object())->vars.empty());

  EXPECT_EQ(record_of<Labels>().decode(json{{"vars", {{"a", 1}}}}).error(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(record_of<Labels>().decode(json{{"vars", json::array()}}).error(),
            "invalid type: sequence, expected a map");
  // Unlike record members, a repeated map key from text is not a duplicate field: the last value
  // wins.
  auto text = record_of<Labels>().decode_text(R"({"vars": {"a": "1", "a": "2"}})");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->vars.at("a"), "2");
  // The error is placed at column 19, where the null value ends.
  EXPECT_EQ(record_of<Labels>().decode_text(R"({"vars": {"a": null}})").error(),
            "invalid type: null, expected a string at line 1 column 19");
}

// The schema describes a map as an object whose additionalProperties is the value kind's schema,
// and encode writes the map back as a plain object.
TEST(MapKind, SchemaNamesTheValueKind) {
  EXPECT_EQ(schema_document(record_of<Labels>())["properties"]["vars"].dump(),
            R"({"additionalProperties":{"type":"string"},"default":{},"type":"object"})");
  EXPECT_EQ(encode(Labels{{{"k", "v"}}}).dump(), R"({"vars":{"k":"v"}})");
}

}  // namespace
}  // namespace vostrel::json
