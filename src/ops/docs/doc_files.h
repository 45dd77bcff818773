// What the document operations and the explorer's folder operations share
// about the documents folder: the path forms, the existence and kind tests,
// the no-replace rename, keeping the index in step, and writing their undo
// records (read back with ops::read_undo).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "json/bound_record.h"
#include "json/writer.h"
#include "ops/undo_records.h"

namespace vostrel::ops::context {
struct OperationContext;
}

namespace vostrel::ops::docs {

// One rename of `from` to `to` that never replaces what stands at `to` (a
// file or a folder there makes it fail). Errors: FS naming `to` with the
// operating-system error.
Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `folder`, a guarded path inside the project `root`'s documents
// folder or that folder itself, with its missing levels (0777 before the
// umask); existing folders are fine. The documents folder is made when a
// clone lacks it, never through a link (fs::make_kind_folder), the levels
// below as fs::create_folder makes them. Errors: those of
// fs::make_kind_folder (FS "not a folder" naming the documents folder when a
// file or a link stands there); FS naming `folder`.
Status create_docs_folder(const std::filesystem::path& root, const std::filesystem::path& folder);

// create_docs_folder for the folder holding `path`.
Status create_parent_folders(const std::filesystem::path& root, const std::filesystem::path& path);

// True when the metadata of `path` can be read, links followed.
bool path_exists(const std::filesystem::path& path);
// True when `path`, links followed, is a regular file.
bool is_file(const std::filesystem::path& path);

// A docs-relative path text resolved inside the project's docs folder
// (fs::paths::doc_path): "." and ".." resolved on the text, a link on the
// way that leads outside refused. A path that goes through a link below the
// docs folder (its last name aside) is refused too, since the index, rebuilt,
// never follows one. A missing docs folder is no obstacle (see
// create_docs_folder). Errors: FS "path escapes project root" naming the
// joined path; FS "path goes through a symbolic link" naming the joined
// path.
Result<std::filesystem::path> resolve_docs_path(const std::filesystem::path& root, std::string_view rel);

// The lexical path of the canonical docs folder, as resolve_docs_path gives it for
// the empty text, whether or not it exists. Errors: those of the guard.
Result<std::filesystem::path> docs_folder(const std::filesystem::path& root);

// A path text read from an undo record, confined to the docs folder (lexically
// and by real path) and refused through a link as resolve_docs_path does.
// Returns the normalised path to act on.
Result<std::filesystem::path> guard_docs_undo_path(const std::filesystem::path& root, std::string_view text);

// The documents the index knows under `folder` (a guarded path inside the
// project `root`): regular "*.md" files at any depth outside dot-named
// entries, links not followed, sorted by path; none when `folder` is a link
// leading out of the project. Errors: FS naming a folder under it that is
// there but cannot be listed (index::walk::list_md_files), so that what
// moves or removes the folder never passes over documents it cannot see.
Result<std::vector<std::filesystem::path>> documents_under(const std::filesystem::path& root,
                                                           const std::filesystem::path& folder);

// Brings the index rows of the document at `path` in step with the file:
// indexes it when a rebuild would list it (a regular file, not a link, named
// "*.md" and not dot-named, reached from the documents folder through real
// folders that are not dot-named either), else removes any rows it has, so
// the index always agrees with a rebuild.
Status index_document(const context::OperationContext& ctx, const std::filesystem::path& path);

// Re-keys index rows: removes the rows of each of `old_paths`, then indexes
// each of `new_paths`, stopping at the first failure.
Status rekey_documents(const context::OperationContext& ctx,
                       const std::vector<std::filesystem::path>& old_paths,
                       const std::vector<std::filesystem::path>& new_paths);

// The undo of a document creation or copy: `recorded` (the undo record's
// path text, confined to the docs folder) is unlinked when something stands
// there, never a folder, and its index rows are removed either way. Errors:
// the guard's FS error; FS naming `recorded` when it cannot be removed (the
// index is then left alone); those of the index.
Status remove_created_document(const context::OperationContext& ctx, std::string_view recorded);

// Refuses `path`, the guarded destination a caller named `rel`, where the
// listing of documents would show no document (fs::is_listed_markdown_path
// below the documents folder: a dot-named part, or a name not ending in
// ".md"), so that nothing is made that the project cannot list, search or
// keep for undo. Looks at the names only. Errors: INTERNAL "not a document
// path: {rel}"; those of docs_folder.
Status refuse_unlisted_document(const std::filesystem::path& root, const std::filesystem::path& path,
                                std::string_view rel);

// The same for a folder destination: refused when a part of it below the
// documents folder is dot-named (fs::is_listed_folder_path), so no client
// can plant ".git" or any hidden folder. The documents folder itself passes.
Status refuse_unlisted_folder(const std::filesystem::path& root, const std::filesystem::path& path,
                              std::string_view rel);

// Refuses `path` when something is there that is not itself a folder (FS
// "not a folder": folder operations never act through a link); nothing there
// (or a dangling link) passes, for the caller to judge. Execute and preview
// of a folder operation both check through here, so a preview never shows a
// change that execute refuses.
Status refuse_non_folder(const std::filesystem::path& path);

// An undo record as compact JSON text, members in declared order. SERDE
// error when a text is not UTF-8.
template <json::Described T>
Result<std::string> write_undo_record(const T& record) {
  return json::compact(json::encode(record));
}

}  // namespace vostrel::ops::docs
