/*
 * Defines the JSON binding of the plugin records and the helpers around manifests. Each
 * bound_record builds its field table once, in a function-local static, and hands back a reference
 * to that same table on later calls. The PluginManifest table reaches the tool and panel tables
 * through record_of, and PluginListEntry reaches the manifest table the same way. parse_manifest
 * decodes through these tables. placeholder_manifest and listed_input_schema supply fallbacks for
 * an invalid manifest and for an unusable tool schema.
 */
#include "plugins/types.h"

namespace vostrel::plugins::types {

using json::Default;
using json::Kind;

namespace {
// Optional members also take "unset" when a positional array ends before
// them, without the schema showing a default.
Default unset() { return Default::unpublished(nullptr); }
}  // namespace

std::string_view to_string(PanelLocation location) {
  // Any value other than Sidebar gives "settings".
  return location == PanelLocation::Sidebar ? "sidebar" : "settings";
}

const json::Enumeration& panel_location_type() {
  // The names are listed in the enum's declaration order; the enumeration is built once, and every
  // caller gets the same object.
  static const json::Enumeration type = json::Enumeration("PanelLocation").values({"settings", "sidebar"});
  return type;
}

const json::BoundRecord<McpToolContribution>& bound_record(std::type_identity<McpToolContribution>) {
  // Only input_schema takes the unset default; name and description are given none.
  static const auto r =
      json::BoundRecord<McpToolContribution>("McpToolContribution")
          .field("name", &McpToolContribution::name, Kind::string())
          .field("description", &McpToolContribution::description, Kind::string())
          .field("input_schema", &McpToolContribution::input_schema, Kind::optional(Kind::any()), unset(),
                 "Optional JSON Schema for the tool's input. Skipped for v1 stub\n"
                 "runner — recorded for future activation.")
          .omit_unset();
  return r;
}

const json::BoundRecord<PanelDescriptor>& bound_record(std::type_identity<PanelDescriptor>) {
  // Every field is given no default, and location is read through the PanelLocation enumeration,
  // which maps "sidebar" to Sidebar and any other text to Settings.
  static const auto r = json::BoundRecord<PanelDescriptor>("PanelDescriptor")
                            .field("id", &PanelDescriptor::id, Kind::string())
                            .field("label", &PanelDescriptor::label, Kind::string())
                            .field("location", &PanelDescriptor::location, Kind::ref(panel_location_type()));
  return r;
}

const json::BoundRecord<PluginManifest>& bound_record(std::type_identity<PluginManifest>) {
  // The optional texts take unset(), the three lists default to an empty JSON array, and id, name,
  // version and manifest_version are given no default.
  static const auto r =
      json::BoundRecord<PluginManifest>("PluginManifest")
          .field("id", &PluginManifest::id, Kind::string(),
                 "Stable plugin identifier. Used as the directory name + the audit\n"
                 "actor (`plugin:<id>`).")
          .field("name", &PluginManifest::name, Kind::string())
          .field("version", &PluginManifest::version, Kind::string())
          .field("author", &PluginManifest::author, Kind::optional(Kind::string()), unset())
          .field("description", &PluginManifest::description, Kind::optional(Kind::string()), unset())
          .field("entry", &PluginManifest::entry, Kind::optional(Kind::string()), unset(),
                 "Relative path to the plugin entry point inside its folder.\n"
                 "Reserved for the v2 WASM runner; v1 records it but doesn't load it.")
          .field("permissions", &PluginManifest::permissions, Kind::list(Kind::string()),
                 Default(nlohmann::json::array()),
                 "Op names the plugin asks to call. Must be read-only ops in v1.")
          .field("mcp_tools", &PluginManifest::mcp_tools,
                 Kind::list(Kind::ref(json::record_of<McpToolContribution>())),
                 Default(nlohmann::json::array()),
                 "MCP tools the plugin contributes. Surfaced via the MCP server's\n"
                 "`tools/list` after the built-in 15 ops; calls route through the\n"
                 "(stub) plugin runner.")
          .field("panels", &PluginManifest::panels, Kind::list(Kind::ref(json::record_of<PanelDescriptor>())),
                 Default(nlohmann::json::array()),
                 "UI panels the plugin declares. Surfaced in the Plugins settings\n"
                 "tab; actual rendering ships with the v2 runner.")
          .field("manifest_version", &PluginManifest::manifest_version, Kind::u32(),
                 "Schema version of the manifest itself. Always `1` for v1.")
          .omit_unset();
  return r;
}

const json::BoundRecord<PluginListEntry>& bound_record(std::type_identity<PluginListEntry>) {
  // error is optional with no default, fitting the rule that a valid entry carries no error text.
  static const auto r =
      json::BoundRecord<PluginListEntry>("PluginListEntry")
          .field("manifest", &PluginListEntry::manifest, Kind::ref(json::record_of<PluginManifest>()))
          .field("valid", &PluginListEntry::valid, Kind::boolean())
          .field("error", &PluginListEntry::error, Kind::optional(Kind::string()))
          .field("enabled", &PluginListEntry::enabled, Kind::boolean())
          .omit_unset();
  return r;
}

std::expected<PluginManifest, std::string> parse_manifest(std::string_view text) {
  // A failure yields only a message string; discover_in's reader wraps it as a manifest_parse
  // error naming the folder.
  return json::record_of<PluginManifest>().decode_file_text(text);
}

PluginManifest placeholder_manifest(const std::string& folder) {
  // The lists stay empty and the optional texts unset; manifest_version is set to 1 explicitly,
  // which is also the member's default.
  PluginManifest m;
  m.id = folder;
  m.name = folder;
  m.version = "0.0.0";
  m.manifest_version = 1;
  return m;
}

nlohmann::json listed_input_schema(const McpToolContribution& tool) {
  // The declared schema passes through only when it is an object whose "type" member exists and
  // equals "object"; e.g. {"type": "array"}, a bare string or a missing schema all give {"type":
  // "object"}.
  if (tool.input_schema && tool.input_schema->is_object()) {
    auto type = tool.input_schema->find("type");
    // Comparing the JSON value with a string literal is false for a non-string "type", so no type
    // error is raised.
    if (type != tool.input_schema->end() && *type == "object") return *tool.input_schema;
  }
  return nlohmann::json{{"type", "object"}};
}

}  // namespace vostrel::plugins::types
