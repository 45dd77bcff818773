// Epic files: "epics/<id>.md", a front-matter block and a free body.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "parser/id.h"
#include "parser/line_ending.h"
#include "parser/task.h"

namespace vostrel::parser::epic {

// Typed epic front matter, fields in the writer's order; unknown keys
// collect into `extra`.
struct EpicMetadata {
  EpicMetadata(id::EntityId id_, std::string name_) : id(std::move(id_)), name(std::move(name_)) {}

  id::EntityId id;
  std::string name;
  std::optional<std::string> code;
  std::optional<std::string> description;
  std::optional<std::string> status;  // free text; an empty text stays empty
  std::optional<std::string> color;
  std::optional<task::Timestamp> created_at;
  std::optional<task::Timestamp> updated_at;
  task::Extra extra;

  friend bool operator==(const EpicMetadata&, const EpicMetadata&) = default;
};

struct EpicFile {
  EpicMetadata metadata;
  std::string body;
  LineEnding line_ending = LineEnding::Lf;  // as in task::TaskFile

  friend bool operator==(const EpicFile&, const EpicFile&) = default;
};

// The record descriptions "EpicMetadata" and "EpicFile" of the JSON Schemas
// (published only: epic files are read by parse_epic).
const json::Record& epic_metadata_record();
const json::Record& epic_file_record();

// The exact file text: id, name, code, description, status, color,
// created_at, updated_at, extra entries; line ends as in
// task::serialize_taskfile. Cannot fail.
std::string serialize_epicfile(const EpicFile& file);

}  // namespace vostrel::parser::epic

namespace vostrel::parser {

// Parses epic file text; `path` only names the file in PARSE errors
// ("missing required field `id`" / "`name`", the take family's messages).
Result<epic::EpicFile> parse_epic_str(std::string_view text, const std::filesystem::path& path);

}  // namespace vostrel::parser
