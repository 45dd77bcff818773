/*
 * Binds the project settings inputs and undo records to JSON and writes the undo records as
 * compact text. Each bound_record builds its record description once, on first use, in a
 * function-local static. write_undo serialises through ordered_json, so members come out in the
 * order written here. The custom-field and status records are wrapped as {"before": [...]}, and
 * the image record is written as four nullable members.
 */
#include "ops/project/settings_records.h"

#include <nlohmann/json.hpp>

namespace vostrel::ops::project_settings {

namespace {

using json::Default;
using json::Kind;
using Ordered = nlohmann::ordered_json;

Ordered ordered(const project::schema::CustomField& f) {
  // All five members are always written, options and required included, with kind in its text
  // form.
  return Ordered{{"id", f.id},
                 {"label", f.label},
                 {"kind", project::schema::to_string(f.kind)},
                 {"options", f.options},
                 {"required", f.required}};
}

Ordered ordered(const project::schema::StatusDef& s) {
  // Only id is always written; label, color and icon appear only when set, so an unset one is
  // absent rather than null.
  Ordered out{{"id", s.id}};
  if (s.label) out["label"] = *s.label;
  if (s.color) out["color"] = *s.color;
  if (s.icon) out["icon"] = *s.icon;
  return out;
}

Ordered optional_text(const std::optional<std::string>& text) {
  // Absent text becomes null, so the image record always carries all four members.
  return text ? Ordered(*text) : Ordered(nullptr);
}

std::string dump(const Ordered& value) {
  // Indent -1 gives compact output. The replace handler substitutes invalid UTF-8 in strings with
  // U+FFFD instead of throwing, which keeps writing from failing.
  return value.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

template <class T>
std::string write_before(const std::vector<T>& before) {
  Ordered list = Ordered::array();
  for (const auto& item : before) list.push_back(ordered(item));
  return dump(Ordered{{"before", std::move(list)}});
}

// The schema description attached to source_path in the image input below.
constexpr const char* kSourcePathDescription =
    "Absolute path to the source image file. `Some(path)` copies it into the\n"
    "project and sets the image; `None` clears any existing project image.";

}  // namespace

const json::BoundRecord<ProjectUpdateFieldsInput>& bound_record(
    std::type_identity<ProjectUpdateFieldsInput>) {
  // Unlike the image input, this list field is given no default.
  static const auto r = json::BoundRecord<ProjectUpdateFieldsInput>("ProjectUpdateFieldsInput")
                            .field("fields", &ProjectUpdateFieldsInput::fields,
                                   Kind::list(Kind::ref(json::record_of<project::schema::CustomField>())));
  return r;
}

const json::BoundRecord<ProjectUpdateStatusesInput>& bound_record(
    std::type_identity<ProjectUpdateStatusesInput>) {
  static const auto r = json::BoundRecord<ProjectUpdateStatusesInput>("ProjectUpdateStatusesInput")
                            .field("statuses", &ProjectUpdateStatusesInput::statuses,
                                   Kind::list(Kind::ref(json::record_of<project::schema::StatusDef>())));
  return r;
}

const json::BoundRecord<ProjectUpdateImageInput>& bound_record(std::type_identity<ProjectUpdateImageInput>) {
  // source_path defaults to null, so an empty input object decodes with no path.
  static const auto r = json::BoundRecord<ProjectUpdateImageInput>("ProjectUpdateImageInput")
                            .field("source_path", &ProjectUpdateImageInput::source_path,
                                   Kind::optional(Kind::string()), Default(nullptr), kSourcePathDescription);
  return r;
}

const json::BoundRecord<UndoProjectFields>& bound_record(std::type_identity<UndoProjectFields>) {
  static const auto r = json::BoundRecord<UndoProjectFields>("UndoProjectFields")
                            .field("before", &UndoProjectFields::before,
                                   Kind::list(Kind::ref(json::record_of<project::schema::CustomField>())));
  return r;
}

const json::BoundRecord<UndoProjectStatuses>& bound_record(std::type_identity<UndoProjectStatuses>) {
  static const auto r = json::BoundRecord<UndoProjectStatuses>("UndoProjectStatuses")
                            .field("before", &UndoProjectStatuses::before,
                                   Kind::list(Kind::ref(json::record_of<project::schema::StatusDef>())));
  return r;
}

const json::BoundRecord<UndoProjectImage>& bound_record(std::type_identity<UndoProjectImage>) {
  // This local is rebuilt on every call but is used only once, when the static r is first
  // initialised.
  const auto text = Kind::optional(Kind::string());
  static const auto r =
      json::BoundRecord<UndoProjectImage>("UndoProjectImage")
          .field("prior_field", &UndoProjectImage::prior_field, text, Default(nullptr))
          .field("prior_abs_path", &UndoProjectImage::prior_abs_path, text, Default(nullptr))
          .field("prior_bytes_b64", &UndoProjectImage::prior_bytes_b64, text, Default(nullptr))
          .field("wrote_abs_path", &UndoProjectImage::wrote_abs_path, text, Default(nullptr));
  return r;
}

// Both list records go through write_before, so their texts differ only in the shape of each
// element.
std::string write_undo(const UndoProjectFields& record) { return write_before(record.before); }

std::string write_undo(const UndoProjectStatuses& record) { return write_before(record.before); }

std::string write_undo(const UndoProjectImage& record) {
  // The member names here match those bound for UndoProjectImage above.
  return dump(Ordered{{"prior_field", optional_text(record.prior_field)},
                      {"prior_abs_path", optional_text(record.prior_abs_path)},
                      {"prior_bytes_b64", optional_text(record.prior_bytes_b64)},
                      {"wrote_abs_path", optional_text(record.wrote_abs_path)}});
}

}  // namespace vostrel::ops::project_settings
