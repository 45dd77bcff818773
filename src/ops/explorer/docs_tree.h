// "docs.tree": the folders and Markdown documents under the documents folder,
// or under one folder below it, as a nested tree with each document's title.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bound_record.h"
#include "ops/explorer/docs_walk.h"
#include "ops/operation.h"

namespace vostrel::ops::explorer {

struct DocsTreeInput {
  // A folder below the documents folder, relative to it; absent: the
  // documents folder itself.
  std::optional<std::string> root_rel;
};
const json::BoundRecord<DocsTreeInput>& bound_record(std::type_identity<DocsTreeInput>);

enum class DocNodeKind { Folder, Doc };
// The enumeration "DocNodeKind": "folder" or "doc".
const json::Enumeration& doc_node_kind_type();

struct DocTreeNode {
  std::string name;      // file or folder name, extension included
  std::string rel_path;  // relative to the listed folder, "/" between names
  DocNodeKind kind = DocNodeKind::Folder;
  std::optional<std::string> title;   // a document's first heading
  std::vector<DocTreeNode> children;  // a folder's contents
};
const json::BoundRecord<DocTreeNode>& bound_record(std::type_identity<DocTreeNode>);

// The nodes of `folder` with `rel_path` relative to `base`: folders (links
// followed, within `bounds`) and files whose extension is exactly "md";
// folders first, each group sorted by sort_by_name. Errors: FS naming a
// folder that cannot be listed; no partial tree.
Result<std::vector<DocTreeNode>> build_tree(const WalkBounds& bounds, const std::filesystem::path& base,
                                            const std::filesystem::path& folder);

// Read-only. A missing listed folder or documents folder gives an empty
// array; `root_rel` goes through the path guard.
class DocsTreeOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "docs.tree"; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::explorer

template <>
struct vostrel::json::Value<vostrel::ops::explorer::DocNodeKind> {
  static std::expected<ops::explorer::DocNodeKind, std::string> from(const nlohmann::json& v) {
    const std::string word = v.get<std::string>();
    if (word == "doc") return ops::explorer::DocNodeKind::Doc;
    if (word == "folder") return ops::explorer::DocNodeKind::Folder;
    return std::unexpected("unknown variant `" + word + "`");
  }
  static nlohmann::json to(ops::explorer::DocNodeKind v) {
    return v == ops::explorer::DocNodeKind::Doc ? "doc" : "folder";
  }
};
