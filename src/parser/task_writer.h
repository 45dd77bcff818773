// The task file writer and the two helpers that every entity writer shares:
// the quoting rule for text values and the block layout of `extra` values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "parser/task.h"

namespace vostrel::parser::task {

// The exact file text of `file`: "---", the keys in fixed order, "---", the
// body unchanged; with CR LF line ends throughout when `file.line_ending`
// says so (the body's lone LFs included). Byte-stable: reading the text back
// and writing again gives the same bytes. Cannot fail.
std::string serialize_taskfile(const TaskFile& file);

// `text` as a YAML scalar: unchanged when it reads back as the same text
// unquoted, else double-quoted with escapes (\r \" \\ \t \n, \xHH for other
// C0 controls, DEL and C1 controls, \uXXXX for U+2028, U+2029, U+FEFF,
// U+FFFE, U+FFFF). "Buy milk" stays; "", "-x", "#1", "a: b", "true", "12"
// are quoted.
std::string yaml_scalar(std::string_view text);

// yaml_scalar(text) when that takes at most `limit` bytes, else nothing.
// Measures the quoted text before building it, so that it never holds more
// than `limit` bytes: a template render gives it the room its output has
// left.
std::optional<std::string> yaml_scalar_within(std::string_view text, std::size_t limit);

// `text` as the value of the task's front-matter key `key` (a key at the top
// of the block): yaml_scalar_within(text, limit), except that a number or a
// word YAML reads as null or a boolean ("3", "true", "~") stays plain under
// "story_points" and under keys the task does not know, so that it keeps
// the type a template's author gave it there. No text can add a key.
// Nothing when the value takes more than `limit` bytes.
std::optional<std::string> yaml_value_of_key(std::string_view key, std::string_view text, std::size_t limit);

// The YAML text of `value` as it follows "key: " on a line at `indent`:
// scalars inline ("null", "true", 1.5, yaml_scalar of strings), "[]"/"{}"
// for empty containers, else one LF-led line per item ("- ") or key
// (ascending byte order) at indent + 2.
std::string render_json_as_yaml(const nlohmann::json& value, std::size_t indent);

}  // namespace vostrel::parser::task
