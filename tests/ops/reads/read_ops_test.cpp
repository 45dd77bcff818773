/*
 * Tests the "search" and "graph.read" read operations as run through the runner with the default
 * registry. Previews return no changes even for input that execute would reject, and undo accepts
 * any payload. Bad input yields serialization errors. An empty index yields empty results. The
 * graph input decodes into its builder's fields, and the input schemas match fixed text.
 */
#include <gtest/gtest.h>

#include "graph/types.h"
#include "json/schema.h"
#include "ops/reads/graph_read.h"
#include "ops/reads/search.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "ops/test_context.h"

namespace vostrel::ops::reads {
namespace {

class ReadOps : public testing::ContextFixture {
 protected:
  // Passes the preview flag as the second execute option and leaves the first unset, so the same
  // helper drives both execute and preview calls.
  Result<runner::OperationResult> run(std::string_view name, nlohmann::json input, bool preview = false) {
    return runner::execute_op(ctx(), reg_, name, std::move(input), {std::nullopt, preview});
  }
  registry::Registry reg_ = registry::default_registry();
};

// Null input makes search fail to decode on execute, yet its preview still succeeds with no
// changes. Undo with arbitrary bytes reports success for both ops.
TEST_F(ReadOps, EmptyPreviewForInputsExecuteRefuses) {
  for (auto name : {"search", "graph.read"}) {
    auto result = run(name, nullptr, true);
    ASSERT_TRUE(result) << name;
    EXPECT_TRUE(std::get<preview::OperationPreview>(*result).changes.empty());
    EXPECT_TRUE(reg_.get(name)->undo(ctx(), "\x01 anything"));
  }
}

TEST_F(ReadOps, SearchInputErrorsAreSerde) {
  struct Case {
    nlohmann::json input;
    const char* message;
  };
  for (const Case& c : {
           Case{nlohmann::json::array(),
                "serialization error: invalid length 0, expected struct SearchInput with 3 elements"},
           Case{nlohmann::json::object(), "serialization error: missing field `query`"},
           Case{nullptr, "serialization error: invalid type: null, expected struct SearchInput"},
           Case{{{"query", 5}}, "serialization error: invalid type: integer `5`, expected a string"},
       }) {
    auto result = run("search", c.input);
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().message(), c.message);
  }
}

// Limit 0, a null include_docs and the positional form ("", 5, false) all decode. On an empty
// index each gives an empty array rather than an error.
TEST_F(ReadOps, SearchOnAnEmptyIndexGivesAnEmptyArray) {
  for (auto input : {nlohmann::json{{"query", "hello"}},
                     nlohmann::json{{"query", "hello"}, {"include_docs", nullptr}, {"limit", 0}},
                     nlohmann::json::array({"", 5, false})}) {
    auto result = run("search", input);
    ASSERT_TRUE(result) << input << ": " << result.error().message();
    EXPECT_EQ(std::get<runner::ReadResult>(*result).output, nlohmann::json::array());
  }
}

// Absent keys leave every optional unset, and the unknown key "x" is ignored. An empty relations
// array stays present, which differs from absent. Node kinds are accepted only in lower case.
TEST_F(ReadOps, GraphReadDecodesIntoTheBuildersInput) {
  auto all = json::decode_input<GraphReadInput>(nlohmann::json::object());
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->focus_id || all->depth || all->kinds || all->relations);

  auto some = json::decode_input<GraphReadInput>({{"focus_id", "T-1"},
                                                  {"depth", 9},
                                                  {"kinds", {"task", "tag"}},
                                                  {"relations", nlohmann::json::array()},
                                                  {"x", 1}});
  ASSERT_TRUE(some);
  EXPECT_EQ(some->focus_id, "T-1");
  EXPECT_EQ(some->depth, 9u);
  EXPECT_EQ(some->kinds,
            (std::vector<graph::types::NodeKind>{graph::types::NodeKind::Task, graph::types::NodeKind::Tag}));
  EXPECT_EQ(some->relations, std::vector<graph::types::Relation>{});

  auto bad = json::decode_input<GraphReadInput>({{"kinds", {"Task"}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "serialization error: unknown variant `Task`, expected one of `task`, `doc`, `tag`, `epic`");

  // Unfiltered on an empty index, graph.read returns an object with empty edge and node arrays.
  auto empty = run("graph.read", nlohmann::json::object());
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(std::get<runner::ReadResult>(*empty).output.dump(), R"x({"edges":[],"nodes":[]})x");
}

// The search schema requires only query. The graph schema requires nothing, and its depth is a
// uint32, unlike search's plain uint limit.
TEST(ReadOpSchemas, MatchThePublishedForms) {
  nlohmann::json search = SearchOp().input_schema();
  EXPECT_EQ(search.dump(),
            R"x({"$schema":"https://json-schema.org/draft/2020-12/schema",)x"
            R"x("properties":{"include_docs":{"default":null,"type":["boolean","null"]},)x"
            R"x("limit":{"default":null,"format":"uint","minimum":0,"type":["integer","null"]},)x"
            R"x("query":{"type":"string"}},"required":["query"],"title":"SearchInput","type":"object"})x");

  nlohmann::json graph = GraphReadOp().input_schema();
  EXPECT_EQ(graph["title"], "GraphReadInput");
  EXPECT_FALSE(graph.contains("required"));
  EXPECT_EQ(graph["$defs"]["NodeKind"], graph::types::node_kind_schema());
  EXPECT_EQ(graph["$defs"]["Relation"], graph::types::relation_schema());
  EXPECT_EQ(graph["properties"]["depth"].dump(),
            R"x({"default":null,"format":"uint32","minimum":0,"type":["integer","null"]})x");
  EXPECT_EQ(graph["properties"]["kinds"].dump(),
            R"x({"default":null,"items":{"$ref":"#/$defs/NodeKind"},"type":["array","null"]})x");
}

}  // namespace
}  // namespace vostrel::ops::reads
