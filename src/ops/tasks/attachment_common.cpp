/*
 * Collects the helpers the attachment operations share. It writes and binds the two undo records,
 * decodes strict Base64 with a readable fault text, and parses and looks up attachment ids. It
 * also confines undo paths to the project and writes a task's prior text back. Undo records are
 * written as compact ordered JSON, so members appear in declaration order under the same names the
 * bound records read. The stored-file path guard first confines the path to the project root with
 * guard_undo_path, then checks it against the attachments folder with validate_within_root.
 */
#include "ops/tasks/attachment_common.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base64/base64.h"
#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/paths.h"
#include "ops/undo_guard.h"

namespace vostrel::ops::tasks {

namespace {

// Only the standard alphabet; the URL-safe "-" and "_" count as invalid symbols.
bool in_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The first fault of a text the strict decoder refused, in the form clients
// match on. Padding is only at the end: a symbol after a "=" makes that "=" an
// invalid symbol.
std::string describe_base64_fault(std::string_view text) {
  std::size_t symbols = 0;
  std::optional<std::size_t> first_pad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      if (!first_pad) first_pad = i;
    } else if (!in_alphabet(c)) {
      // `c` is an unsigned char, which fmt prints as a number: a "-" at index 5 gives "Invalid
      // symbol 45, offset 5.".
      return fmt::format("Invalid symbol {}, offset {}.", c, i);
    } else if (first_pad) {
      // A symbol after padding blames the first "=": for "QQ=A" the "=" at index 2 is recorded,
      // then "A" triggers "Invalid symbol 61, offset 2.".
      return fmt::format("Invalid symbol {}, offset {}.", static_cast<int>('='), *first_pad);
    } else {
      ++symbols;
    }
  }
  // Past this point the text is symbols followed only by "=". A remainder of 1 can never form
  // whole bytes: 5 symbols give "Invalid input length: 5".
  if (symbols % 4 == 1) return fmt::format("Invalid input length: {}", symbols);
  // Every non-symbol left is a trailing "=", so this is the pad count.
  const std::size_t padding = text.size() - symbols;
  // Padding must bring the length to a multiple of 4: 2 symbols need "==", 3 need "=", and a
  // multiple of 4 needs none. "QQ=" has 1 pad where 2 are needed, so it fails here. The symbols ==
  // 0 test also keeps the next line from indexing before the start.
  if (symbols == 0 || padding != (4 - symbols % 4) % 4) return "Invalid padding";
  // With symbols and padding well formed, the remaining refusal is non-zero unused bits in the
  // last symbol: "QR==" reports "R" at offset 1.
  const auto last = static_cast<unsigned char>(text[symbols - 1]);
  return fmt::format("Invalid last symbol {}, offset {}.", last, symbols - 1);
}

// The indent -1 gives a single line; invalid UTF-8 is replaced instead of making dump throw, and
// non-ASCII text is kept as is, not escaped.
std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

const json::BoundRecord<UndoAttachmentAdd>& bound_record(std::type_identity<UndoAttachmentAdd>) {
  using R = UndoAttachmentAdd;
  static const auto r = json::BoundRecord<R>("UndoAttachmentAdd")
                            .field("task_path", &R::task_path, json::Kind::string())
                            .field("task_before", &R::task_before, json::Kind::string())
                            .field("attachment_abs_path", &R::attachment_abs_path, json::Kind::string());
  return r;
}

const json::BoundRecord<UndoAttachmentRemove>& bound_record(std::type_identity<UndoAttachmentRemove>) {
  using R = UndoAttachmentRemove;
  // attachment_bytes_b64 defaults to null, so a record stored without that member still reads, as
  // one with no bytes.
  static const auto r = json::BoundRecord<R>("UndoAttachmentRemove")
                            .field("task_path", &R::task_path, json::Kind::string())
                            .field("task_before", &R::task_before, json::Kind::string())
                            .field("attachment_abs_path", &R::attachment_abs_path, json::Kind::string())
                            .field("attachment_bytes_b64", &R::attachment_bytes_b64,
                                   json::Kind::optional(json::Kind::string()), json::Default(nullptr));
  return r;
}

