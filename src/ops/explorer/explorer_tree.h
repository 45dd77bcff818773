// "explorer.tree": the whole workspace as one tree of five sections (tasks
// with their attachments, epics with task counts, sprints with calendar
// progress, milestones, and the files and folders of the documents folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bound_record.h"
#include "ops/explorer/docs_walk.h"
#include "ops/explorer/explorer_node.h"
#include "ops/operation.h"

namespace vostrel::ops::explorer {

struct ExplorerTreeInput {
  std::optional<std::string> root_rel;  // read, then ignored
};
const json::BoundRecord<ExplorerTreeInput>& bound_record(std::type_identity<ExplorerTreeInput>);

// The five sections Tasks, Epics, Sprints, Milestones, Docs. Entity files
// that cannot be read or parsed are left out; a kind folder that is missing
// or leads out of the project gives an empty section, as does an epics,
// sprints or milestones folder that cannot be listed; epic counts come from
// the index (zero when its mutex is poisoned or a count fails). Errors: FS
// naming a folder under "tasks" that is there but cannot be listed
// (index::walk::list_md_files); those of the documents walk.
Result<std::vector<ExplorerNode>> build_workspace_tree(const context::OperationContext& ctx);

// The file and folder nodes of `folder` with `rel_path` relative to `base`
// (see walk_docs): every file, classified by extension, with its size and
// modification time, and a title for documents.
Result<std::vector<ExplorerNode>> walk_docs_explorer(const WalkBounds& bounds,
                                                     const std::filesystem::path& base,
                                                     const std::filesystem::path& folder);

// Read-only; uses the project root and the index, writes nothing.
class ExplorerTreeOp final : public ReadOnlyOperation {
 public:
  std::string_view name() const override { return "explorer.tree"; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
};

}  // namespace vostrel::ops::explorer
