// The OpenAPI document: its fixed members, one POST path per operation, and
// embedded schemas whose references resolve inside the document.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "schema/bundle.h"
#include "schema/openapi.h"

namespace vostrel::schema::export_ {
namespace {

using nlohmann::json;

// Builds the bundle on first call and keeps it in a function-local static, so every test here
// reads one shared const object and the build runs at most once per test binary.
const Bundle& default_bundle() {
  static const Bundle bundle = build_bundle();
  return bundle;
}

// One operation whose input refers to a definition and to itself, inside a
// nested object too; its output is the any-value document.
TEST(OpenApi, SkeletonOfOneOperationIsExact) {
  // Here the map key and the first field of OperationSchemas carry the same dotted name; the
  // second field becomes x-side-effect-class.
  std::map<std::string, OperationSchemas> operations;
  // The input has $schema, one definition, a whole-document "#" inside array items and a
  // "#/$defs/Kind" reference. The expected text drops $schema and roots each reference at the
  // request-body schema, escaping "/" as "~1" per JSON Pointer: "#" becomes
  // "#/paths/~1ops~1tree_read/post/requestBody/content/application~1json/schema", and the
  // definition reference adds "/$defs/Kind" to that. The enum value "a/b" is not a reference and
  // keeps its slash.
  operations.emplace(
      "tree.read", OperationSchemas{"tree.read", "readonly", json::parse(R"({
      "$defs": {"Kind": {"enum": ["a/b", "c"], "type": "string"}},
      "$schema": "https://json-schema.org/draft/2020-12/schema",
      "properties": {"children": {"items": {"$ref": "#"}, "type": "array"},
                     "kind": {"$ref": "#/$defs/Kind"}},
      "title": "Node",
      "type": "object"})"),
                                    json::parse(R"({"$schema": "https://json-schema.org/draft/2020-12/schema",
                                                      "title": "AnyValue"})")});
  // Members appear in key order with two-space indentation and a closing newline; "tree.read"
  // becomes "/ops/tree_read", and the output schema, reduced to its title, sits under the single
  // "200" response.
  const std::string expected = R"({
  "info": {
    "description": "Schema-derived contract for every operation exposed via the desktop app's IPC bridge, the vostrel CLI, and the MCP server.",
    "title": "Vostrel Operations API",
    "version": "0.5.0"
  },
  "openapi": "3.1.0",
  "paths": {
    "/ops/tree_read": {
      "post": {
        "operationId": "tree.read",
        "requestBody": {
          "content": {
            "application/json": {
              "schema": {
                "$defs": {
                  "Kind": {
                    "enum": [
                      "a/b",
                      "c"
                    ],
                    "type": "string"
                  }
                },
                "properties": {
                  "children": {
                    "items": {
                      "$ref": "#/paths/~1ops~1tree_read/post/requestBody/content/application~1json/schema"
                    },
                    "type": "array"
                  },
                  "kind": {
                    "$ref": "#/paths/~1ops~1tree_read/post/requestBody/content/application~1json/schema/$defs/Kind"
                  }
                },
                "title": "Node",
                "type": "object"
              }
            }
          },
          "required": true
        },
        "responses": {
          "200": {
            "content": {
              "application/json": {
                "schema": {
                  "title": "AnyValue"
                }
              }
            },
            "description": "Operation result"
          }
        },
        "x-side-effect-class": "readonly"
      }
    }
  }
}
)";
  // Comparing the whole text pins the fixed info block, the openapi version and every generated
  // member at once.
  EXPECT_EQ(file_text(build_openapi(operations)), expected);
}

