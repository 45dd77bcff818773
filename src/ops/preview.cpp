/*
 * Converts previews to and from JSON. kind_json_text and kind_debug_name name the three change
 * kinds. change_to_json and to_json write changes with members in a fixed order and absent texts
 * as null. change_from_json reads one change back, checking each member in turn and stopping at
 * the first error.
 */
#include "ops/preview.h"

#include "json/messages.h"

namespace vostrel::ops::preview {

std::string_view kind_json_text(PreviewKind kind) {
  switch (kind) {
    case PreviewKind::Create:
      return "create";
    case PreviewKind::Update:
      return "update";
    case PreviewKind::Delete:
      return "delete";
  }
  // Reached only for a value outside the three enumerators, such as one cast from an integer, and
  // falls back to the update text.
  return "update";
}

std::string_view kind_debug_name(PreviewKind kind) {
  switch (kind) {
    case PreviewKind::Create:
      return "Create";
    case PreviewKind::Update:
      return "Update";
    case PreviewKind::Delete:
      return "Delete";
  }
  // The same fallback for a value outside the enumerators, here with the capitalised name.
  return "Update";
}

namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  // An empty optional becomes JSON null, so "before" and "after" are always present as members.
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// A missing member and null both mean absent.
std::expected<std::optional<std::string>, std::string> read_optional_text(const nlohmann::json& object,
                                                                          const char* key) {
  auto it = object.find(key);
  // A missing member and null both give an empty optional, so a create change written with a null
  // "before" reads back with before absent.
  if (it == object.end() || it->is_null()) return std::nullopt;
  // Any other type, such as a number or an object, is an error and is never converted.
  if (!it->is_string()) return std::unexpected(json::invalid_type(*it, "a string"));
  return it->get<std::string>();
}

}  // namespace

nlohmann::ordered_json change_to_json(const PreviewChange& change) {
  // ordered_json keeps insertion order, so the members come out as path, kind, before, after, in
  // the order they are assigned below.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = change.path;
  out["kind"] = kind_json_text(change.kind);
  out["before"] = optional_text(change.before);
  out["after"] = optional_text(change.after);
  return out;
}

nlohmann::ordered_json to_json(const OperationPreview& preview) {
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  for (const auto& change : preview.changes) changes.push_back(change_to_json(change));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["changes"] = std::move(changes);
  return out;
}

std::expected<PreviewChange, std::string> change_from_json(const nlohmann::json& value) {
  // Members are checked in the order path, kind, before, after; the first failure is returned and
  // later members are not examined.
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct PreviewChange"));
  PreviewChange change;
  auto path = value.find("path");
  if (path == value.end()) return std::unexpected(json::missing_field("path"));
  if (!path->is_string()) return std::unexpected(json::invalid_type(*path, "a string"));
  change.path = path->get<std::string>();

  auto kind = value.find("kind");
  if (kind == value.end()) return std::unexpected(json::missing_field("kind"));
  if (!kind->is_string()) return std::unexpected(json::invalid_type(*kind, "a string"));
  // The comparison is exact, so "Create" or "UPDATE" is rejected as an unknown variant.
  const auto& text = kind->get_ref<const std::string&>();
  if (text == "create") {
    change.kind = PreviewKind::Create;
  } else if (text == "update") {
    change.kind = PreviewKind::Update;
  } else if (text == "delete") {
    change.kind = PreviewKind::Delete;
  } else {
    return std::unexpected(json::unknown_variant(text, {"create", "update", "delete"}));
  }

  auto before = read_optional_text(value, "before");
  if (!before) return std::unexpected(before.error());
  change.before = std::move(*before);
  auto after = read_optional_text(value, "after");
  if (!after) return std::unexpected(after.error());
  change.after = std::move(*after);
  // No other member is looked up, so extra members in the object have no effect.
  return change;
}

}  // namespace vostrel::ops::preview
