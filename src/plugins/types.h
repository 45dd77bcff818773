// The plugin records: the manifest "plugin.json" and what it declares, and
// one plugin of a listing. Manifests are only read, never written; unknown
// keys are ignored.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"

namespace vostrel::plugins::types {

// Where a panel shows; declaration order is the order of the names.
enum class PanelLocation { Settings, Sidebar };

// "settings" or "sidebar".
std::string_view to_string(PanelLocation location);

// The enumeration "PanelLocation".
const json::Enumeration& panel_location_type();

// A tool the plugin offers to the tool server.
struct McpToolContribution {
  std::string name;  // unique within its plugin
  std::string description;
  std::optional<nlohmann::json> input_schema;  // recorded, not used to check arguments
  bool operator==(const McpToolContribution&) const = default;
};

// A panel the plugin declares for the desktop front end (only listed).
struct PanelDescriptor {
  std::string id;
  std::string label;
  PanelLocation location = PanelLocation::Settings;
  bool operator==(const PanelDescriptor&) const = default;
};

struct PluginManifest {
  std::string id;  // equals the plugin's folder name
  std::string name;
  std::string version;
  std::optional<std::string> author;
  std::optional<std::string> description;
  std::optional<std::string> entry;      // relative path of a ".wasm" module; never loaded
  std::vector<std::string> permissions;  // read-only operation names
  std::vector<McpToolContribution> mcp_tools;
  std::vector<PanelDescriptor> panels;
  std::uint32_t manifest_version = 1;
  bool operator==(const PluginManifest&) const = default;
};

// One discovered plugin. `valid` true comes without `error`, false with it.
struct PluginListEntry {
  PluginManifest manifest;  // the placeholder for an invalid plugin
  bool valid = false;
  std::optional<std::string> error;
  bool enabled = true;
  bool operator==(const PluginListEntry&) const = default;
};

const json::BoundRecord<McpToolContribution>& bound_record(std::type_identity<McpToolContribution>);
const json::BoundRecord<PanelDescriptor>& bound_record(std::type_identity<PanelDescriptor>);
const json::BoundRecord<PluginManifest>& bound_record(std::type_identity<PluginManifest>);
const json::BoundRecord<PluginListEntry>& bound_record(std::type_identity<PluginListEntry>);

// Reads the text of "plugin.json": exactly one JSON value (after an optional
// UTF-8 byte-order mark); messages end in " at line L column C".
std::expected<PluginManifest, std::string> parse_manifest(std::string_view text);

// The manifest shown for an invalid plugin: id and name the folder name,
// version "0.0.0", nothing else set, manifest_version 1.
PluginManifest placeholder_manifest(const std::string& folder);

// The input schema the tool server lists for a tool: the declared one when
// it is a JSON object whose "type" is "object", else {"type": "object"}, so
// one odd manifest cannot spoil a client's whole tool list.
nlohmann::json listed_input_schema(const McpToolContribution& tool);

}  // namespace vostrel::plugins::types

template <>
struct vostrel::json::Value<vostrel::plugins::types::PanelLocation> {
  static std::expected<plugins::types::PanelLocation, std::string> from(const nlohmann::json& v) {
    return v.get_ref<const std::string&>() == "sidebar" ? plugins::types::PanelLocation::Sidebar
                                                        : plugins::types::PanelLocation::Settings;
  }
  static nlohmann::json to(plugins::types::PanelLocation v) {
    return std::string(plugins::types::to_string(v));
  }
};
