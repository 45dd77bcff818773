/*
 * Checks the JSON written for graph nodes and snapshots, the readers that turn JSON back into
 * `NodeKind` and `Relation`, and the JSON schemas of both enums. Optional node members that are
 * unset are left out, and object keys come out in sorted order (nlohmann's default object is a
 * `std::map`), which is why `edges` precedes `nodes`. The readers accept a plain lowercase name or
 * an object with one key whose value is null. Any other shape fails with a `Serde` error that
 * lists the accepted names.
 */
#include "graph/types.h"

#include <gtest/gtest.h>

namespace vostrel::graph::types {
namespace {

using nlohmann::json;

TEST(GraphJson, NodesLeaveAbsentOptionalMembersOut) {
  // Only id, kind, label and created_at are set, so status, color and priority must not appear in
  // the output at all.
  GraphNode bare{.id = "T-1", .kind = NodeKind::Task, .label = "Fix", .created_at = "c"};
  EXPECT_EQ(json(bare).dump(), R"x({"created_at":"c","id":"T-1","kind":"task","label":"Fix"})x");

  GraphNode epic{.id = "epic:E-1",
                 .kind = NodeKind::Epic,
                 .label = "Auth",
                 .status = "active",
                 .color = "#ff0000",
                 .created_at = "c"};
  EXPECT_EQ(
      json(epic).dump(),
      R"x({"color":"#ff0000","created_at":"c","id":"epic:E-1","kind":"epic","label":"Auth","status":"active"})x");

  // The task priority is written as its lowercase name, here `critical`.
  GraphNode task{.id = "T-2",
                 .kind = NodeKind::Task,
                 .label = "x",
                 .status = "todo",
                 .priority = vostrel::parser::task::TaskPriority::Critical,
                 .created_at = "c"};
  EXPECT_EQ(
      json(task).dump(),
      R"x({"created_at":"c","id":"T-2","kind":"task","label":"x","priority":"critical","status":"todo"})x");
}

TEST(GraphJson, SnapshotListsEdgesBeforeNodes) {
  // Even an empty snapshot writes both arrays, empty.
  EXPECT_EQ(json(GraphSnapshot{}).dump(), R"x({"edges":[],"nodes":[]})x");
  GraphSnapshot s;
  s.nodes.push_back({.id = "tag:ui", .kind = NodeKind::Tag, .label = "#ui", .created_at = "c"});
  s.edges.push_back({.id = "tag:T-1->tag:ui",
                     .source = "T-1",
                     .target = "tag:ui",
                     .relation = Relation::TagMember,
                     .created_at = "d"});
  EXPECT_EQ(
      json(s).dump(),
      R"x({"edges":[{"created_at":"d","id":"tag:T-1->tag:ui","relation":"tag-member","source":"T-1","target":"tag:ui"}],"nodes":[{"created_at":"c","id":"tag:ui","kind":"tag","label":"#ui"}]})x");
}

TEST(EnumReaders, AcceptNamesAndUnitVariantObjects) {
  EXPECT_EQ(node_kind_from_json("doc"), NodeKind::Doc);
  // An object with a single key and a null value is read as the variant that key names.
  EXPECT_EQ(node_kind_from_json(json::parse(R"({"tag": null})")), NodeKind::Tag);
  EXPECT_EQ(relation_from_json("depends-on"), Relation::DependsOn);
  EXPECT_EQ(relation_from_json(json::parse(R"({"epic-member": null})")), Relation::EpicMember);
  // Round trip over every enumerator: each name `to_string` gives must be read back as the same
  // value.
  for (Relation r : kAllRelations) EXPECT_EQ(relation_from_json(to_string(r)), r);
  for (NodeKind k : kAllNodeKinds) EXPECT_EQ(node_kind_from_json(to_string(k)), k);
}

TEST(EnumReaders, RejectEverythingElseAsSerdeErrors) {
  // Rejected shapes: a capitalized name, two keys, no keys, a non-null value, a number, null and
  // an array.
  const char* bad_kinds[] = {
      R"("Task")", R"({"task": null, "doc": null})", R"({})", R"({"task": 1})", "3", "null", R"(["task"])"};
  for (const char* text : bad_kinds) {
    auto r = node_kind_from_json(json::parse(text));
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().kind(), error::ErrorKind::Serde) << text;
  }
  // The error lists the accepted names in declaration order and quotes the rejected text as given.
  EXPECT_EQ(node_kind_from_json("Task").error().text(),
            "unknown variant `Task`, expected one of `task`, `doc`, `tag`, `epic`");
  EXPECT_EQ(relation_from_json("depends_on").error().text(),
            "unknown variant `depends_on`, expected one of `depends-on`, `wikilink`, "
            "`tag-member`, `epic-member`");
  // A valid name is still rejected when its value is an empty object rather than null.
  EXPECT_FALSE(relation_from_json(json::parse(R"({"wikilink": {}})")));
}

TEST(EnumSchemas, RelationEndsWithADescribedConstant) {
  EXPECT_EQ(node_kind_schema().dump(), R"x({"enum":["task","doc","tag","epic"],"type":"string"})x");
  // Three relations share one plain string enum; `epic-member` stands alone as a `const` so that
  // it can carry its direction description.
  EXPECT_EQ(
      relation_schema().dump(),
      R"x({"oneOf":[{"enum":["depends-on","wikilink","tag-member"],"type":"string"},{"const":"epic-member","description":"Epic membership. Direction is epic → task (source = epic, target = task).","type":"string"}]})x");
}

}  // namespace
}  // namespace vostrel::graph::types
