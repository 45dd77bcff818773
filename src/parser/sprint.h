// Sprint files: "sprints/<id>.md", a front-matter block and a free body.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "parser/id.h"
#include "parser/line_ending.h"
#include "parser/task.h"

namespace vostrel::parser::sprint {

// Typed sprint front matter, fields in the writer's order; unknown keys
// collect into `extra`. The two dates are not compared with each other.
struct SprintMetadata {
  SprintMetadata(id::EntityId id_, std::string name_, task::Date start, task::Date end)
      : id(std::move(id_)), name(std::move(name_)), start_date(start), end_date(end) {}

  id::EntityId id;
  std::string name;
  std::optional<std::string> description;
  task::Date start_date;
  task::Date end_date;
  std::optional<std::string> status;
  std::optional<task::Timestamp> created_at;
  std::optional<task::Timestamp> updated_at;
  task::Extra extra;

  friend bool operator==(const SprintMetadata&, const SprintMetadata&) = default;
};

struct SprintFile {
  SprintMetadata metadata;
  std::string body;
  LineEnding line_ending = LineEnding::Lf;  // as in task::TaskFile

  friend bool operator==(const SprintFile&, const SprintFile&) = default;
};

// The record descriptions "SprintMetadata" and "SprintFile" of the JSON Schemas
// (published only: sprint files are read by parse_sprint).
const json::Record& sprint_metadata_record();
const json::Record& sprint_file_record();

// The exact file text: id, name, description, start_date, end_date, status,
// created_at, updated_at, extra entries; line ends as in
// task::serialize_taskfile. Cannot fail.
std::string serialize_sprintfile(const SprintFile& file);

}  // namespace vostrel::parser::sprint

namespace vostrel::parser {

// Parses sprint file text; `path` only names the file in PARSE errors
// (required: id, name, start_date, end_date, reported in that order).
Result<sprint::SprintFile> parse_sprint_str(std::string_view text, const std::filesystem::path& path);

}  // namespace vostrel::parser
