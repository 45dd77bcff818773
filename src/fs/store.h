// The entity file store: reading, writing, deleting and listing the Markdown
// files of tasks, epics, sprints and milestones (and reading documents).
// Paths come from fs::paths, which keeps them inside the project.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "parser/task.h"

namespace vostrel::fs {

// Reading one file at `path`, a path the caller has from fs::paths (e.g.
// task_path, doc_path, within_folder): the bounded strict-UTF-8 read
// (fs::read::read_text_file, kMarkdownLimit), then the kind's parser on the
// text. Errors: the read's FS errors naming `path`; the parser's PARSE
// errors naming `path`.
Result<parser::task::TaskFile> read_task(const std::filesystem::path& path);
Result<parser::epic::EpicFile> read_epic(const std::filesystem::path& path);
Result<parser::sprint::SprintFile> read_sprint(const std::filesystem::path& path);
Result<parser::milestone::MilestoneFile> read_milestone(const std::filesystem::path& path);
Result<parser::doc::DocFile> read_doc(const std::filesystem::path& path);

// The other functions take the project root, canonical (absolute, links
// resolved), as their first argument.

// Writes `file` to root/"tasks"/"{id}.md" (id from its metadata): the path
// guard with the root as base, then the tasks folder made when missing
// (make_kind_folder: a clone may lack it), then the atomic write of
// parser::task::serialize_taskfile. Returns the guarded path. Errors: those
// of the guard, of make_kind_folder (a file or link at root/"tasks": "not a
// folder") and of the atomic write; the previous file stays untouched on
// failure.
Result<std::filesystem::path> write_task(const std::filesystem::path& root,
                                         const parser::task::TaskFile& file);
// As write_task for root/"epics".
Result<std::filesystem::path> write_epic(const std::filesystem::path& root,
                                         const parser::epic::EpicFile& file);
// As write_epic for root/"sprints".
Result<std::filesystem::path> write_sprint(const std::filesystem::path& root,
                                           const parser::sprint::SprintFile& file);
// As write_epic for root/"milestones".
Result<std::filesystem::path> write_milestone(const std::filesystem::path& root,
                                              const parser::milestone::MilestoneFile& file);

// Writing an entity back to the file it was read from, whatever id its front
// matter now holds, so a rewrite never lands beside the original. `path`
// (relative to the root when relative) must lie inside the kind's folder
// (paths::within_folder with "tasks", "epics", ...; subfolders allowed);
// the kind's folder is made when missing (make_kind_folder), no folder below
// it. Returns the guarded path. Errors: those of the guard ("path escapes
// project root" naming `path`); those of make_kind_folder; those of the
// atomic write.
Result<std::filesystem::path> write_task_at(const std::filesystem::path& root,
                                            const std::filesystem::path& path,
                                            const parser::task::TaskFile& file);
Result<std::filesystem::path> write_epic_at(const std::filesystem::path& root,
                                            const std::filesystem::path& path,
                                            const parser::epic::EpicFile& file);
Result<std::filesystem::path> write_sprint_at(const std::filesystem::path& root,
                                              const std::filesystem::path& path,
                                              const parser::sprint::SprintFile& file);
Result<std::filesystem::path> write_milestone_at(const std::filesystem::path& root,
                                                 const std::filesystem::path& path,
                                                 const parser::milestone::MilestoneFile& file);

// Removes the task file at `path` (relative to the root when relative), which
// must lie inside root/"tasks" (paths::within_folder; subfolders allowed): a
// link itself is removed, never what it leads to. Touches neither the folder
// nor the index. Errors: those of the guard; FS naming the guarded path, a
// missing file included.
Status delete_task_at(const std::filesystem::path& root, const std::filesystem::path& path);

// Removes root/<kind folder>/"{id}.md", the path fs::paths gives (a link
// itself is removed, never what it leads to). Touches neither the folder nor
// the index. Errors: those of the guard ("path escapes project root" when
// the folder or the file leads out of the project); FS naming that path, a
// missing file included.
Status delete_task(const std::filesystem::path& root, const parser::id::EntityId& id);
Status delete_epic(const std::filesystem::path& root, const parser::id::EntityId& id);
Status delete_sprint(const std::filesystem::path& root, const parser::id::EntityId& id);
Status delete_milestone(const std::filesystem::path& root, const parser::id::EntityId& id);

// list_md_files of root/`folder`, one of the folders a project is laid out
// with ("tasks", "docs", "epics", ...); an empty list when that path's
// metadata cannot be read (above all, no such folder: git keeps no empty
// folder, so a clone may lack one). Errors: those of paths::project_folder
// (a folder that is a link leading out of the project); those of
// list_md_files (a file at that name).
Result<std::vector<std::filesystem::path>> list_kind_folder(const std::filesystem::path& root,
                                                            std::string_view folder);

// list_kind_folder of root/"epics" ("sprints", "milestones").
Result<std::vector<std::filesystem::path>> list_epics(const std::filesystem::path& root);
Result<std::vector<std::filesystem::path>> list_sprints(const std::filesystem::path& root);
Result<std::vector<std::filesystem::path>> list_milestones(const std::filesystem::path& root);

// The entries directly inside `folder` whose extension is exactly "md"
// (case-sensitive; any entry kind, so a folder "x.md" counts; ".md" alone has
// no extension, ".notes.md" counts), as `folder` joined with the name,
// sorted by name bytes whatever order the file system gives. Errors: FS
// naming `folder` when it cannot be listed (missing, not a folder) or an
// entry cannot be read.
Result<std::vector<std::filesystem::path>> list_md_files(const std::filesystem::path& folder);

}  // namespace vostrel::fs
