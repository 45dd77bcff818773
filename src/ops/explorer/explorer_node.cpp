/*
 * Defines the explorer node's JSON shape and the two-way mapping between node kinds and their
 * words. It also encodes nodes, builds section nodes and classifies file names by extension.
 * kWords is indexed by the enum's underlying value: kind_word reads it forward and Value::from
 * searches it back, so its order is tied to the enum's declaration. explorer_node_json encodes
 * through the bound record, then strips four optional keys when they are null at every depth.
 */
#include "ops/explorer/explorer_node.h"

#include <array>
#include <utility>
#include <vector>

#include "unicode/unicode.h"

namespace vostrel::ops::explorer {

namespace {

using json::Kind;

// Fourteen words, one per enumerator, in declaration order. Inserting a kind without inserting its
// word here at the same place would shift every later word.
constexpr std::array<std::string_view, 14> kWords = {"folder",    "doc",   "task",       "epic",   "sprint",
                                                     "milestone", "image", "video",      "pdf",    "csv",
                                                     "code",      "file",  "attachment", "section"};

constexpr const char* kKindDescription =
    "Kind discriminant for a node in the unified workspace tree returned by\n"
    "`explorer.tree`. Covers the synthetic `Section` grouping nodes, the four\n"
    "first-class entities, task attachments, real docs folders/files, plus the\n"
    "extension-classified leaf kinds the details pane uses to pick an icon.";

constexpr const char* kRelPathDescription =
    "For docs folders/files this is the docs-relative path; for entities it is\n"
    "`\"tasks/<id>\"` | `\"epics/<id>\"` | `\"sprints/<id>\"` | `\"milestones/<id>\"`;\n"
    "for sections it is the bare section id (`\"tasks\"`, `\"docs\"`, …).";

struct ExtensionGroup {
  ExplorerNodeKind kind;
  std::vector<std::string_view> extensions;
};

// Operator[] on a missing key inserts null, which is then erased, so a key the encoder omitted is
// harmless. title, id and metadata are not in the list and stay even when null.
void drop_absent(nlohmann::json& node) {
  for (const char* key : {"size_bytes", "created_at", "updated_at", "status"}) {
    if (node[key].is_null()) node.erase(key);
  }
  // Recurses through children, so nested folders lose their absent keys too.
  for (auto& child : node["children"]) drop_absent(child);
}

}  // namespace

// The cast gives the index: File is 11, so it maps to "file".
std::string_view kind_word(ExplorerNodeKind kind) { return kWords[static_cast<std::size_t>(kind)]; }

// Built once on first use. The thirteen plain values follow kWords' order, and "section" is
// appended last with its own description so the schema's order still matches the enum.
const json::Enumeration& explorer_node_kind_type() {
  static const json::Enumeration type =
      json::Enumeration("ExplorerNodeKind", kKindDescription)
          .values({"folder", "doc", "task", "epic", "sprint", "milestone", "image", "video", "pdf", "csv",
                   "code", "file", "attachment"})
          .value("section", "Synthetic top-level grouping (Tasks / Epics / Sprints / Milestones / Docs).");
  return type;
}

// Static and built once. children refers back to this record through Kind::self(), which is what
// lets the schema describe the tree's nesting.
const json::BoundRecord<ExplorerNode>& bound_record(std::type_identity<ExplorerNode>) {
  static const auto r =
      json::BoundRecord<ExplorerNode>("ExplorerNode", "One node in the unified workspace tree.")
          .field("name", &ExplorerNode::name, Kind::string())
          .field("rel_path", &ExplorerNode::rel_path, Kind::string(), kRelPathDescription)
          .field("kind", &ExplorerNode::kind, Kind::ref(explorer_node_kind_type()))
          .field("title", &ExplorerNode::title, Kind::optional(Kind::string()))
          .field("id", &ExplorerNode::id, Kind::optional(Kind::string()),
                 "UUID for task/epic/sprint/milestone/attachment nodes; `None` otherwise.")
          .field("size_bytes", &ExplorerNode::size_bytes, Kind::optional(Kind::u64()))
          .field("created_at", &ExplorerNode::created_at, Kind::optional(Kind::string()))
          .field("updated_at", &ExplorerNode::updated_at, Kind::optional(Kind::string()))
          .field("status", &ExplorerNode::status, Kind::optional(Kind::string()))
          .field("metadata", &ExplorerNode::metadata, Kind::any(),
                 "Kind-specific fields the details pane reads.")
          .field("children", &ExplorerNode::children, Kind::list(Kind::self()));
  return r;
}

// Encoding comes first and stripping second, because the encoder emits the absent optionals as
// null.
nlohmann::json explorer_node_json(const ExplorerNode& node) {
  nlohmann::json out = json::encode(node);
  drop_absent(out);
  return out;
}

// title, id and the other optionals stay absent, and metadata keeps its default empty object.
ExplorerNode section_node(std::string id, std::string label, std::vector<ExplorerNode> children) {
  ExplorerNode node;
  node.name = std::move(label);
  node.rel_path = std::move(id);
  node.kind = ExplorerNodeKind::Section;
  node.children = std::move(children);
  return node;
}

ExplorerNodeKind classify_ext(std::string_view name) {
  static const ExtensionGroup kGroups[] = {
      {ExplorerNodeKind::Doc, {"md"}},
      {ExplorerNodeKind::Image, {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico", "avif"}},
      {ExplorerNodeKind::Video, {"mp4", "mov", "webm", "mkv", "avi", "m4v"}},
      {ExplorerNodeKind::Pdf, {"pdf"}},
      {ExplorerNodeKind::Csv, {"csv", "tsv"}},
      {ExplorerNodeKind::Code,
       {"rs", "ts", "tsx", "js", "jsx", "py", "go", "rb", "sh", "json", "toml", "yaml", "yml", "html", "css",
        "java", "svelte"}},
  };
  const auto dot = name.rfind('.');
  // "README" has no dot and "notes." ends in one, so both are File. ".md" still has text after its
  // dot and gives Doc.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return ExplorerNodeKind::File;
  // Lower-casing first means "Guide.MD" matches "md" and gives Doc.
  const std::string extension = unicode::to_lower(name.substr(dot + 1));
  for (const auto& group : kGroups) {
    for (std::string_view candidate : group.extensions) {
      // Groups are tried in order, and the first match wins.
      if (extension == candidate) return group.kind;
    }
  }
  return ExplorerNodeKind::File;
}

}  // namespace vostrel::ops::explorer

// A linear search of kWords: "video" is found at 7 and cast back to Video. An unknown word such as
// "dir" gives "unknown variant `dir`".
std::expected<vostrel::ops::explorer::ExplorerNodeKind, std::string>
vostrel::json::Value<vostrel::ops::explorer::ExplorerNodeKind>::from(const nlohmann::json& v) {
  const std::string word = v.get<std::string>();
  for (std::size_t i = 0; i < ops::explorer::kWords.size(); ++i) {
    if (ops::explorer::kWords[i] == word) return static_cast<ops::explorer::ExplorerNodeKind>(i);
  }
  return std::unexpected("unknown variant `" + word + "`");
}