// The member names must match the bound record's, since the same text is read back through it at
// undo time.
std::string write_undo_attachment(const UndoAttachmentAdd& record) {
  nlohmann::ordered_json out;
  out["task_path"] = record.task_path;
  out["task_before"] = record.task_before;
  out["attachment_abs_path"] = record.attachment_abs_path;
  return compact(out);
}

std::string write_undo_attachment(const UndoAttachmentRemove& record) {
  nlohmann::ordered_json out;
  out["task_path"] = record.task_path;
  out["task_before"] = record.task_before;
  out["attachment_abs_path"] = record.attachment_abs_path;
  // Null is written explicitly when there are no bytes, so the member is always present.
  out["attachment_bytes_b64"] = record.attachment_bytes_b64
                                    ? nlohmann::ordered_json(*record.attachment_bytes_b64)
                                    : nlohmann::ordered_json();
  return compact(out);
}

// The decoder only reports failure, so the fault text is recomputed from the input and appended to
// `prefix`.
Result<std::string> decode_base64(std::string_view text, std::string_view prefix) {
  auto bytes = base64::decode(text);
  if (bytes) return std::move(*bytes);
  return fail(VostrelError::internal(std::string(prefix) + describe_base64_fault(text)));
}

Result<uuid::Uuid> parse_attachment_id(std::string_view text) {
  auto id = uuid::parse(text);
  if (!id) return fail(VostrelError::internal("invalid attachment id: " + id.error()));
  return *id;
}

// Linear search returning the first match; the iterator becomes invalid if `list` is later
// resized.
Result<std::vector<parser::task::Attachment>::iterator> find_attachment(
    std::vector<parser::task::Attachment>& list, const uuid::Uuid& id, const parser::id::EntityId& task) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) return it;
  }
  return fail(VostrelError::internal(
      fmt::format("attachment {} not found on task {}", uuid::to_string(id), task.str())));
}

Result<std::filesystem::path> guard_task_undo_path(const context::OperationContext& ctx,
                                                   std::string_view path) {
  // Confines the path to the tasks folder under the project root.
  return guard_undo_path(ctx.project.root, UndoFolder::Tasks, path);
}

Result<std::filesystem::path> guard_attachment_undo_path(const context::OperationContext& ctx,
                                                         std::string_view path, bool create_folder) {
  const auto& root = ctx.project.root;
  // First confinement to the project root as a whole; the attachments-folder check follows in the
  // last step.
  auto inside_root = guard_undo_path(root, UndoFolder::None, path);
  if (!inside_root) return inside_root;
  const auto folder = root / "attachments";
  if (create_folder) {
    if (auto made = fs::create_folder(folder); !made) return fail(made.error());
  } else {
    // lstat does not follow symbolic links, so a dangling link still counts as something existing
    // at the path.
    struct stat info {};
    if (::lstat(inside_root->c_str(), &info) != 0) return inside_root;
    // Something exists there while the attachments folder does not: it is
    // not a stored file.
    if (::lstat(folder.c_str(), &info) != 0) {
      return fail(VostrelError::fs_custom(std::filesystem::path(std::string(path)),
                                          std::errc::invalid_argument, "path escapes project root"));
    }
  }
  // Both branches end here, so any returned path that names something is checked against the
  // attachments folder.
  return fs::paths::validate_within_root(folder, *inside_root);
}

Status restore_task_text(const context::OperationContext& ctx, const std::filesystem::path& path,
                         std::string_view before) {
  // The file is written before indexing; if indexing fails, the restored text stays on disk and
  // the error is returned.
  if (auto written = fs::atomic::atomic_write(path, before); !written) return fail(written.error());
  if (auto indexed = ctx.indexer.upsert_task_path(ctx.project, path); !indexed) {
    return fail(indexed.error());
  }
  return {};
}

}  // namespace vostrel::ops::tasks
