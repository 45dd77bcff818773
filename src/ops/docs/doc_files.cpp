#include "ops/docs/doc_files.h"

#include <sys/stat.h>

#include "fs/env.h"
#include "fs/folder.h"
#include "fs/listed_names.h"
#include "fs/paths.h"
#include "fs/remove.h"
#include "index/walk.h"
#include "ops/context.h"
#include "ops/undo_guard.h"

namespace vostrel::ops::docs {

namespace stdfs = std::filesystem;

namespace {

// True when `path` itself (not a link to one) is a folder.
bool is_real_folder(const stdfs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `path`, a guarded path inside the documents folder `docs`, relative to
// it; empty for the folder itself.
stdfs::path below_docs(const stdfs::path& docs, const stdfs::path& path) {
  return path == docs ? stdfs::path() : path.lexically_relative(docs);
}

// True when a rebuild of the index would list `path` as a document of the
// documents folder `docs` (see index_document).
bool listed_as_document(const stdfs::path& docs, const stdfs::path& path) {
  const stdfs::path rel = below_docs(docs, path);
  if (!fs::is_listed_markdown_path(rel)) return false;
  stdfs::path walked = docs;
  struct stat info {};
  for (const auto& part : rel) {
    walked /= part;
    if (::lstat(walked.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  }
  return S_ISREG(info.st_mode);
}

// Refuses `path`, the destination a caller named `rel`, unless `listed`
// holds for it below the documents folder.
Status refuse_unlisted(const stdfs::path& root, const stdfs::path& path, std::string_view rel,
                       bool (*listed)(const stdfs::path&)) {
  auto docs = docs_folder(root);
  if (!docs) return fail(docs.error());
  if (listed(below_docs(*docs, path))) return {};
  return fail(VostrelError::internal("not a document path: " + std::string(rel)));
}

}  // namespace

Status rename_without_replacing(const stdfs::path& from, const stdfs::path& to) {
  // RENAME_NOREPLACE: the check and the rename are one step, so nothing
  // that appears at `to` in between can be overwritten.
  return fs::env::current().rename_noreplace(from, to);
}

Status create_docs_folder(const stdfs::path& root, const stdfs::path& folder) {
  if (auto made = fs::make_kind_folder(root, "docs"); !made) return made;
  return fs::create_folder(folder);
}

Status create_parent_folders(const stdfs::path& root, const stdfs::path& path) {
  return create_docs_folder(root, path.parent_path());
}

bool path_exists(const stdfs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_file(const stdfs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<stdfs::path> resolve_docs_path(const stdfs::path& root, std::string_view rel) {
  return fs::paths::doc_path(root, stdfs::path(std::string(rel)));
}

Result<stdfs::path> docs_folder(const stdfs::path& root) { return fs::paths::doc_path(root, ""); }

Result<stdfs::path> guard_docs_undo_path(const stdfs::path& root, std::string_view text) {
  return guard_undo_path(root, UndoFolder::Docs, text);
}

Result<std::vector<stdfs::path>> documents_under(const stdfs::path& root, const stdfs::path& folder) {
  return index::walk::list_md_files(root, folder.lexically_relative(root).native());
}

Status index_document(const context::OperationContext& ctx, const stdfs::path& path) {
  auto docs = docs_folder(ctx.project.root);
  if (docs && listed_as_document(*docs, path)) {
    auto indexed = ctx.indexer.upsert_doc_path(ctx.project, path);
    if (!indexed) return fail(indexed.error());
    return {};
  }
  return ctx.indexer.remove_path(path);
}

Status rekey_documents(const context::OperationContext& ctx, const std::vector<stdfs::path>& old_paths,
                       const std::vector<stdfs::path>& new_paths) {
  for (const auto& path : old_paths) {
    if (auto removed = ctx.indexer.remove_path(path); !removed) return removed;
  }
  for (const auto& path : new_paths) {
    if (auto indexed = index_document(ctx, path); !indexed) return indexed;
  }
  return {};
}

Status remove_created_document(const context::OperationContext& ctx, std::string_view recorded) {
  auto path = guard_docs_undo_path(ctx.project.root, recorded);
  if (!path) return fail(path.error());
  if (auto removed = fs::remove_if_present(*path, std::string(recorded)); !removed) return removed;
  return ctx.indexer.remove_path(*path);
}

Status refuse_unlisted_document(const stdfs::path& root, const stdfs::path& path, std::string_view rel) {
  return refuse_unlisted(root, path, rel, fs::is_listed_markdown_path);
}

Status refuse_unlisted_folder(const stdfs::path& root, const stdfs::path& path, std::string_view rel) {
  return refuse_unlisted(root, path, rel, fs::is_listed_folder_path);
}

Status refuse_non_folder(const stdfs::path& path) {
  if (path_exists(path) && !is_real_folder(path)) {
    return fail(fs::not_a_folder(path));
  }
  return {};
}

}  // namespace vostrel::ops::docs
