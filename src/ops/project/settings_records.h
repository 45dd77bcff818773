// The inputs and undo records of the project settings operations, declared
// once each.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bound_record.h"
#include "ops/undo_records.h"
#include "project/schema.h"

namespace vostrel::ops::project_settings {

struct ProjectUpdateFieldsInput {
  std::vector<project::schema::CustomField> fields;
};

struct ProjectUpdateStatusesInput {
  std::vector<project::schema::StatusDef> statuses;
};

struct ProjectUpdateImageInput {
  std::optional<std::string> source_path;
};

// The custom fields as loaded before the change.
struct UndoProjectFields {
  std::vector<project::schema::CustomField> before;
};

// The status list as stored before the change (empty: the built-in one).
struct UndoProjectStatuses {
  std::vector<project::schema::StatusDef> before;
};

// Every member null when it has no value; a missing member reads as null.
struct UndoProjectImage {
  std::optional<std::string> prior_field;
  std::optional<std::string> prior_abs_path;
  std::optional<std::string> prior_bytes_b64;
  std::optional<std::string> wrote_abs_path;
};

const json::BoundRecord<ProjectUpdateFieldsInput>& bound_record(std::type_identity<ProjectUpdateFieldsInput>);
const json::BoundRecord<ProjectUpdateStatusesInput>& bound_record(
    std::type_identity<ProjectUpdateStatusesInput>);
const json::BoundRecord<ProjectUpdateImageInput>& bound_record(std::type_identity<ProjectUpdateImageInput>);
const json::BoundRecord<UndoProjectFields>& bound_record(std::type_identity<UndoProjectFields>);
const json::BoundRecord<UndoProjectStatuses>& bound_record(std::type_identity<UndoProjectStatuses>);
const json::BoundRecord<UndoProjectImage>& bound_record(std::type_identity<UndoProjectImage>);

// Compact JSON, members in declared order (a custom field as in
// project.json; a status without its absent members). Never fails. Read
// back with ops::read_undo.
std::string write_undo(const UndoProjectFields& record);
std::string write_undo(const UndoProjectStatuses& record);
std::string write_undo(const UndoProjectImage& record);

}  // namespace vostrel::ops::project_settings
