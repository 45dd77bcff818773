// The one flow of "doc.move" and "folder.move": a document, or a folder with
// the documents in it, renamed under the documents folder, its index rows
// re-keyed, and the move undone; a MoveKind says what the two differ in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "ops/audit_writer.h"

namespace vostrel::ops::context {
struct OperationContext;
}

namespace vostrel::ops::docs {

struct MoveKind {
  std::string_view op_name;  // the audit entry's operation
  // The guard of a docs-relative input text.
  Result<std::filesystem::path> (*resolve)(const std::filesystem::path& root, std::string_view rel);
  // Refuses a destination, resolved from `rel`, that the listing of
  // documents would not show.
  Status (*refuse_unlisted)(const std::filesystem::path& root, const std::filesystem::path& path,
                            std::string_view rel);
  // Refuses a `path` that is there but not of this kind.
  Status (*refuse_other_kind)(const std::filesystem::path& path);
  // The documents whose index rows go with what is at `path`.
  Result<std::vector<std::filesystem::path>> (*documents)(const std::filesystem::path& root,
                                                          const std::filesystem::path& path);
  // The undo record's text for a move from `from` to `to` (path texts).
  Result<std::string> (*undo_record)(std::string from, std::string to);
  std::string_view source_missing;     // the refusal of a missing source
  std::string_view destination_taken;  // the refusal's start; the destination text follows
  // The refusal's start of a destination that is the source itself or lies
  // inside it ("{from_rel} -> {to_rel}" follows); empty for a kind that holds
  // nothing, where the file system refuses such a move by itself.
  std::string_view into_itself = {};
};

// What a move did.
struct Moved {
  std::filesystem::path from;
  std::filesystem::path to;
  std::vector<std::filesystem::path> documents;  // at the destination, after the move
};

// Refuses a move from `from` to `to` (both resolved, as given by
// `from_rel` and `to_rel`) when `to` is `from` itself or lies inside it, name
// by name ("ab" does not lie inside "a"), and the kind names that refusal:
// INTERNAL `kind.into_itself` followed by "{from_rel} -> {to_rel}". Looks at
// the paths only.
Status refuse_into_itself(const MoveKind& kind, const std::filesystem::path& from,
                          const std::filesystem::path& to, std::string_view from_rel,
                          std::string_view to_rel);

// Moves what `from_rel` names to `to_rel`, checking in this order: both
// texts guarded (`kind.resolve`, `from_rel` first); the destination one the
// listing shows (`kind.refuse_unlisted`); the source must be there
// (FS `kind.source_missing` naming it, kind no_such_file_or_directory) and of
// the kind; refuse_into_itself; nothing may stand at the destination
// (INTERNAL `kind.destination_taken` followed by `to_rel`); the documents
// at the source (`kind.documents`, its errors: nothing changed). The
// destination's missing folders are created, the rename never replaces
// anything, and the documents' rows are re-keyed only after it succeeded.
// Then the audit entry: the documents before and after the move as changed
// files, params hashed from `input`, the undo record of the two paths.
Result<Moved> execute_move(const context::OperationContext& ctx, const MoveKind& kind,
                           const nlohmann::json& input, const std::string& from_rel,
                           const std::string& to_rel, AuditWriter& audit);

// The undo of a move recorded as `from_text` and `to_text`: both confined to
// the documents folder; nothing at `to_text` is success; what is there must
// be of the kind, and goes back as execute_move moved it, never replacing
// what has since taken the old place.
Status undo_move(const context::OperationContext& ctx, const MoveKind& kind, std::string_view from_text,
                 std::string_view to_text);

}  // namespace vostrel::ops::docs
