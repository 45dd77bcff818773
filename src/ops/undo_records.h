// The undo records several operations share, kept as the audit entry's undo
// bytes: compact JSON written member by member in declared order; and the one
// way every operation's undo record is read back.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error/error.h"
#include "json/bound_record.h"

namespace vostrel::ops {

// The file a creation made (absolute path text).
struct UndoCreate {
  std::string path;
  bool operator==(const UndoCreate&) const = default;
};

// The file an update rewrote, and its whole text before the change.
struct UndoUpdate {
  std::string path;
  std::string before;
  bool operator==(const UndoUpdate&) const = default;
};

// The file a deletion removed, and its whole text before.
struct UndoDelete {
  std::string path;
  std::string before;
  bool operator==(const UndoDelete&) const = default;
};

// The records "UndoCreate", "UndoUpdate" and "UndoDelete".
const json::BoundRecord<UndoCreate>& bound_record(std::type_identity<UndoCreate>);
const json::BoundRecord<UndoUpdate>& bound_record(std::type_identity<UndoUpdate>);
const json::BoundRecord<UndoDelete>& bound_record(std::type_identity<UndoDelete>);

// The description of UndoCreate, UndoUpdate or UndoDelete named `name`:
// `path`, then `before` where the struct has one. A family whose failures
// name records of its own (one per kind) reads its bytes with these.
template <class R>
json::BoundRecord<R> path_undo_record(std::string name) {
  json::BoundRecord<R> record(std::move(name));
  record.field("path", &R::path, json::Kind::string());
  if constexpr (requires { &R::before; }) record.field("before", &R::before, json::Kind::string());
  return record;
}

// {"path":"..."} / {"path":"...","before":"..."}, no white space. Strings
// escape '"' and '\\', \b \t \n \f \r, other characters below U+0020 as
// \u00xx (lower-case hex); every other byte is written unchanged. Never fails.
std::string write_undo(const UndoCreate& record);
std::string write_undo(const UndoUpdate& record);
std::string write_undo(const UndoDelete& record);

// Reads an undo record back from its bytes with `record`: members in any
// order, unknown ones ignored, or the positional array form; white space
// around the record allowed. Failures ("missing field `path`", "duplicate
// field `before`", "invalid type: ..., expected a string", "invalid length
// ...", "trailing characters", syntax errors) are SERDE errors ending in
// " at line L column C".
template <class R>
Result<R> read_undo(const json::BoundRecord<R>& record, std::string_view bytes) {
  auto decoded = record.decode_text(bytes);
  if (!decoded) return fail(VostrelError::serde(std::move(decoded.error())));
  return std::move(*decoded);
}

// read_undo() with the struct's own description.
template <json::Described R>
Result<R> read_undo(std::string_view bytes) {
  return read_undo(json::record_of<R>(), bytes);
}

}  // namespace vostrel::ops
