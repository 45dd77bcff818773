// The project record `project.json`: its types, the exact text it is written
// as, the strict rules it is read by, and the record descriptions behind its
// JSON Schemas.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/bound_record.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::project::schema {

// The version a new project is written with.
inline constexpr std::uint32_t kSchemaVersion = 2;

// One status of the workflow. The slug's form is not checked here.
struct StatusDef {
  std::string id;
  std::optional<std::string> label;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  friend bool operator==(const StatusDef&, const StatusDef&) = default;
};

enum class CustomFieldKind { Text, Number, Date, Select, Checkbox };

// "text", "number", "date", "select" or "checkbox".
std::string_view to_string(CustomFieldKind kind);

// One custom task field; a task keeps its value among its unknown front-matter
// keys under `id`.
struct CustomField {
  std::string id;
  std::string label;
  CustomFieldKind kind = CustomFieldKind::Text;
  std::vector<std::string> options;  // the choices of a select field
  bool required = false;
  friend bool operator==(const CustomField&, const CustomField&) = default;
};

// How many identifiers of each kind have been handed out: the next one takes
// the number counter + 1.
struct Counters {
  std::uint64_t task = 0;
  std::uint64_t epic = 0;
  std::uint64_t sprint = 0;
  std::uint64_t milestone = 0;
  friend bool operator==(const Counters&, const Counters&) = default;
};

struct ProjectFile {
  uuid::Uuid id;
  std::string name;
  timestamp::Timestamp created_at;
  // Opaque settings, kept as read; always an object (keys in byte order).
  nlohmann::json settings = nlohmann::json::object();
  std::vector<CustomField> custom_fields;
  std::vector<StatusDef> statuses;   // empty: the four built-in statuses
  std::optional<std::string> image;  // "assets/project-image.{ext}"
  Counters counters;
  std::uint32_t schema_version = kSchemaVersion;
  friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

// The file text of `record`: one JSON object, two spaces per level, members
// in declared order (settings keys in byte order), "{}"/"[]" for empty ones,
// no final line feed. `image` only when present (the empty text too);
// `counters` only when one of them is not zero, then all four; in a status
// `label`, `color`, `icon` only when present; `created_at` in the record form
// ("Z", 0/3/6/9 fraction digits). Errors: SERDE when a text is not UTF-8.
Result<std::string> serialize_project_file(const ProjectFile& record);

// The record as an in-memory JSON value with the same members and omission
// rules (keys then print in byte order), as the export embeds it.
nlohmann::json project_file_to_json(const ProjectFile& record);

// Reads `project.json`'s bytes strictly: one JSON value (an object, or the
// positional array of the members in order) with only space, tab, LF or CR
// around it, after an optional leading UTF-8 byte-order mark (positions
// count from after the mark). Unknown members are skipped; a member twice is
// "duplicate field `k`"; required members (id, name, created_at) missing
// give "missing field `k`" in that order; defaults fill the rest
// (schema_version 1). `kind` takes "string" as "text"; another
// unknown text is "unknown custom field kind: {text}". Every message ends
// with " at line L column C". `created_at` is converted to UTC.
std::expected<ProjectFile, std::string> parse_project_file(std::string_view bytes);

// One custom field kind from a JSON value: the five names and the alias
// "string" (read as Text); another string gives "unknown custom field kind:
// {text}", another JSON type "invalid type: {found}, expected a string".
std::expected<CustomFieldKind, std::string> deserialize_field_kind(const nlohmann::json& value);

// The record descriptions ("ProjectFile", "StatusDef", "CustomField",
// "Counters", and the enumeration "CustomFieldKind"), for decoding, for the
// JSON Schemas and for operation records holding these types. A status is
// encoded without its absent label, color and icon.
const json::BoundRecord<ProjectFile>& bound_record(std::type_identity<ProjectFile>);
const json::BoundRecord<StatusDef>& bound_record(std::type_identity<StatusDef>);
const json::BoundRecord<CustomField>& bound_record(std::type_identity<CustomField>);
const json::BoundRecord<Counters>& bound_record(std::type_identity<Counters>);
const json::Enumeration& custom_field_kind_type();

}  // namespace vostrel::project::schema

namespace vostrel::json {

// A kind's name, already read through custom_field_kind_type().
template <>
struct Value<project::schema::CustomFieldKind> {
  static std::expected<project::schema::CustomFieldKind, std::string> from(const nlohmann::json& v) {
    return project::schema::deserialize_field_kind(v);
  }
  static nlohmann::json to(project::schema::CustomFieldKind v) {
    return std::string(project::schema::to_string(v));
  }
};

}  // namespace vostrel::json
