// Milestone files: "milestones/<id>.md", a front-matter block and a free body.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "parser/id.h"
#include "parser/line_ending.h"
#include "parser/task.h"

namespace vostrel::parser::milestone {

// Typed milestone front matter, fields in the writer's order; unknown keys
// collect into `extra`.
struct MilestoneMetadata {
  MilestoneMetadata(id::EntityId id_, std::string name_, task::Date date_)
      : id(std::move(id_)), name(std::move(name_)), date(date_) {}

  id::EntityId id;
  std::string name;
  std::optional<std::string> description;
  task::Date date;                        // the single anchor date
  std::optional<id::EntityId> parent_id;  // an epic or task; not looked up
  std::optional<std::string> project;
  std::optional<std::string> status;
  std::optional<task::Timestamp> created_at;
  std::optional<task::Timestamp> updated_at;
  task::Extra extra;

  friend bool operator==(const MilestoneMetadata&, const MilestoneMetadata&) = default;
};

struct MilestoneFile {
  MilestoneMetadata metadata;
  std::string body;
  LineEnding line_ending = LineEnding::Lf;  // as in task::TaskFile

  friend bool operator==(const MilestoneFile&, const MilestoneFile&) = default;
};

// The record descriptions "MilestoneMetadata" and "MilestoneFile" of the JSON Schemas
// (published only: milestone files are read by parse_milestone).
const json::Record& milestone_metadata_record();
const json::Record& milestone_file_record();

// The exact file text: id, name, description, date, parent_id, project,
// status, created_at, updated_at, extra entries; line ends as in
// task::serialize_taskfile. Cannot fail.
std::string serialize_milestonefile(const MilestoneFile& file);

}  // namespace vostrel::parser::milestone

namespace vostrel::parser {

// Parses milestone file text; `path` only names the file in PARSE errors
// (required: id, name, date; a null parent_id is an error).
Result<milestone::MilestoneFile> parse_milestone_str(std::string_view text,
                                                     const std::filesystem::path& path);

}  // namespace vostrel::parser
