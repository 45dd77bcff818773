// The record descriptions of the project record's types. The texts are the
// ones the schema bundle publishes.
#include "project/schema.h"

#include "json/messages.h"

namespace vostrel::project::schema {
namespace {

using json::Default;
using json::Kind;

// Maps a kind name to its canonical spelling by going through deserialize_field_kind and back:
// "string" gives Text and then "text". Any other unknown text returns that function's error
// message unchanged.
std::expected<std::string, std::string> read_kind_name(std::string_view text) {
  auto kind = deserialize_field_kind(nlohmann::json(std::string(text)));
  if (!kind) return std::unexpected(std::move(kind.error()));
  return std::string(to_string(*kind));
}

}  // namespace

std::string_view to_string(CustomFieldKind kind) {
  switch (kind) {
    case CustomFieldKind::Text:
      return "text";
    case CustomFieldKind::Number:
      return "number";
    case CustomFieldKind::Date:
      return "date";
    case CustomFieldKind::Select:
      return "select";
    case CustomFieldKind::Checkbox:
      return "checkbox";
  }
  // Reached only for a value outside the five enumerators, for example one cast from an integer.
  // Such a value is written as "text".
  return "text";
}

std::expected<CustomFieldKind, std::string> deserialize_field_kind(const nlohmann::json& value) {
  // For a non-string value such as 5, the message names the JSON type that was found, followed by
  // "expected a string".
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  // "string" is the older name of "text"; it is read but never written.
  if (text == "text" || text == "string") return CustomFieldKind::Text;
  if (text == "number") return CustomFieldKind::Number;
  if (text == "date") return CustomFieldKind::Date;
  if (text == "select") return CustomFieldKind::Select;
  if (text == "checkbox") return CustomFieldKind::Checkbox;
  // The match is byte-exact, so "Text" or " text" land here.
  return std::unexpected("unknown custom field kind: " + text);
}

// Built once, on first call, by a static local initialiser, so every caller gets a reference to
// the same object. The listed values are the five canonical names only; the "string" alias is
// accepted just by read_kind_name.
const json::Enumeration& custom_field_kind_type() {
  static const json::Enumeration type = [] {
    json::Enumeration e("CustomFieldKind");
    e.values({"text", "number", "date", "select", "checkbox"});
    e.read_with(read_kind_name);
    return e;
  }();
  return type;
}

// label, color and icon default to null, which decodes as an absent optional. Together with
// omit_unset, a status holding only an id is written as {"id": ...}.
const json::BoundRecord<StatusDef>& bound_record(std::type_identity<StatusDef>) {
  static const auto record =
      json::BoundRecord<StatusDef>(
          "StatusDef",
          "One task status in the project's ordered workflow. Values land in\n"
          "`TaskMetadata.status` (the slug `id`) and are stored in the YAML frontmatter.\n"
          "`label`/`color`/`icon` are `None` for the built-in defaults, which the\n"
          "frontend localizes + themes from the canonical id.")
          .field("id", &StatusDef::id, Kind::string(),
                 "Stable kebab-case slug written to frontmatter. The pinned anchors are\n"
                 "`todo` (first) and `done` (last).")
          .field("label", &StatusDef::label, Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "User-facing label. `None` ⇒ the frontend falls back to the localized\n"
                 "built-in name for the id.")
          .field("color", &StatusDef::color, Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Swatch/hex colour. `None` ⇒ built-in token for the id.")
          .field("icon", &StatusDef::icon, Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Material icon name. `None` ⇒ built-in icon for the id.")
          // Written without the members a status leaves out.
          .omit_unset();
  return record;
}

// Only options and required carry defaults, so a custom field needs id, label and kind. The kind
// is read through the shared enumeration, which accepts the alias "string".
const json::BoundRecord<CustomField>& bound_record(std::type_identity<CustomField>) {
  static const auto record = json::BoundRecord<CustomField>(
                                 "CustomField",
                                 "Typed custom field defined per project. Values land in\n"
                                 "`TaskMetadata::extra[field.id]` and are stored in the YAML frontmatter.")
                                 .field("id", &CustomField::id, Kind::string())
                                 .field("label", &CustomField::label, Kind::string())
                                 .field("kind", &CustomField::kind, Kind::ref(custom_field_kind_type()))
                                 .field("options", &CustomField::options, Kind::list(Kind::string()),
                                        Default(nlohmann::json::array()))
                                 .field("required", &CustomField::required, Kind::boolean(), Default(false));
  return record;
}

// Each counter defaults to 0, so a record with no "counters" member decodes as all-zero. The
// writer drops exactly that all-zero case, and the two together round-trip.
const json::BoundRecord<Counters>& bound_record(std::type_identity<Counters>) {
  static const auto record =
      json::BoundRecord<Counters>(
          "Counters",
          "Per-kind sequence counters for short element ids. Each is the count of ids\n"
          "handed out so far for that kind; the next id is `counter + 1`. Starting from\n"
          "`0` means the first task is `T-001`. Every field defaults to `0`, so legacy\n"
          "files (which omit the block) load as all-zero.")
          .field("task", &Counters::task, Kind::u64(), Default(0))
          .field("epic", &Counters::epic, Kind::u64(), Default(0))
          .field("sprint", &Counters::sprint, Kind::u64(), Default(0))
          .field("milestone", &Counters::milestone, Kind::u64(), Default(0));
  return record;
}

// The .field calls run in the same order as record_value in schema.cpp. Header comments give that
// order as the position order of the array form. Reordering them changes both that form and how it
// is read.
const json::BoundRecord<ProjectFile>& bound_record(std::type_identity<ProjectFile>) {
  static const auto record =
      json::BoundRecord<ProjectFile>(
          "ProjectFile",
          "`project.json` v1 contract. The id and created_at are set at `Project::init` "
          "time and\nnever updated. `settings` and `custom_fields` are opaque to T-005 — "
          "later tasks\npopulate them.")
          .field("id", &ProjectFile::id, Kind::uuid())
          .field("name", &ProjectFile::name, Kind::string())
          .field("created_at", &ProjectFile::created_at, Kind::timestamp())
          .field("settings", &ProjectFile::settings, Kind::object(), Default(nlohmann::json::object()))
          .field("custom_fields", &ProjectFile::custom_fields,
                 Kind::list(Kind::ref(json::record_of<CustomField>())), Default(nlohmann::json::array()))
          .field("statuses", &ProjectFile::statuses, Kind::list(Kind::ref(json::record_of<StatusDef>())),
                 Default(nlohmann::json::array()),
                 "Ordered task-status workflow for this project. The first entry is the\n"
                 "\"not-started\" anchor (stable id `todo`) and the last is the \"done\" anchor\n"
                 "(stable id `done`); both can be relabelled but never lose those ids.\n"
                 "Empty (the default in older files) means \"use the canonical four\" —\n"
                 "resolved by [`crate::project::Project::resolve_statuses`].")
          .field("image", &ProjectFile::image, Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Project-relative path to the project's image/logo (forward-slash form,\n"
                 "e.g. \"assets/project-image.png\"). None ⇒ fall back to initials/app default.")
          .field("counters", &ProjectFile::counters, Kind::ref(json::record_of<Counters>()),
                 Default::unpublished(json::record_of<Counters>().default_object()),
                 "Monotonic per-kind sequence counters backing the short human-readable\n"
                 "element ids (`T-001`, `EPIC-003`, …). Missing/empty in older files —\n"
                 "additive, so it does NOT bump the schema version (mirrors `image`).")
          .field("schema_version", &ProjectFile::schema_version, Kind::u32(), Default(1),
                 "Schema version of the on-disk file. Missing in older files; load treats it "
                 "as `1`.");
  return record;
}

}  // namespace vostrel::project::schema