TEST(OpenApi, PathsAreSortedByTheirTextWhichCanDifferFromNameOrder) {
  std::map<std::string, OperationSchemas> operations;
  for (const char* name : {"a.b", "a_a"}) {
    operations.emplace(name, OperationSchemas{name, "mutating", json::object(), json::object()});
  }
  const json document = build_openapi(operations);
  // "." sorts before "_" among names, but "/ops/a_a" before "/ops/a_b".
  std::vector<std::string> paths;
  // nlohmann::json keeps object members sorted by key, so items() lists paths in their text order
  // whatever order they went in.
  for (const auto& [path, item] : document.at("paths").items()) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/ops/a_a", "/ops/a_b"}));
  // The dotted name survives as operationId even though the path replaced its dot.
  EXPECT_EQ(document.at("paths").at("/ops/a_b").at("post").at("operationId"), "a.b");
}

TEST(OpenApi, DefaultRegistryHasOnePostPathPerOperation) {
  const Bundle& bundle = default_bundle();
  const json& paths = bundle.openapi.at("paths");
  // Equal counts plus the lookup below mean each operation has its own path; two names sharing a
  // stem would leave fewer paths than operations.
  EXPECT_EQ(paths.size(), bundle.operations.size());
  for (const auto& [name, record] : bundle.operations) {
    SCOPED_TRACE(name);
    const json& item = paths.at("/ops/" + operation_stem(name));
    // A path item holding more than the post member ends the test here.
    ASSERT_EQ(item.size(), 1u);
    const json& post = item.at("post");
    EXPECT_EQ(post.at("operationId"), name);
    EXPECT_EQ(post.at("x-side-effect-class"), record.side_effect_class);
    EXPECT_EQ(post.at("requestBody").at("required"), true);
    EXPECT_EQ(post.at("responses").size(), 1u);
  }
  struct Case {
    const char* path;
    const char* operation;
    const char* side_effect;
  };
  // Spot checks on one mutating and one readonly operation; a name without a dot keeps its text as
  // the stem.
  for (const Case& c : {Case{"/ops/project_update_fields", "project.update_fields", "mutating"},
                        Case{"/ops/search", "search", "readonly"}}) {
    const json& post = paths.at(c.path).at("post");
    EXPECT_EQ(post.at("operationId"), c.operation);
    EXPECT_EQ(post.at("x-side-effect-class"), c.side_effect);
  }
}

// Collects every "$ref" value and whether any "$schema" is left.
void walk(const json& value, std::vector<std::string>& refs, bool& has_schema) {
  if (value.is_object()) {
    // Or-ing keeps the flag true once any object anywhere holds "$schema".
    has_schema = has_schema || value.contains("$schema");
    for (const auto& [key, member] : value.items()) {
      // A string "$ref" is recorded, not descended into; a "$ref" of another kind is walked like
      // any member.
      if (key == "$ref" && member.is_string()) {
        refs.push_back(member.get<std::string>());
      } else {
        walk(member, refs, has_schema);
      }
    }
  } else if (value.is_array()) {
    // Scalars end the recursion; arrays pass each element on with the same accumulators.
    for (const auto& item : value) walk(item, refs, has_schema);
  }
}

TEST(OpenApi, EveryReferenceOfTheDefaultDocumentResolvesInsideIt) {
  const json& document = default_bundle().openapi;
  std::vector<std::string> refs;
  bool has_schema = false;
  walk(document, refs, has_schema);
  EXPECT_FALSE(has_schema);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(refs.empty());
  for (const auto& ref : refs) {
    SCOPED_TRACE(ref);
    ASSERT_TRUE(ref.starts_with("#/paths/"));
    // substr(1) drops the "#", leaving a pointer whose "~1" escapes json_pointer turns back into
    // "/" before contains resolves it.
    EXPECT_TRUE(document.contains(json::json_pointer(ref.substr(1))));
  }
}

TEST(OpenApi, OperationFilesKeepTheirOwnReferencesAndDialect) {
  const auto& task_activity = default_bundle().operations.at("task.activity");
  // The record keeps its own dialect and "#/$defs/..." form, so the rewriting seen in the document
  // leaves the record's schema unchanged.
  EXPECT_TRUE(task_activity.output.contains("$schema"));
  EXPECT_EQ(task_activity.output.at("items").at("$ref"), "#/$defs/ActivityItem");
}

}  // namespace
}  // namespace vostrel::schema::export_
