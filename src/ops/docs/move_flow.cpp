/*
 * Carries out the move flow shared by documents and folders: execute_move resolves both paths
 * through the MoveKind's function pointers and runs its refusals, then rename_and_rekey creates
 * the destination's folders, renames without replacing and moves the index rows from the documents
 * found before the rename to those found after. Only then is the audit entry written, listing both
 * document sets with the kind's undo record. undo_move guards the recorded paths and runs
 * rename_and_rekey in the opposite direction.
 */
#include "ops/docs/move_flow.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "fs/path_text.h"
#include "fs/paths.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/params_hash.h"

namespace vostrel::ops::docs {

namespace {

namespace stdfs = std::filesystem;

// The documents of a move, before and after it.
struct Rekeyed {
  // Document paths at the source, listed before the rename; after holds those at the destination,
  // listed again once the rename is done.
  std::vector<stdfs::path> before;
  std::vector<stdfs::path> after;
};

// Renames `from` to the free path `to`, creating the folders on the way,
// then moves the index rows of the documents along.
Result<Rekeyed> rename_and_rekey(const context::OperationContext& ctx, const MoveKind& kind,
                                 const stdfs::path& from, const stdfs::path& to) {
  // The source's documents must be listed first, since after the rename they are no longer at
  // `from`; an error here returns before any folder is made.
  auto before = kind.documents(ctx.project.root, from);
  if (!before) return fail(before.error());
  // Folders created here remain if the rename that follows fails.
  if (auto created = create_parent_folders(ctx.project.root, to); !created) return fail(created.error());
  if (auto renamed = rename_without_replacing(from, to); !renamed) return fail(renamed.error());
  // Listed afresh at `to` rather than derived from `before`, so the index gets the paths as they
  // actually stand after the rename.
  auto after = kind.documents(ctx.project.root, to);
  if (!after) return fail(after.error());
  Rekeyed documents{std::move(*before), std::move(*after)};
  if (auto rekeyed = rekey_documents(ctx, documents.before, documents.after); !rekeyed) {
    return fail(rekeyed.error());
  }
  return documents;
}

}  // namespace

Status refuse_into_itself(const MoveKind& kind, const stdfs::path& from, const stdfs::path& to,
                          std::string_view from_rel, std::string_view to_rel) {
  // No refusal when the kind has no into_itself text or `to` is not within `from`; for example
  // from docs/a to docs/a/b is refused, while docs/ab passes.
  if (kind.into_itself.empty() || !fs::paths::is_within(to, from)) return {};
  return fail(VostrelError::internal(fmt::format("{}{} -> {}", kind.into_itself, from_rel, to_rel)));
}

Result<Moved> execute_move(const context::OperationContext& ctx, const MoveKind& kind,
                           const nlohmann::json& input, const std::string& from_rel,
                           const std::string& to_rel, AuditWriter& audit) {
  const stdfs::path& root = ctx.project.root;
  auto from = kind.resolve(root, from_rel);
  if (!from) return fail(from.error());
  auto to = kind.resolve(root, to_rel);
  if (!to) return fail(to.error());
  // The listing check comes before the source is looked at, so an unlisted destination is refused
  // even when the source is missing.
  if (auto refused = kind.refuse_unlisted(root, *to, to_rel); !refused) return fail(refused.error());
  if (!path_exists(*from)) {
    return fail(VostrelError::fs_custom(*from, std::errc::no_such_file_or_directory,
                                        std::string(kind.source_missing)));
  }
  if (auto refused = kind.refuse_other_kind(*from); !refused) return fail(refused.error());
  // Before anything is made: the rename would fail only after the
  // destination's folders were created inside the source.
  if (auto refused = refuse_into_itself(kind, *from, *to, from_rel, to_rel); !refused) {
    return fail(refused.error());
  }
  // Checked before any folder is created, so a taken destination gets the named INTERNAL refusal
  // rather than an error from the rename.
  if (path_exists(*to)) {
    return fail(VostrelError::internal(std::string(kind.destination_taken) + to_rel));
  }
  auto documents = rename_and_rekey(ctx, kind, *from, *to);
  if (!documents) return fail(documents.error());

  // Every source document path comes first, then every destination path, so a folder holding three
  // documents yields six changed files.
  std::vector<std::string> files_changed;
  for (const auto& path : documents->before) files_changed.push_back(fs::path_text(path));
  for (const auto& path : documents->after) files_changed.push_back(fs::path_text(path));
  // The undo record holds the resolved absolute texts, not the relative inputs.
  auto undo = kind.undo_record(fs::path_text(*from), fs::path_text(*to));
  if (!undo) return fail(undo.error());
  auto entry = audit::AuditEntry::make(std::string(kind.op_name), ctx.actor, audit::params_hash(input),
                                       std::move(files_changed), std::move(*undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return Moved{std::move(*from), std::move(*to), std::move(documents->after)};
}

Status undo_move(const context::OperationContext& ctx, const MoveKind& kind, std::string_view from_text,
                 std::string_view to_text) {
  auto from = guard_docs_undo_path(ctx.project.root, from_text);
  if (!from) return fail(from.error());
  auto to = guard_docs_undo_path(ctx.project.root, to_text);
  if (!to) return fail(to.error());
  // Nothing at the moved-to place means there is nothing to move back, which counts as success.
  if (!path_exists(*to)) return {};
  if (auto refused = kind.refuse_other_kind(*to); !refused) return refused;
  // The rename back refuses a file that has since taken the old place.
  auto moved = rename_and_rekey(ctx, kind, *to, *from);
  if (!moved) return fail(moved.error());
  return {};
}

}  // namespace vostrel::ops::docs
