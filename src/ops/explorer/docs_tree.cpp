/*
 * Builds the "docs.tree" listing: execute picks the folder to list, either the documents folder or
 * a guarded folder below it, and gives an empty array when that folder cannot be reached.
 * Otherwise walk_docs gathers its entries within the walk bounds and to_nodes turns them into
 * DocTreeNode values. bound_record and doc_node_kind_type describe those nodes to the JSON layer,
 * with children as a list of the same record.
 */
#include "ops/explorer/docs_tree.h"

#include <sys/stat.h>

#include "fs/listed_names.h"
#include "fs/paths.h"
#include "fs/something_at.h"
#include "json/schema.h"
#include "ops/context.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;
using json::Kind;

// Recurses through the walk's entries, moving names and paths out of them so `entries` is left
// hollowed; a folder keeps its node even with nothing listed inside, while a file gets a node only
// when is_listed_markdown_name accepts its name, its title taken from extract_title.
std::vector<DocTreeNode> to_nodes(std::vector<DocsEntry>& entries) {
  std::vector<DocTreeNode> nodes;
  for (auto& entry : entries) {
    if (entry.folder) {
      nodes.push_back(DocTreeNode{std::move(entry.name), std::move(entry.rel_path), DocNodeKind::Folder,
                                  std::nullopt, to_nodes(entry.children)});
    } else if (fs::is_listed_markdown_name(entry.name)) {
      auto title = extract_title(entry.path);
      nodes.push_back(DocTreeNode{
          std::move(entry.name), std::move(entry.rel_path), DocNodeKind::Doc, std::move(title), {}});
    }
  }
  return nodes;
}

}  // namespace

const json::BoundRecord<DocsTreeInput>& bound_record(std::type_identity<DocsTreeInput>) {
  // root_rel defaults to null, so an input without the key lists the documents folder itself.
  static const auto r = json::BoundRecord<DocsTreeInput>("DocsTreeInput")
                            .field("root_rel", &DocsTreeInput::root_rel, Kind::optional(Kind::string()),
                                   json::Default(nullptr));
  return r;
}

const json::Enumeration& doc_node_kind_type() {
  static const json::Enumeration type = json::Enumeration("DocNodeKind").values({"folder", "doc"});
  return type;
}

const json::BoundRecord<DocTreeNode>& bound_record(std::type_identity<DocTreeNode>) {
  // children refers to the record itself, which lets the schema describe nesting of any depth.
  static const auto r =
      json::BoundRecord<DocTreeNode>("DocTreeNode", "A node in the docs tree returned by `docs.tree`.")
          .field("name", &DocTreeNode::name, Kind::string())
          .field("rel_path", &DocTreeNode::rel_path, Kind::string())
          .field("kind", &DocTreeNode::kind, Kind::ref(doc_node_kind_type()))
          .field("title", &DocTreeNode::title, Kind::optional(Kind::string()))
          .field("children", &DocTreeNode::children, Kind::list(Kind::self()));
  return r;
}

Result<std::vector<DocTreeNode>> build_tree(const WalkBounds& bounds, const stdfs::path& base,
                                            const stdfs::path& folder) {
  auto entries = walk_docs(bounds, base, folder);
  if (!entries) return fail(entries.error());
  return to_nodes(*entries);
}

nlohmann::json DocsTreeOp::input_schema() const {
  return json::schema_document(json::record_of<DocsTreeInput>());
}

nlohmann::json DocsTreeOp::output_schema() const {
  return json::list_schema_document(json::record_of<DocTreeNode>());
}

Result<nlohmann::json> DocsTreeOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                           AuditWriter& /*audit*/) const {
  auto in = json::decode_input<DocsTreeInput>(input);
  if (!in) return fail(in.error());
  const stdfs::path& root = ctx.project.root;
  const stdfs::path docs = root / "docs";
  stdfs::path listed = docs;
  if (in->root_rel) {
    // A documents folder that a clone lacks lists nothing, but a path that
    // leaves it is refused all the same.
    auto guarded = fs::something_at(docs) ? fs::paths::validate_within_root(docs, docs / *in->root_rel)
                                          : fs::paths::doc_path(root, *in->root_rel);
    if (!guarded) return fail(guarded.error());
    listed = std::move(*guarded);
  }
  struct stat info {};
  // A listed folder that stat cannot reach, for any reason, gives an empty array rather than an
  // error.
  if (::stat(listed.c_str(), &info) != 0) return nlohmann::json::array();
  // A documents folder that leads out of the project is not walked.
  auto bounds = docs_walk_bounds(root);
  // A bounds error is not reported; the listing simply comes back empty.
  if (!bounds) return nlohmann::json::array();
  // The listed folder serves as both base and start, so rel_path values are relative to it rather
  // than to the documents folder.
  auto nodes = build_tree(*bounds, listed, listed);
  if (!nodes) return fail(nodes.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& node : *nodes) out.push_back(json::encode(node));
  return out;
}

}  // namespace vostrel::ops::explorer
