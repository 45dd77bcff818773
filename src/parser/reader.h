// The task file reader and its per-key readers (the take family), shared by
// the epic, sprint, milestone and document readers. Readers are strict about
// types and forms and stop at the first bad key, in the fixed key order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "parser/id.h"
#include "parser/line_ending.h"
#include "parser/task.h"
#include "parser/yaml/value.h"

namespace vostrel::parser {

// The PARSE error with `path` as displayed and `message` as detail.
VostrelError parse_err(const std::filesystem::path& path, std::string message);

// Parses task file text; `path` only names the file in errors. PARSE details:
// "frontmatter block is not terminated by ---", "missing frontmatter", the
// YAML layer's message, or build_metadata's.
Result<task::TaskFile> parse_str(std::string_view text, const std::filesystem::path& path);

// Splits `text` and loads its front matter as a mapping (PARSE errors as in
// parse_str). Shared by the epic, sprint and milestone readers.
struct FrontMatterParts {
  yaml::Mapping mapping;
  std::string body;
  LineEnding line_ending = LineEnding::Lf;  // line_ending_of the whole text
};
Result<FrontMatterParts> load_front_matter(std::string_view text, const std::filesystem::path& path);

// Reads the task keys from `mapping` in the fixed order, removing each,
// stopping at the first error; keys left over go to `extra`.
Result<task::TaskMetadata> build_metadata(yaml::Mapping& mapping, const std::filesystem::path& path);

// The take family: each removes `key` and returns absent (missing or null,
// unless noted), the typed value, or a PARSE error naming the key.
// text; else "expected string for `{key}`, got: {diagnostic}".
Result<std::optional<std::string>> take_string(yaml::Mapping& mapping, std::string_view key,
                                               const std::filesystem::path& path);
// text accepted by EntityId::parse; rejected text "invalid id in `{key}`:
// {display}"; null or non-text "expected string for `{key}`, got: {}".
Result<std::optional<id::EntityId>> take_entity_id(yaml::Mapping& mapping, std::string_view key,
                                                   const std::filesystem::path& path);
// "%Y-%m-%d" text; bad text "invalid date in `{key}`: {reason}"; non-text
// "expected date for `{key}`, got: {}".
Result<std::optional<task::Date>> take_date(yaml::Mapping& mapping, std::string_view key,
                                            const std::filesystem::path& path);
// RFC 3339 (converted to UTC) or a plain date (midnight UTC); bad text
// "invalid datetime in `{key}`: {text}"; non-text "expected string ...".
Result<std::optional<task::Timestamp>> take_datetime(yaml::Mapping& mapping, std::string_view key,
                                                     const std::filesystem::path& path);
// Key "story_points": integer 0..4294967295.
Result<std::optional<std::uint32_t>> take_u32(yaml::Mapping& mapping, const std::filesystem::path& path);
// A sequence of texts; absent gives the empty list.
Result<std::vector<std::string>> take_string_list(yaml::Mapping& mapping, std::string_view key,
                                                  const std::filesystem::path& path);
// Key "checklist" / "attachments": a sequence of mappings read through the
// items' JSON readers; absent gives the empty list. A checklist item id
// that comes twice is the PARSE error "checklist item id {id} is repeated".
Result<std::vector<task::ChecklistItem>> take_checklist(yaml::Mapping& mapping,
                                                        const std::filesystem::path& path);
Result<std::vector<task::Attachment>> take_attachments(yaml::Mapping& mapping,
                                                       const std::filesystem::path& path);

// Moves every entry left in `mapping` into an Extra map: text keys as they
// are, other keys through other_to_string, values through yaml_to_json; a
// later key with the same text wins.
task::Extra take_extra(yaml::Mapping& mapping);

// Exactly "low", "medium", "high" or "critical".
std::optional<task::TaskPriority> parse_priority(std::string_view text);

// The key text of a non-string YAML value: "null", "true"/"false", the
// number's text, or the YAML text of a collection or tagged value.
std::string other_to_string(const yaml::Value& value);

namespace task {
// null, booleans, strings and integers as such; finite floats as numbers,
// others as null; sequences as arrays; mappings as objects (keys by
// other_to_string, later wins); tagged values as their inner value.
nlohmann::json yaml_to_json(const yaml::Value& value);
}  // namespace task

}  // namespace vostrel::parser
