// Previews: what an operation would change, as whole file texts, without
// changing anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"

namespace vostrel::ops::preview {

enum class PreviewKind { Create, Update, Delete };

// "create", "update" or "delete".
std::string_view kind_json_text(PreviewKind kind);
// "Create", "Update" or "Delete".
std::string_view kind_debug_name(PreviewKind kind);

struct PreviewChange {
  std::string path;
  PreviewKind kind = PreviewKind::Update;
  std::optional<std::string> before;  // absent: the file does not exist before
  std::optional<std::string> after;   // absent: the file does not exist after

  bool operator==(const PreviewChange&) const = default;
};

struct OperationPreview {
  std::vector<PreviewChange> changes;

  bool operator==(const OperationPreview&) const = default;
};

// {"path","kind","before","after"} in that order; absent texts are null.
nlohmann::ordered_json change_to_json(const PreviewChange& change);
// {"changes": [...]}.
nlohmann::ordered_json to_json(const OperationPreview& preview);

// Reads one change object back. "path" must be a string, "kind" one of the
// three JSON texts; "before"/"after" may be missing or null; other members
// are ignored. On failure, the JSON reader's message (the caller reports it
// as SERDE).
std::expected<PreviewChange, std::string> change_from_json(const nlohmann::json& value);

}  // namespace vostrel::ops::preview
