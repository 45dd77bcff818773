// The set of published types and the shape every document shares.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/schema.h"
#include "schema/types.h"

namespace vostrel::schema::export_ {
namespace {

using nlohmann::json;

// type_schemas() runs once for all tests here; as a std::map it iterates in byte order of the
// names, which the listing test depends on.
const std::map<std::string, json>& types() {
  static const auto all = type_schemas();
  return all;
}

// Returns member names in stored order, which nlohmann::json keeps sorted by key, so expected
// lists below are written sorted.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Byte order puts "AdminIndexStats" before "AppSettings" ('d' < 'p') and "NotificationSettings"
// before "NotifyPermission" ('i' < 'y'). EntityId, CustomFieldKind, McpToolContribution,
// PanelDescriptor and PanelLocation appear only as definitions inside other documents and are
// absent from this list.
TEST(TypeCatalogue, PublishesExactlyTheFortyFiveTypesInNameOrder) {
  const std::vector<std::string> expected = {"ActivityItem",
                                             "AdminIndexStats",
                                             "AppSettings",
                                             "Attachment",
                                             "AvatarTone",
                                             "ChecklistItem",
                                             "CloseAction",
                                             "Comment",
                                             "Counters",
                                             "CustomField",
                                             "DocCreateOutput",
                                             "DocDuplicateOutput",
                                             "DocFile",
                                             "DocMoveOutput",
                                             "DocNodeKind",
                                             "DocTreeNode",
                                             "EpicFile",
                                             "EpicMetadata",
                                             "ExplorerNode",
                                             "ExplorerNodeKind",
                                             "FolderCreateOutput",
                                             "FolderDeleteOutput",
                                             "FolderMoveOutput",
                                             "Identity",
                                             "Language",
                                             "MilestoneFile",
                                             "MilestoneMetadata",
                                             "NotificationCategories",
                                             "NotificationCategory",
                                             "NotificationSettings",
                                             "NotifyPermission",
                                             "NotifySendInput",
                                             "NotifySendResult",
                                             "PluginManifest",
                                             "ProjectFile",
                                             "QuietHoursSettings",
                                             "SprintFile",
                                             "SprintMetadata",
                                             "StartupSettings",
                                             "StatusDef",
                                             "TaskFile",
                                             "TaskMetadata",
                                             "TaskPriority",
                                             "TaskStatus",
                                             "TraySettings"};
  std::vector<std::string> names;
  for (const auto& [name, document] : types()) names.push_back(name);
  // Comparing whole vectors pins both the set and the order, so a new published type must go in at
  // its sorted place.
  EXPECT_EQ(names, expected);
}

TEST(TypeCatalogue, EveryDocumentIsTitledByItsNameAndCarriesTheDialect) {
  for (const auto& [name, document] : types()) {
    SCOPED_TRACE(name);
    // The title always matches the map key the document is filed under.
    EXPECT_EQ(document.at("title"), name);
    EXPECT_EQ(document.at("$schema"), ::vostrel::json::kSchemaDialect);
    EXPECT_FALSE(document.contains("$id"));
    // A document with nothing to define omits "$defs" rather than writing an empty object.
    if (document.contains("$defs")) {
      EXPECT_FALSE(document["$defs"].empty());
      // A type refers to itself through "#", as DocTreeNode's children do, never through a
      // definition of its own name.
      EXPECT_FALSE(document["$defs"].contains(name)) << "a type never defines itself";
      for (const auto& [def, schema] : document["$defs"].items()) {
        // Definitions are bare schemas; only the outer document carries the dialect and a title.
        EXPECT_FALSE(schema.contains("$schema")) << def;
        EXPECT_FALSE(schema.contains("title")) << def;
      }
    }
  }
}

// The named types each document collects under "$defs".
TEST(TypeCatalogue, DefinitionsHoldEveryNamedTypeReachedAndNothingElse) {
  struct Case {
    const char* type;
    std::vector<std::string> defs;
  };
  // TaskFile and DocFile share TaskMetadata's five definitions plus TaskMetadata itself.
  const std::vector<std::string> task_defs = {"Attachment",   "ChecklistItem", "EntityId",
                                              "TaskMetadata", "TaskPriority",  "TaskStatus"};
  // Definitions are flattened into one level: ProjectFile lists CustomFieldKind, reached only
  // through CustomField, and AppSettings lists NotificationCategories and QuietHoursSettings,
  // reached through NotificationSettings.
  const std::vector<Case> cases = {
      {"ProjectFile", {"Counters", "CustomField", "CustomFieldKind", "StatusDef"}},
      {"TaskMetadata", {"Attachment", "ChecklistItem", "EntityId", "TaskPriority", "TaskStatus"}},
      {"TaskFile", task_defs},
      {"DocFile", task_defs},
      {"Comment", {"EntityId"}},
      {"SprintFile", {"EntityId", "SprintMetadata"}},
      {"MilestoneFile", {"EntityId", "MilestoneMetadata"}},
      {"EpicFile", {"EntityId", "EpicMetadata"}},
      {"AppSettings",
       {"AvatarTone", "CloseAction", "Identity", "Language", "NotificationCategories", "NotificationSettings",
        "QuietHoursSettings", "StartupSettings", "TraySettings"}},
      {"NotificationSettings", {"NotificationCategories", "QuietHoursSettings"}},
      {"NotifySendInput", {"NotificationCategory"}},
      {"NotifySendResult", {"NotifyPermission"}},
      {"PluginManifest", {"McpToolContribution", "PanelDescriptor", "PanelLocation"}},
      {"DocTreeNode", {"DocNodeKind"}},
      {"ExplorerNode", {"ExplorerNodeKind"}},
      // No named type reached: no "$defs" at all.
      {"ActivityItem", {}},
      {"AdminIndexStats", {}},
      {"Counters", {}},
      {"ChecklistItem", {}},
      {"FolderMoveOutput", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const json& document = types().at(c.type);
    // A missing "$defs" compares as an empty list; the dialect test above separately rules out an
    // empty "$defs", so the empty cases mean the member is absent.
    EXPECT_EQ(document.contains("$defs") ? keys_of(document["$defs"]) : std::vector<std::string>{}, c.defs);
  }
}

TEST(TypeCatalogue, EnumerationAndStringDocumentsHaveNoPropertiesOrDefinitions) {
  // String-valued types, whether enumerated, documented through oneOf or open, carry neither
  // properties nor definitions.
  for (const char* name : {"TaskPriority", "TaskStatus", "Language", "AvatarTone", "CloseAction",
                           "DocNodeKind", "ExplorerNodeKind", "NotifyPermission", "NotificationCategory"}) {
    SCOPED_TRACE(name);
    const json& document = types().at(name);
    EXPECT_FALSE(document.contains("properties"));
    EXPECT_FALSE(document.contains("$defs"));
  }
  // No enum restricts TaskStatus, so any string slug validates.
  EXPECT_FALSE(types().at("TaskStatus").contains("enum")) << "any status slug is valid";
  EXPECT_EQ(types().at("TaskStatus").at("type"), "string");
}

TEST(TypeCatalogue, RecordsWhoseFieldsAllHaveDefaultsRequireNothing) {
  for (const char* name : {"Counters", "StartupSettings", "QuietHoursSettings", "NotificationSettings",
                           "NotificationCategories", "AppSettings"}) {
    SCOPED_TRACE(name);
    // A record whose fields all have defaults omits "required" altogether rather than writing an
    // empty array.
    EXPECT_FALSE(types().at(name).contains("required"));
  }
}

// Forms worth pinning one by one: a property's schema inside its document.
TEST(TypeCatalogue, PropertySchemasTakeTheirDeclaredForms) {
  struct Case {
    const char* type;
    const char* property;
    const char* schema;
  };
  // Each case compares a whole property schema, and JSON equality ignores member order, so the
  // literals need not be sorted. They pin nullable references as anyOf with null, nullable scalars
  // as a two-type array, unsigned widths as a format with minimum 0 (uint8 also gets maximum 255),
  // a self-reference as "#", and the contrast between body, which carries "default": null, and
  // reason, which has no default.
  const Case cases[] = {
      {"TaskMetadata", "parent_id", R"({"anyOf": [{"$ref": "#/$defs/EntityId"}, {"type": "null"}]})"},
      {"TaskMetadata", "depends_on", R"({"items": {"type": "string"}, "type": "array"})"},
      {"TaskMetadata", "story_points", R"({"format": "uint32", "minimum": 0, "type": ["integer", "null"]})"},
      {"ProjectFile", "schema_version",
       R"({"default": 1, "description": "Schema version of the on-disk file. Missing in older files; load treats it as `1`.",
           "format": "uint32", "minimum": 0, "type": "integer"})"},
      {"NotificationSettings", "lead_days",
       R"({"default": 1, "format": "uint8", "maximum": 255, "minimum": 0, "type": "integer"})"},
      {"NotifySendInput", "body", R"({"default": null, "type": ["string", "null"]})"},
      {"NotifySendResult", "reason", R"({"type": ["string", "null"]})"},
      {"Identity", "avatar_tone",
       R"({"$ref": "#/$defs/AvatarTone", "default": "blue", "description": "Avatar accent tone used by UI affordances (sidebar avatar, comment\nauthorship chips). Back-compat: settings.json written before this field\nexisted deserialize to the default tone."})"},
      {"MilestoneMetadata", "parent_id",
       R"({"anyOf": [{"$ref": "#/$defs/EntityId"}, {"type": "null"}], "description": "Optional epic/task this milestone hangs under on a Gantt trail."})"},
      {"DocTreeNode", "children", R"({"items": {"$ref": "#"}, "type": "array"})"},
      {"FolderDeleteOutput", "deleted_count", R"({"format": "uint", "minimum": 0, "type": "integer"})"},
      {"AdminIndexStats", "last_indexed_at",
       R"({"description": "Latest `last_indexed_at` timestamp across all `files_meta` rows.", "format": "date-time", "type": ["string", "null"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.property);
    // at() throws when a type or property is missing, and gtest reports that as a failure of this
    // test.
    EXPECT_EQ(types().at(c.type).at("properties").at(c.property), json::parse(c.schema));
  }
}

TEST(TypeCatalogue, PluginManifestNestedTypesAndDefaults) {
  const json& manifest = types().at("PluginManifest");
  // Array equality is order-sensitive, so the required names must match their declared order, not
  // a sorted one.
  EXPECT_EQ(manifest.at("required"), json::parse(R"(["id", "name", "version", "manifest_version"])"));
  for (const char* list : {"permissions", "mcp_tools", "panels"}) {
    // Each of the three lists defaults to an empty array.
    EXPECT_EQ(manifest.at("properties").at(list).at("default"), json::array()) << list;
  }
  EXPECT_FALSE(manifest.contains("description"));
  const json& defs = manifest.at("$defs");
  // input_schema has a description but no type, so any value is accepted for it.
  EXPECT_EQ(defs.at("McpToolContribution"), json::parse(R"({
      "properties": {
        "description": {"type": "string"},
        "input_schema": {"description": "Optional JSON Schema for the tool's input. Skipped for v1 stub\nrunner — recorded for future activation."},
        "name": {"type": "string"}},
      "required": ["name", "description"],
      "type": "object"})"));
  EXPECT_EQ(defs.at("PanelLocation"), json::parse(R"({"enum": ["settings", "sidebar"], "type": "string"})"));
}

TEST(TypeCatalogue, EnumerationsWithDocumentedValuesUseOneOf) {
  // The whole document is compared: each described value becomes its own const branch under oneOf,
  // and there is no top-level type.
  EXPECT_EQ(types().at("CloseAction"), json::parse(R"({
      "$schema": "https://json-schema.org/draft/2020-12/schema",
      "oneOf": [
        {"const": "ask", "description": "Ask the user via the first-time-close prompt.", "type": "string"},
        {"const": "exit", "description": "Quit the process.", "type": "string"},
        {"const": "minimize", "description": "Hide the window; keep the app running in the tray.", "type": "string"}],
      "title": "CloseAction"})"));
  // ExplorerNodeKind mixes both forms: its thirteen undescribed values stay together in one enum
  // branch, and the described "section" value gets a const branch of its own.
  const json& kinds = types().at("ExplorerNodeKind").at("oneOf");
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].at("enum").size(), 13u);
  EXPECT_EQ(
      kinds[1],
      json::parse(
          R"({"const": "section", "description": "Synthetic top-level grouping (Tasks / Epics / Sprints / Milestones / Docs).", "type": "string"})"));
}

}  // namespace
}  // namespace vostrel::schema::export_
