// Records that refuse unknown keys, 32-bit float fields, maps of one value
// kind, and output records that leave unset members out.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json/bound_record.h"
#include "json/schema.h"
#include "json/writer.h"

namespace vostrel::json::strict_test {

using nlohmann::json;

// Both members are optional, so under omit_unset an unset one is left out of the encoded object
// rather than written as null.
struct Sizes {
  std::optional<float> sm;
  std::optional<float> md;
};

const BoundRecord<Sizes>& bound_record(std::type_identity<Sizes>) {
  // deny_unknown makes decoding reject keys other than sm and md; omit_unset drops unset members
  // when encoding.
  static const auto r = BoundRecord<Sizes>("Sizes")
                            .field("sm", &Sizes::sm, Kind::optional(Kind::f32()))
                            .field("md", &Sizes::md, Kind::optional(Kind::f32()))
                            .deny_unknown()
                            .omit_unset();
  return r;
}

struct One {
  std::optional<float> factor;
};

const BoundRecord<One>& bound_record(std::type_identity<One>) {
  // deny_unknown without omit_unset, so an unset factor is still written, as null.
  static const auto r =
      BoundRecord<One>("One").field("factor", &One::factor, Kind::optional(Kind::f32())).deny_unknown();
  return r;
}

struct Palette {
  std::string id;
  std::map<std::string, std::string> tokens;
  std::optional<Sizes> sizes;
};

const BoundRecord<Palette>& bound_record(std::type_identity<Palette>) {
  // tokens must be an object whose values are all strings; sizes refers to the Sizes binding, so
  // its schema lands under "$defs".
  static const auto r = BoundRecord<Palette>("Palette")
                            .field("id", &Palette::id, Kind::string())
                            .field("tokens", &Palette::tokens, Kind::map(Kind::string()))
                            .field("sizes", &Palette::sizes, Kind::optional(Kind::ref(record_of<Sizes>())))
                            .deny_unknown()
                            .omit_unset();
  return r;
}

TEST(StrictRecord, UnknownKeysAreRefusedWithTheFieldList) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Each message names the offending key or value and the line and column where decoding stopped;
  // unknown-key messages list the declared fields in order, joining two names with "or" and naming
  // a single one alone.
  for (const auto& c : {
           Case{R"({"id":"a","tokens":{},"extra":1})",
                "unknown field `extra`, expected one of `id`, `tokens`, `sizes` at line 1 column 29"},
           Case{R"({"id":"a","tokens":{},"sizes":{"lg":1}})",
                "unknown field `lg`, expected `sm` or `md` at line 1 column 35"},
           Case{R"({"speed":1})", "unknown field `speed`, expected `factor` at line 1 column 8"},
           Case{R"({"id":"a","tokens":{"--a":5}})",
                "invalid type: integer `5`, expected a string at line 1 column 27"},
           Case{R"({"id":"a","tokens":[]})", "invalid type: sequence, expected a map at line 1 column 19"},
           Case{R"({"id":"a","tokens":{},"sizes":{"sm":"8"}})",
                "invalid type: string \"8\", expected f32 at line 1 column 39"},
       }) {
    std::string error;
    // Only the One case contains a key named speed, so the text decides which record decodes it.
    if (c.text.find("speed") != std::string::npos) {
      auto decoded = record_of<One>().decode_text(c.text);
      if (!decoded) error = decoded.error();
    } else {
      auto decoded = record_of<Palette>().decode_text(c.text);
      if (!decoded) error = decoded.error();
    }
    EXPECT_EQ(error, c.message) << c.text;
  }
}

TEST(StrictRecord, FloatsAreKeptAsFloatsAndWrittenWidened) {
  auto decoded = record_of<Palette>().decode_text(
      R"({"id":"a","tokens":{"--b":"2","--a":"1","--b":"3"},"sizes":{"sm":1.15,"md":8}})");
  ASSERT_TRUE(decoded) << decoded.error();
  // Compared with a float literal, because the stored f32 differs from the double 1.15.
  EXPECT_EQ(decoded->sizes->sm, 1.15f);
  auto text = compact(encode(*decoded));
  ASSERT_TRUE(text);
  // Widened back to double, the stored 1.15 prints as 1.149999976158142 and 8 prints as 8.0; keys
  // of both records and the map come out sorted.
  EXPECT_EQ(*text, R"({"id":"a","sizes":{"md":8.0,"sm":1.149999976158142},"tokens":{"--a":"1","--b":"3"}})");
}

TEST(StrictRecord, UnsetMembersAreLeftOutOnlyWhenAsked) {
  auto palette = record_of<Palette>().decode_text(R"({"id":"a","tokens":{},"sizes":{"sm":null}})");
  ASSERT_TRUE(palette) << palette.error();
  // A null sm decodes as unset, so under omit_unset the Sizes object encodes as empty.
  EXPECT_EQ(encode(*palette), json::parse(R"({"id":"a","sizes":{},"tokens":{}})"));
  // One lacks omit_unset, so its unset factor appears as null.
  EXPECT_EQ(encode(One{}), json::parse(R"({"factor":null})"));
}

// deny_unknown shows as additionalProperties false, a map as an object whose additionalProperties
// is the value schema, and f32 as number with format float.
TEST(StrictRecord, SchemaShowsClosedRecordsFloatsAndMaps) {
  json doc = schema_document(record_of<Palette>());
  EXPECT_EQ(doc["additionalProperties"], false);
  EXPECT_EQ(doc["properties"]["tokens"],
            json::parse(R"({"type":"object","additionalProperties":{"type":"string"}})"));
  EXPECT_EQ(doc["$defs"]["Sizes"]["properties"]["sm"],
            json::parse(R"({"type":["number","null"],"format":"float"})"));
}

}  // namespace vostrel::json::strict_test
