// The undo records several operations share, kept as the audit entry's undo
// bytes: compact JSON written member by member in declared order.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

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

// {"path":"..."} / {"path":"...","before":"..."}, no white space. Strings
// escape '"' and '\\', \b \t \n \f \r, other characters below U+0020 as
// \u00xx (lower-case hex); every other byte is written unchanged. Never fails.
std::string write_undo(const UndoCreate& record);
std::string write_undo(const UndoUpdate& record);
std::string write_undo(const UndoDelete& record);

// Read the records back from undo bytes: members in any order, unknown ones
// ignored, or the positional array form; white space around the record
// allowed. Failures ("missing field `path`", "duplicate field `before`",
// "invalid type: ..., expected a string", "invalid length ...", "trailing
// characters", syntax errors) are SERDE errors ending in " at line L column C".
Result<UndoCreate> read_undo_create(std::string_view bytes);
Result<UndoUpdate> read_undo_update(std::string_view bytes);
Result<UndoDelete> read_undo_delete(std::string_view bytes);

}  // namespace vostrel::ops
