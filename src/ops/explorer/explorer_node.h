// The node of the workspace explorer tree, its kinds, and the classification
// of file names into those kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"

namespace vostrel::ops::explorer {

// Declaration order is the order of the schema's enumeration.
enum class ExplorerNodeKind {
  Folder,
  Doc,
  Task,
  Epic,
  Sprint,
  Milestone,
  Image,
  Video,
  Pdf,
  Csv,
  Code,
  File,
  Attachment,
  Section
};
// The kind's word: "folder", "doc", ..., "section".
std::string_view kind_word(ExplorerNodeKind kind);
// The enumeration "ExplorerNodeKind".
const json::Enumeration& explorer_node_kind_type();

struct ExplorerNode {
  std::string name;
  std::string rel_path;
  ExplorerNodeKind kind = ExplorerNodeKind::File;
  std::optional<std::string> title;
  std::optional<std::string> id;
  std::optional<std::uint64_t> size_bytes;  // left out of the JSON when absent
  std::optional<std::string> created_at;    // likewise
  std::optional<std::string> updated_at;    // likewise
  std::optional<std::string> status;        // likewise
  nlohmann::json metadata = nlohmann::json::object();
  std::vector<ExplorerNode> children;
};
const json::BoundRecord<ExplorerNode>& bound_record(std::type_identity<ExplorerNode>);

// The node as JSON: keys in byte order, `size_bytes`, `created_at`,
// `updated_at` and `status` left out when absent, at every depth.
nlohmann::json explorer_node_json(const ExplorerNode& node);

// A top-level grouping node: `id` as its `rel_path`, `label` as its name,
// kind "section", empty metadata.
ExplorerNode section_node(std::string id, std::string label, std::vector<ExplorerNode> children);

// The kind of a file by the lower-cased text after the last "." of its name:
// "doc", "image", "video", "pdf", "csv", "code", else (no extension
// included) "file". Never fails.
ExplorerNodeKind classify_ext(std::string_view name);

}  // namespace vostrel::ops::explorer

template <>
struct vostrel::json::Value<vostrel::ops::explorer::ExplorerNodeKind> {
  static std::expected<ops::explorer::ExplorerNodeKind, std::string> from(const nlohmann::json& v);
  static nlohmann::json to(ops::explorer::ExplorerNodeKind v) {
    return std::string(ops::explorer::kind_word(v));
  }
};
