/*
 * Shared file machinery for epic, sprint and milestone operations, chosen at compile time through
 * a FileKind trait per file type. Reads go through read_entity and load_file, which check the id
 * rules and the path guard, reject a foreign front-matter id and parse; list_files lists files.
 * create_file and rewrite_file write a file, reindex its path, then append an audit entry carrying
 * an undo record. remove_entity and record_delete do the same two halves for a delete, and the
 * undo_* functions replay those records. The preview_* functions build the same changes without
 * calling the write, index or audit steps.
 */
#include "ops/planning/planning_files.h"

#include <sys/stat.h>

#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "fs/another_ids_file.h"
#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "fs/store.h"
#include "index/indexer.h"
#include "index/walk.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/undo_guard.h"
#include "ops/undo_records.h"
#include "parser/front_matter_id.h"
#include "project/counters.h"

namespace vostrel::ops::planning {

namespace {

namespace stdfs = std::filesystem;
using project::EntityKind;

// The per-kind functions of one file type.
template <class File>
struct FileKind;

// Epic traits; the sprint and milestone specializations below follow the same layout. Any template
// here used with a file type that has no specialization does not compile.
template <>
struct FileKind<parser::epic::EpicFile> {
  static constexpr EntityKind kind = EntityKind::Epic;
  static constexpr std::string_view folder = "epics";
  static constexpr auto list = &fs::list_epics;
  static constexpr auto parse = &parser::parse_epic_str;
  static constexpr auto serialize = &parser::epic::serialize_epicfile;
  static constexpr auto write = &fs::write_epic;
  static constexpr auto write_at = &fs::write_epic_at;
};

template <>
struct FileKind<parser::sprint::SprintFile> {
  static constexpr EntityKind kind = EntityKind::Sprint;
  static constexpr std::string_view folder = "sprints";
  static constexpr auto list = &fs::list_sprints;
  static constexpr auto parse = &parser::parse_sprint_str;
  static constexpr auto serialize = &parser::sprint::serialize_sprintfile;
  static constexpr auto write = &fs::write_sprint;
  static constexpr auto write_at = &fs::write_sprint_at;
};

template <>
struct FileKind<parser::milestone::MilestoneFile> {
  static constexpr EntityKind kind = EntityKind::Milestone;
  static constexpr std::string_view folder = "milestones";
  static constexpr auto list = &fs::list_milestones;
  static constexpr auto parse = &parser::parse_milestone_str;
  static constexpr auto serialize = &parser::milestone::serialize_milestonefile;
  static constexpr auto write = &fs::write_milestone;
  static constexpr auto write_at = &fs::write_milestone_at;
};

// Upserts the index row for a written path and returns the indexer's result. Task, and any value
// the switch does not name, falls through to the task upsert.
Result<bool> reindex(const context::OperationContext& ctx, EntityKind kind, const stdfs::path& path) {
  switch (kind) {
    case EntityKind::Epic:
      return ctx.indexer.upsert_epic_path(ctx.project, path);
    case EntityKind::Sprint:
      return ctx.indexer.upsert_sprint_path(ctx.project, path);
    case EntityKind::Milestone:
      return ctx.indexer.upsert_milestone_path(ctx.project, path);
    case EntityKind::Task:
      break;
  }
  return ctx.indexer.upsert_task_path(ctx.project, path);
}

// root/<kind folder>/<id>.md through the path guard.
Result<stdfs::path> kind_path(const stdfs::path& root, EntityKind kind, const parser::id::EntityId& id) {
  switch (kind) {
    case EntityKind::Epic:
      return fs::paths::epic_path(root, id);
    case EntityKind::Sprint:
      return fs::paths::sprint_path(root, id);
    case EntityKind::Milestone:
      return fs::paths::milestone_path(root, id);
    case EntityKind::Task:
      break;
  }
  return fs::paths::task_path(root, id);
}

// root/<kind folder>/<id>.md read as strict UTF-8, after the identifier
// rules and the path guard; the id its front matter holds is not looked at.
Result<EntityText> read_text(const stdfs::path& root, EntityKind kind, std::string_view id) {
  // The id text is parsed first, so text that breaks the identifier rules fails before any path is
  // built.
  auto checked = parser::id::EntityId::parse(id);
  if (!checked) return fail(checked.error());
  auto path = kind_path(root, kind, *checked);
  if (!path) return fail(path.error());
  // The text read here is kept unparsed; it is the exact content later stored as an update's or
  // delete's undo `before`.
  auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  if (!text) return fail(text.error());
  return EntityText{std::move(*checked), std::move(*path), std::move(*text)};
}

// A file named for one id whose front matter gives another (a hand edit, a
// copy), whether or not the rest of it parses, is not that id's file: it
// fails as a missing one does.
Status holds_its_id(const EntityText& source) {
  // An empty result lets the file through; only an id that differs from the file-name id turns
  // into the FS error.
  auto other = parser::other_id_in_front_matter(source.text, source.id.str());
  if (!other) return {};
  return fail(fs::another_ids_file(source.path, source.id.str(), *other));
}

// The id the front matter of `text` holds when it parses as a `File`.
template <class File>
std::optional<parser::id::EntityId> parsed_id(const std::string& text, const stdfs::path& path) {
  // Any parse failure just yields no id; its error is dropped.
  auto file = FileKind<File>::parse(text, path);
  if (!file) return std::nullopt;
  return std::move(file->metadata.id);
}

// Every id a file of the kind holds: the files its listing shows and those
// the index reads beneath its folder, sub-folders included. A file that
// leads out of the folder, cannot be read or does not parse holds none.
// Errors: FS naming a folder beneath it that cannot be listed, whose files
// may hold any id (the index keeps their rows as they were).
template <class File>
Result<std::unordered_set<parser::id::EntityId>> held_ids(const stdfs::path& root) {
  constexpr std::string_view folder = FileKind<File>::folder;
  // The index walk includes sub-folders, and its failure ends the whole call, unlike a failure of
  // the listing below.
  auto walked = index::walk::list_md_files(root, folder);
  if (!walked) return fail(walked.error());
  // A std::set merges both sources, so a path found by both is read once, and paths are visited in
  // sorted order.
  std::set<stdfs::path> paths(std::make_move_iterator(walked->begin()),
                              std::make_move_iterator(walked->end()));
  // The listing's error is ignored; its paths are only added to those the walk found.
  if (auto listed = FileKind<File>::list(root)) paths.insert(listed->begin(), listed->end());
  std::unordered_set<parser::id::EntityId> ids;
  for (const auto& candidate : paths) {
    auto path = fs::paths::within_folder(root, folder, candidate);
    // A path the folder guard rejects, or a file that cannot be read, is skipped rather than
    // failing the whole set.
    if (!path) continue;
    auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
    if (!text) continue;
    if (auto id = parsed_id<File>(*text, *path)) ids.insert(std::move(*id));
  }
  return ids;
}

// The free-id check of a create: whether a file of the kind holds an id
// whose own file name is free. The files are read at the first question
// only, which allocate_id asks under the counter lock.
template <class File>
project::counters::InUse held_by_a_file(const stdfs::path& root) {
  // Shared so every copy of the returned callable sees the same cache; an empty optional means the
  // files have not been read yet.
  auto held = std::make_shared<std::optional<std::unordered_set<parser::id::EntityId>>>();
  return [root, held](const parser::id::EntityId& id) -> Result<bool> {
    // Filled on the first call only. A failure returns before assigning, so a later call reads the
    // files again.
    if (!*held) {
      auto ids = held_ids<File>(root);
      if (!ids) return fail(ids.error());
      *held = std::move(*ids);
    }
    // Example: if epics/EPIC-002.md holds EPIC-005 in its front matter, asking about EPIC-005
    // returns true although no EPIC-005.md exists.
    return (*held)->contains(id);
  };
}

// Deletes the kind's file by id through the fs layer. Task, and any unnamed value, goes to the
// task delete.
Status delete_kind_file(const stdfs::path& root, EntityKind kind, const parser::id::EntityId& id) {
  switch (kind) {
    case EntityKind::Epic:
      return fs::delete_epic(root, id);
    case EntityKind::Sprint:
      return fs::delete_sprint(root, id);
    case EntityKind::Milestone:
      return fs::delete_milestone(root, id);
    case EntityKind::Task:
      break;
  }
  return fs::delete_task(root, id);
}

// The folder that guard_undo_path and make_undo_folder confine an undo path to, for this kind.
UndoFolder undo_folder(EntityKind kind) {
  switch (kind) {
    case EntityKind::Epic:
      return UndoFolder::Epics;
    case EntityKind::Sprint:
      return UndoFolder::Sprints;
    case EntityKind::Milestone:
      return UndoFolder::Milestones;
    case EntityKind::Task:
      break;
  }
  return UndoFolder::Tasks;
}

// One audit entry per change: the op name, the actor, a hash of the raw input JSON, the single
// touched path, and the serialized undo record.
Status record_change(const context::OperationContext& ctx, std::string_view op_name,
                     const nlohmann::json& input, AuditWriter& audit, const std::string& path,
                     std::string undo) {
  return audit.record(audit::AuditEntry::make(std::string(op_name), ctx.actor, audit::params_hash(input),
                                              {path}, std::move(undo)));
}

// The undo records carry the kind in their name ("UndoEpicCreate"), which
// SERDE messages show; one description per kind and record.
template <class R>
Result<R> read_undo(EntityKind kind, std::string_view bytes) {
  // Static locals are built once per record type R, on the first read of that R.
  static const std::string action = std::is_same_v<R, UndoCreate>   ? "Create"
                                    : std::is_same_v<R, UndoUpdate> ? "Update"
                                                                    : "Delete";
  static const json::BoundRecord<R> epic = path_undo_record<R>("UndoEpic" + action);
  static const json::BoundRecord<R> sprint = path_undo_record<R>("UndoSprint" + action);
  static const json::BoundRecord<R> milestone = path_undo_record<R>("UndoMilestone" + action);
  // Any kind other than Epic or Sprint, Task included, reads with the milestone description.
  const auto& record = kind == EntityKind::Epic ? epic : kind == EntityKind::Sprint ? sprint : milestone;
  return ops::read_undo(record, bytes);
}

// An undo record's path, confined to the kind's folder and to ".md" files.
Result<stdfs::path> guard_path(const stdfs::path& root, EntityKind kind, const std::string& path) {
  // Confines the recorded path text to the kind's undo folder under root; its error is returned as
  // is.
  auto guarded = guard_undo_path(root, undo_folder(kind), path);
  if (!guarded) return guarded;
  // A path inside the folder but without ".md", such as epics/notes.txt, is refused with the same
  // error a path outside the root gets.
  if (guarded->extension() != ".md") {
    return fail(
        VostrelError::fs_custom(stdfs::path(path), std::errc::invalid_argument, "path escapes project root"));
  }
  return guarded;
}

// Writes an undo record's `before` back to its guarded `path`, making the
// kind's folder when missing (it may have gone with its last file).
Result<stdfs::path> restore(const stdfs::path& root, EntityKind kind, const std::string& path_text,
                            const std::string& before) {
  auto path = guard_path(root, kind, path_text);
  if (!path) return path;
  if (auto made = make_undo_folder(root, undo_folder(kind)); !made) return fail(made.error());
  // `before` is written whole, so any content now at the path, including edits made after the
  // recorded change, is replaced.
  if (auto written = fs::atomic::atomic_write(*path, before); !written) {
    return fail(written.error());
  }
  return path;
}

}  // namespace

const json::BoundRecord<EntityPathOutput>& bound_record(std::type_identity<EntityPathOutput>) {
  static const auto r = json::BoundRecord<EntityPathOutput>("EntityPathOutput")
                            .field("id", &EntityPathOutput::id, json::Kind::string())
                            .field("path", &EntityPathOutput::path, json::Kind::string());
  return r;
}

// read_text and then holds_its_id must both pass. The text is returned unparsed, and is the exact
// content rewrite_file and record_delete later store as the undo `before`.
Result<EntityText> read_entity(const stdfs::path& root, EntityKind kind, std::string_view id) {
  auto source = read_text(root, kind, id);
  if (!source) return source;
  if (auto own = holds_its_id(*source); !own) return fail(own.error());
  return source;
}

// Like read_entity, then parses the text. A file that reads but does not parse fails here, whereas
// list_files skips it.
template <class File>
Result<LoadedFile<File>> load_file(const stdfs::path& root, std::string_view id) {
  auto source = read_entity(root, FileKind<File>::kind, id);
  if (!source) return fail(source.error());
  auto file = FileKind<File>::parse(source->text, source->path);
  if (!file) return fail(file.error());
  return LoadedFile<File>{std::move(*source), std::move(*file)};
}

template <class File>
Result<std::vector<ListedFile<File>>> list_files(const stdfs::path& root) {
  // Only a listing failure fails the call. A listed file that leaves the folder, cannot be read or
  // does not parse is skipped, so a broken file shortens the result instead of failing it.
  auto paths = FileKind<File>::list(root);
  if (!paths) return fail(paths.error());
  std::vector<ListedFile<File>> files;
  files.reserve(paths->size());
  for (const auto& listed : *paths) {
    auto path = fs::paths::within_folder(root, FileKind<File>::folder, listed);
    if (!path) continue;
    auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
    if (!text) continue;
    auto file = FileKind<File>::parse(*text, *path);
    if (!file) continue;
    // Items keep the listing's order and carry the guarded path, not the listed one.
    files.push_back(ListedFile<File>{std::move(*path), std::move(*file)});
  }
  return files;
}

template <class File>
Result<Created> create_file(const context::OperationContext& ctx, std::string_view op_name,
                            const nlohmann::json& input, AuditWriter& audit, const BuildFile<File>& build) {
  const auto& root = ctx.project.root;
  constexpr EntityKind kind = FileKind<File>::kind;
  // The lazy in-use check is handed to allocate_id, which may call it while choosing the next id
  // of the kind.
  auto allocation = project::counters::allocate_id(root, kind, held_by_a_file<File>(root));
  if (!allocation) return fail(allocation.error());
  // `build` gets the allocated id. A write failure after the allocation returns the error, with no
  // step here that gives the number back.
  auto written = FileKind<File>::write(root, build(allocation->id));
  if (!written) return fail(written.error());
  // Steps run as write, index, audit, and the first failure stops the rest. For example, an index
  // error leaves the new file on disk with no audit entry and no undo record.
  if (auto indexed = reindex(ctx, kind, *written); !indexed) return fail(indexed.error());
  std::string path = fs::path_text(*written);
  // A create's undo holds only the path; undo_create removes whatever is at that path.
  if (auto recorded = record_change(ctx, op_name, input, audit, path, write_undo(UndoCreate{path}));
      !recorded) {
    return fail(recorded.error());
  }
  return Created{allocation->id.str(), std::move(path)};
}

// Shows the file a create would write, using peek_id with the same in-use check in place of
// allocate_id.
template <class File>
Result<preview::OperationPreview> preview_create(const stdfs::path& root, const BuildFile<File>& build) {
  constexpr EntityKind kind = FileKind<File>::kind;
  auto allocation = project::counters::peek_id(root, kind, held_by_a_file<File>(root));
  if (!allocation) return fail(allocation.error());
  preview::PreviewChange change;
  auto path = kind_path(root, kind, allocation->id);
  if (!path) return fail(path.error());
  change.path = fs::path_text(*path);
  change.kind = preview::PreviewKind::Create;
  // `after` is the serialized text `build` gives for the peeked id; `before` is not set for a
  // create.
  change.after = FileKind<File>::serialize(build(allocation->id));
  return preview::OperationPreview{{std::move(change)}};
}

// Writes an already edited loaded file back to the path it was read from, reindexes it and audits
// it, in the same order and with the same early stops as create_file.
template <class File>
Result<std::string> rewrite_file(const context::OperationContext& ctx, std::string_view op_name,
                                 const nlohmann::json& input, AuditWriter& audit,
                                 const LoadedFile<File>& loaded) {
  const auto& root = ctx.project.root;
  auto written = FileKind<File>::write_at(root, loaded.source.path, loaded.file);
  if (!written) return fail(written.error());
  if (auto indexed = reindex(ctx, FileKind<File>::kind, *written); !indexed) {
    return fail(indexed.error());
  }
  std::string path = fs::path_text(*written);
  // The undo keeps loaded.source.text, the content as read before the edit, so undo_update writes
  // back those exact bytes.
  if (auto recorded =
          record_change(ctx, op_name, input, audit, path, write_undo(UndoUpdate{path, loaded.source.text}));
      !recorded) {
    return fail(recorded.error());
  }
  return path;
}

template <class File>
preview::OperationPreview preview_update(const LoadedFile<File>& loaded) {
  preview::PreviewChange change;
  change.path = fs::path_text(loaded.source.path);
  change.kind = preview::PreviewKind::Update;
  change.before = loaded.source.text;
  // `after` is re-serialized from the parsed and edited file, so the preview also shows any
  // difference serialize makes to untouched parts.
  change.after = FileKind<File>::serialize(loaded.file);
  return preview::OperationPreview{{std::move(change)}};
}

// Explicit instantiations for the three planning file types, so other translation units can call
// these templates without seeing their definitions.
#define VOSTREL_PLANNING_FILE(File)                                                                        \
  template Result<LoadedFile<File>> load_file<File>(const stdfs::path&, std::string_view);                 \
  template Result<std::vector<ListedFile<File>>> list_files<File>(const stdfs::path&);                     \
  template Result<Created> create_file<File>(const context::OperationContext&, std::string_view,           \
                                             const nlohmann::json&, AuditWriter&, const BuildFile<File>&); \
  template Result<preview::OperationPreview> preview_create<File>(const stdfs::path&,                      \
                                                                  const BuildFile<File>&);                 \
  template Result<std::string> rewrite_file<File>(const context::OperationContext&, std::string_view,      \
                                                  const nlohmann::json&, AuditWriter&,                     \
                                                  const LoadedFile<File>&);                                \
  template preview::OperationPreview preview_update<File>(const LoadedFile<File>&);

VOSTREL_PLANNING_FILE(parser::epic::EpicFile)
VOSTREL_PLANNING_FILE(parser::sprint::SprintFile)
VOSTREL_PLANNING_FILE(parser::milestone::MilestoneFile)

#undef VOSTREL_PLANNING_FILE

Status remove_entity(const context::OperationContext& ctx, EntityKind kind, const EntityText& entity) {
  // The file goes before its index row. A failed delete leaves both in place, while a failed row
  // removal leaves a row for a file that is gone.
  if (auto deleted = delete_kind_file(ctx.project.root, kind, entity.id); !deleted) {
    return fail(deleted.error());
  }
  return ctx.indexer.remove_path(entity.path);
}

// The undo record keeps the full removed text so undo_delete can write it back.
Status record_delete(const context::OperationContext& ctx, std::string_view op_name,
                     const nlohmann::json& input, AuditWriter& audit, const EntityText& entity) {
  const std::string path = fs::path_text(entity.path);
  return record_change(ctx, op_name, input, audit, path, write_undo(UndoDelete{path, entity.text}));
}

preview::OperationPreview preview_delete(const EntityText& entity) {
  preview::PreviewChange change;
  change.path = fs::path_text(entity.path);
  // Only `before` is set; `after` stays unset for a delete.
  change.kind = preview::PreviewKind::Delete;
  change.before = entity.text;
  return preview::OperationPreview{{std::move(change)}};
}

Status undo_create(const stdfs::path& root, EntityKind kind, std::string_view undo_data) {
  auto record = read_undo<UndoCreate>(kind, undo_data);
  if (!record) return fail(record.error());
  auto path = guard_path(root, kind, record->path);
  if (!path) return fail(path.error());
  struct stat info {};
  // When lstat fails, as for a path that no longer exists, the undo succeeds with nothing to do.
  // lstat looks at a symbolic link itself, not its target.
  if (::lstat(path->c_str(), &info) != 0) return {};
  // unlink, not remove: a record naming a folder must not delete it.
  return fs::env::current().unlink(*path);
}

Status undo_update(const stdfs::path& root, EntityKind kind, std::string_view undo_data) {
  auto record = read_undo<UndoUpdate>(kind, undo_data);
  if (!record) return fail(record.error());
  // No reindex here: undo_update is given only the root, not the context, unlike undo_delete.
  auto restored = restore(root, kind, record->path, record->before);
  if (!restored) return fail(restored.error());
  return {};
}

Status undo_delete(const context::OperationContext& ctx, EntityKind kind, std::string_view undo_data) {
  auto record = read_undo<UndoDelete>(kind, undo_data);
  if (!record) return fail(record.error());
  auto restored = restore(ctx.project.root, kind, record->path, record->before);
  if (!restored) return fail(restored.error());
  // The restored file is upserted again, since remove_entity dropped its row when it was deleted.
  if (auto indexed = reindex(ctx, kind, *restored); !indexed) return fail(indexed.error());
  return {};
}

}  // namespace vostrel::ops::planning
