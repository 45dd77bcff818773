// The steps the epic, sprint and milestone operations share: finding and
// reading an entity file by identifier, numbering and writing a new one,
// rewriting one where it was read, removing one, recording the audit entry,
// and the undo actions of the three kinds.
//
// `File` is parser::epic::EpicFile, parser::sprint::SprintFile or
// parser::milestone::MilestoneFile; the templates exist for these three.
// Paths are reported as text through fs::path_text everywhere (outputs,
// audit entries, undo records, previews).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/bound_record.h"
#include "ops/audit_writer.h"
#include "ops/preview.h"
#include "parser/epic.h"
#include "parser/id.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "project/entity_kind.h"

namespace vostrel::ops::context {
struct OperationContext;
}

namespace vostrel::ops::planning {

// The output of the update operations and of milestone.delete: {id, path}.
struct EntityPathOutput {
  std::string id;
  std::string path;
};
const json::BoundRecord<EntityPathOutput>& bound_record(std::type_identity<EntityPathOutput>);

// An entity file as read: the checked identifier, root/<folder>/<id>.md and
// the file's exact text.
struct EntityText {
  parser::id::EntityId id;
  std::filesystem::path path;
  std::string text;
};

// Checks `id` with the identifier rules (INTERNAL "invalid id: {reason}",
// before any file is touched), passes root/<kind folder>/<id>.md through the
// path guard (its FS errors) and reads it as strict UTF-8 through fs::read: a
// missing or unreadable file, or bytes that are not UTF-8, is the FS error
// naming that path. A file whose front matter gives another id
// (parser::other_id_in_front_matter), whether or not the rest of it parses,
// is not `id`'s file: fs::another_ids_file's error naming it ("holds id
// {held}, not {id}"). A file whose front matter gives no id is read as it is.
Result<EntityText> read_entity(const std::filesystem::path& root, project::EntityKind kind,
                               std::string_view id);

// An entity file read and parsed, ready to be merged and written back.
template <class File>
struct LoadedFile {
  EntityText source;
  File file;
};

// read_entity, then the kind's parser on the text (its PARSE error naming
// the path); a file giving another id is refused first, as read_entity
// refuses it.
template <class File>
Result<LoadedFile<File>> load_file(const std::filesystem::path& root, std::string_view id);

// An entity file that a folder listing found, parsed.
template <class File>
struct ListedFile {
  std::filesystem::path path;  // root/<kind folder>/<file name>
  File file;
};

// The kind's files directly inside root/<kind folder> whose extension is
// exactly "md", in file-name byte order (none when the folder is missing),
// each read and parsed; a file that leads out of the folder (within_folder),
// cannot be read or cannot be parsed is left out without a word. Errors: the
// listing's FS error naming the folder ("path escapes project root" for a
// folder leading out of the project).
template <class File>
Result<std::vector<ListedFile<File>>> list_files(const std::filesystem::path& root);

// Builds the file of a new entity from its new identifier.
template <class File>
using BuildFile = std::function<File(const parser::id::EntityId&)>;

// A new entity file as written.
struct Created {
  std::string id;
  std::string path;
};

// The create steps that follow decoding and the input checks: takes the next
// free identifier of the kind (the counter raised and project.json saved
// under the counter lock, past every existing <folder>/<id>.md, so no file is
// ever replaced, and past every id a file of the kind holds: the files its
// listing shows and those the index reads beneath the folder, sub-folders
// included; a file that cannot be read or parsed holds none, and a folder
// beneath it that cannot be listed fails the create, nothing saved, with
// the FS error naming that folder: its files may hold any id), writes
// build(id) through the kind's writer (which creates the folder), re-indexes
// that file and hands `audit` one entry named `op_name` with the undo record
// {path}. Each step's error is returned as it comes; what earlier steps did
// stays.
template <class File>
Result<Created> create_file(const context::OperationContext& ctx, std::string_view op_name,
                            const nlohmann::json& input, AuditWriter& audit, const BuildFile<File>& build);

// The preview of a create: one "create" change of build(id) at the path of
// the identifier the next create would take now (passing over the same
// files, failing as the create does on a folder that cannot be listed).
// Loads project.json (its errors); saves, creates and locks nothing.
template <class File>
Result<preview::OperationPreview> preview_create(const std::filesystem::path& root,
                                                 const BuildFile<File>& build);

// The update steps that follow the merge: writes `loaded.file` back to the
// path it was read from (never to the path its front-matter id would name),
// re-indexes it and hands `audit` one entry named `op_name` with the undo
// record {path, before = the text read}. Returns the written path as text.
template <class File>
Result<std::string> rewrite_file(const context::OperationContext& ctx, std::string_view op_name,
                                 const nlohmann::json& input, AuditWriter& audit,
                                 const LoadedFile<File>& loaded);

// The preview of an update: one "update" change from the text read to the
// merged file's text, at the path read.
template <class File>
preview::OperationPreview preview_update(const LoadedFile<File>& loaded);

// The delete steps after reading: removes the file (FS error naming it) and
// then its index rows (the indexer's error; the file stays gone).
Status remove_entity(const context::OperationContext& ctx, project::EntityKind kind,
                     const EntityText& entity);

// Hands `audit` the one entry of a deletion: `op_name`, the file's path, and
// the undo record {path, before = the text read}.
Status record_delete(const context::OperationContext& ctx, std::string_view op_name,
                     const nlohmann::json& input, AuditWriter& audit, const EntityText& entity);

// The preview of a delete: one "delete" change holding the text read.
preview::OperationPreview preview_delete(const EntityText& entity);

// The undo actions. Each reads its kind's undo record ("struct
// UndoEpicCreate", ... in SERDE messages), and refuses a path outside
// root/<kind folder> or not ending in ".md" with the FS error "path escapes
// project root" before anything changes.
// Removes the created file (never a folder); a file already gone is success.
// Neither the index nor the counter is touched.
Status undo_create(const std::filesystem::path& root, project::EntityKind kind, std::string_view undo_data);
// Writes `before` back through the atomic write; the index is not touched.
Status undo_update(const std::filesystem::path& root, project::EntityKind kind, std::string_view undo_data);
// Writes `before` back through the atomic write, then re-indexes the file.
Status undo_delete(const context::OperationContext& ctx, project::EntityKind kind,
                   std::string_view undo_data);

}  // namespace vostrel::ops::planning
