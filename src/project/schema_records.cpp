// The record descriptions of the project record's types. The texts are the
// ones the schema bundle publishes.
#include "project/schema.h"

#include "json/messages.h"

namespace vostrel::project::schema {
namespace {

using json::Default;
using json::Kind;

std::expected<std::string, std::string> read_kind_name(std::string_view text) {
  auto kind = deserialize_field_kind(nlohmann::json(std::string(text)));
  if (!kind) return std::unexpected(std::move(kind.error()));
  return std::string(to_string(*kind));
}

}  // namespace

std::string_view to_string(CustomFieldKind kind) {
  switch (kind) {
    case CustomFieldKind::Text: return "text";
    case CustomFieldKind::Number: return "number";
    case CustomFieldKind::Date: return "date";
    case CustomFieldKind::Select: return "select";
    case CustomFieldKind::Checkbox: return "checkbox";
  }
  return "text";
}

std::expected<CustomFieldKind, std::string> deserialize_field_kind(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  // "string" is the older name of "text"; it is read but never written.
  if (text == "text" || text == "string") return CustomFieldKind::Text;
  if (text == "number") return CustomFieldKind::Number;
  if (text == "date") return CustomFieldKind::Date;
  if (text == "select") return CustomFieldKind::Select;
  if (text == "checkbox") return CustomFieldKind::Checkbox;
  return std::unexpected("unknown custom field kind: " + text);
}

const json::Enumeration& custom_field_kind_type() {
  static const json::Enumeration type = [] {
    json::Enumeration e("CustomFieldKind");
    e.values({"text", "number", "date", "select", "checkbox"});
    e.read_with(read_kind_name);
    return e;
  }();
  return type;
}

const json::Record& status_def_record() {
  static const json::Record record =
      json::Record("StatusDef",
                   "One task status in the project's ordered workflow.\n\n"
                   "The slug (`id`) is what lands in a task's `status` key in the YAML "
                   "frontmatter.\nAbsent `label`, `color` and `icon` mean the built-in defaults, "
                   "which the frontend\nlocalizes and themes from the id.")
          .field("id", Kind::string(),
                 "Stable kebab-case slug written to frontmatter. The pinned anchors are\n"
                 "`todo` (first) and `done` (last).")
          .field("label", Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "User-facing label. `None` ⇒ the frontend falls back to the localized\n"
                 "built-in name for the id.")
          .field("color", Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Swatch/hex colour. `None` ⇒ built-in token for the id.")
          .field("icon", Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Material icon name. `None` ⇒ built-in icon for the id.");
  return record;
}

const json::Record& custom_field_record() {
  static const json::Record record =
      json::Record("CustomField",
                   "Typed custom field defined per project. Values land in\n"
                   "`TaskMetadata::extra[field.id]` and are stored in the YAML frontmatter.")
          .field("id", Kind::string())
          .field("label", Kind::string())
          .field("kind", Kind::ref(custom_field_kind_type()))
          .field("options", Kind::list(Kind::string()), Default(nlohmann::json::array()))
          .field("required", Kind::boolean(), Default(false));
  return record;
}

const json::Record& counters_record() {
  static const json::Record record =
      json::Record("Counters",
                   "Per-kind sequence counters for short element ids.\n\n"
                   "Each counter is the number of ids handed out so far for its kind; the next "
                   "id is\n`counter + 1`, so a fresh project (all 0) makes its first task `T-001`. "
                   "Every\nmember defaults to 0, so records without the block load as all zero.")
          .field("task", Kind::u64(), Default(0))
          .field("epic", Kind::u64(), Default(0))
          .field("sprint", Kind::u64(), Default(0))
          .field("milestone", Kind::u64(), Default(0));
  return record;
}

const json::Record& project_file_record() {
  static const json::Record record =
      json::Record("ProjectFile",
                   "`project.json` v1 contract.\n\n"
                   "`id` and `created_at` are set when the project is created and never "
                   "updated.\n`settings` and `custom_fields` are filled by later features.")
          .field("id", Kind::uuid())
          .field("name", Kind::string())
          .field("created_at", Kind::timestamp())
          .field("settings", Kind::object(), Default(nlohmann::json::object()))
          .field("custom_fields", Kind::list(Kind::ref(custom_field_record())),
                 Default(nlohmann::json::array()))
          .field("statuses", Kind::list(Kind::ref(status_def_record())),
                 Default(nlohmann::json::array()),
                 "Ordered task-status workflow for this project.\n\n"
                 "The first entry is the not-started anchor with the stable id `todo`, the last\n"
                 "the done anchor with the stable id `done`; both may be relabelled but never\n"
                 "lose those ids. An empty list means the canonical four.")
          .field("image", Kind::optional(Kind::string()), Default::unpublished(nullptr),
                 "Project-relative path to the project's image/logo (forward-slash form,\n"
                 "e.g. \"assets/project-image.png\"). None ⇒ fall back to initials/app default.")
          .field("counters", Kind::ref(counters_record()),
                 Default::unpublished(counters_record().default_object()),
                 "Monotonic per-kind sequence counters backing the short human-readable\n"
                 "element ids (`T-001`, `EPIC-003`, …). Missing/empty in older files —\n"
                 "additive, so it does NOT bump the schema version (mirrors `image`).")
          .field("schema_version", Kind::u32(), Default(1),
                 "Schema version of the on-disk file. Missing in older files; load treats it "
                 "as `1`.");
  return record;
}

}  // namespace vostrel::project::schema
