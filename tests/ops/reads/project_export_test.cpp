// "project.export": the input's exact decoding and the export text it returns.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/read_fixture.h"
#include "ops/reads/project_export.h"
#include "project/export.h"

namespace vostrel::ops::reads {
namespace {

using nlohmann::json;
namespace pe = project::export_;

// Two tasks that differ in status and tag plus one plain document, so scope filters and
// include_docs each change the export text.
class ProjectExport : public testing::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    put("tasks/T-001.md", "---\nid: T-001\ntitle: One\nstatus: todo\ntags:\n- a\n---\nBody 1\n");
    put("tasks/T-002.md", "---\nid: T-002\ntitle: Two\nstatus: done\ntags:\n- b\n---\nBody 2\n");
    put("docs/guide.md", "# Guide\n\nText.\n");
  }

  // The store's own export text for `options`.
  std::string expected(const pe::ExportOptions& options) {
    auto text = pe::export_project(ctx().project, options);
    EXPECT_TRUE(text) << text.error().message();
    return text.value_or("");
  }

  // The op's output must be an object with exactly one member, "body", whose text is returned.
  std::string body(json input) {
    auto out = run("project.export", input);
    EXPECT_TRUE(out) << input << ": " << out.error().message();
    if (!out) return "";
    EXPECT_EQ(out->size(), 1u);
    return (*out)["body"];
  }
};

// Each input must produce the same text the store gives for the listed options. Format decodes
// from a string or a one-key object such as {"json": null}. include_docs defaults to true. A null
// scope means no scope, while an empty scope object is a scope with both lists absent. The
// positional form is format, include_docs, scope.
TEST_F(ProjectExport, InputDecodesIntoTheStoresOptions) {
  using F = pe::ExportFormat;
  struct Case {
    json input;
    pe::ExportOptions options;
  };
  const std::vector<Case> cases = {
      {{{"format", "json"}}, {F::Json, true, std::nullopt}},
      {{{"format", {{"json", nullptr}}}}, {F::Json, true, std::nullopt}},
      {{{"format", "ndjson"}, {"include_docs", false}}, {F::Ndjson, false, std::nullopt}},
      {{{"format", "ndjson"}, {"scope", nullptr}}, {F::Ndjson, true, std::nullopt}},
      // Both lists absent: every task; an empty status list: no task at all.
      {{{"format", "ndjson"}, {"scope", json::object()}}, {F::Ndjson, true, pe::ExportScope{}}},
      {{{"format", "ndjson"}, {"scope", {{"statuses", json::array()}}}},
       {F::Ndjson, true, pe::ExportScope{std::vector<std::string>{}, std::nullopt}}},
      {{{"format", "ndjson"}, {"scope", {{"statuses", {"done"}}, {"tags", {"a", "b"}}}}},
       {F::Ndjson, true,
        pe::ExportScope{std::vector<std::string>{"done"}, std::vector<std::string>{"a", "b"}}}},
      {json::array({"ndjson", true, {{"tags", {"a"}}}}),
       {F::Ndjson, true, pe::ExportScope{std::nullopt, std::vector<std::string>{"a"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.input), expected(c.options)) << c.input;
}

// An empty status list leaves out every task line while the document lines remain, and the NDJSON
// text ends in a newline.
TEST_F(ProjectExport, NdjsonWithAnEmptyStatusListHasOnlyDocumentLines) {
  const std::string text = body({{"format", "ndjson"}, {"scope", {{"statuses", json::array()}}}});
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("\"kind\":\"task\""), std::string::npos);
  EXPECT_NE(text.find("\"kind\":\"doc\""), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// Unlike audit.list's fields, include_docs rejects null. Format names are case-sensitive, and
// format is the only required field. A positional array must carry all three elements, and
// statuses must be a sequence, not a single string.
TEST_F(ProjectExport, DecodingFailuresAreSerdeErrors) {
  struct Case {
    json input;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{{"format", "json"}, {"include_docs", nullptr}},
       "serialization error: invalid type: null, expected a boolean"},
      {{{"format", "NDJSON"}}, "serialization error: unknown variant `NDJSON`, expected `json` or `ndjson`"},
      {json::object(), "serialization error: missing field `format`"},
      {json::array(),
       "serialization error: invalid length 0, expected struct ProjectExportInput with 3 elements"},
      {nullptr, "serialization error: invalid type: null, expected struct ProjectExportInput"},
      {{{"format", "json"}, {"scope", {{"statuses", "done"}}}},
       "serialization error: invalid type: string \"done\", expected a sequence"},
  };
  for (const auto& c : cases) {
    auto out = run("project.export", c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_EQ(out.error().message(), c.message);
  }
}

// A task file without front matter makes the store's export fail, and the op returns that Parse
// error unchanged instead of wrapping it as a serialization error.
TEST_F(ProjectExport, StoreFailuresPassThrough) {
  put("tasks/T-003.md", "no front matter\n");
  auto out = run("project.export", {{"format", "json"}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), error::ErrorKind::Parse);
}

TEST(ProjectExportSchemas, InputAndOutputDocuments) {
  ProjectExportOp op;
  json in = op.input_schema();
  // The status slug type is the one every task schema shares.
  EXPECT_EQ(in["$defs"]["TaskStatus"]["type"], "string");
  // Only the type of the shared TaskStatus definition is checked before it is erased, so the
  // remaining schema can be compared as exact text.
  in["$defs"].erase("TaskStatus");
  EXPECT_EQ(
      in.dump(),
      R"({"$defs":{"ProjectExportFormatInput":{"enum":["json","ndjson"],"type":"string"},)"
      R"("ProjectExportScopeInput":{"properties":{)"
      R"("statuses":{"default":null,"items":{"$ref":"#/$defs/TaskStatus"},"type":["array","null"]},)"
      R"("tags":{"default":null,"items":{"type":"string"},"type":["array","null"]}},"type":"object"}},)"
      R"("$schema":"https://json-schema.org/draft/2020-12/schema",)"
      R"("properties":{"format":{"$ref":"#/$defs/ProjectExportFormatInput"},)"
      R"("include_docs":{"default":true,"type":"boolean"},)"
      R"("scope":{"anyOf":[{"$ref":"#/$defs/ProjectExportScopeInput"},{"type":"null"}],"default":null}},)"
      R"("required":["format"],"title":"ProjectExportInput","type":"object"})");

  // The output is an object whose required string "body" carries a description. Only its opening
  // sentence is pinned, since rfind at position 0 tests for a prefix.
  json out = op.output_schema();
  EXPECT_EQ(out["title"], "ProjectExportOutput");
  EXPECT_EQ(out["required"], json::parse(R"(["body"])"));
  const std::string description = out["properties"]["body"]["description"];
  EXPECT_EQ(
      description.rfind("Full export body as text (JSON pretty-printed, or NDJSON one row\nper line).", 0),
      0u);
  EXPECT_EQ(out["properties"]["body"]["type"], "string");
}

}  // namespace
}  // namespace vostrel::ops::reads
