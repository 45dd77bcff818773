// JSON text writers: the compact string escaper of the undo records and
// sidecar lines, and the compact and pretty printers of whole values.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/error.h"

namespace vostrel::json {

// Appends `text` as a JSON string in double quotes: the quotation mark and the
// backslash escaped with a backslash; U+0008, U+0009, U+000A, U+000C, U+000D
// as \b \t \n \f \r; other bytes below 0x20 as \u00xx (lower-case hex); every
// other byte, also outside ASCII, unchanged.
void append_quoted(std::string& out, std::string_view text);
// `text` as a JSON string (see append_quoted).
std::string quote(std::string_view text);

// The value with no white space between tokens, strings escaped as
// append_quoted does. Fails (SERDE) when a string is not UTF-8.
Result<std::string> compact(const nlohmann::json& value);
Result<std::string> compact(const nlohmann::ordered_json& value);

// The indented form: two spaces per level, each member and element on its own
// line, ": " after keys, "{}" and "[]" for empty ones, integers in decimal,
// other numbers in the shortest form that reads back (".0" after integral
// values). No line feed at the end. Fails (SERDE) when a string is not UTF-8.
Result<std::string> pretty(const nlohmann::json& value);
Result<std::string> pretty(const nlohmann::ordered_json& value);

// The compact form, appended to `out`: written straight into it, so a text of
// hundreds of MB is never built apart and then copied. Fails (SERDE) when a
// string is not UTF-8, `out` then holding part of the value.
Status append_compact(std::string& out, const nlohmann::json& value);

// The indented form of `value` as it stands `depth` levels deep inside an
// enclosing value (its inner lines indented 2 * depth spaces more than
// `pretty` indents them; the first line not at all), appended to `out`, so
// that a large document can be written one part at a time. Fails as
// append_compact.
Status append_pretty(std::string& out, const nlohmann::json& value, unsigned depth);

}  // namespace vostrel::json
