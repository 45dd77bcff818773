// The JSON reader's message templates, shared by every record decoder so that
// texts such as "invalid type: null, expected a string" are spelled once.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vostrel::json {

// What was found, as the messages name it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const nlohmann::json& found);

// "invalid type: {describe(found)}, expected {expected}"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: {describe(found)}, expected {expected}"
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length(std::size_t n, std::string_view expected);
// "missing field `{name}`"
std::string missing_field(std::string_view name);
// "duplicate field `{name}`"
std::string duplicate_field(std::string_view name);
// "unknown variant `{name}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> allowed);
// As above, for a list of names held at run time.
std::string unknown_variant(std::string_view name, std::span<const std::string> allowed);
// "unknown field `{name}`, expected `a`" / "expected `a` or `b`" / "expected
// one of `a`, `b`, `c`"; "there are no fields" for a record without fields.
std::string unknown_field(std::string_view name, std::span<const std::string> fields);
// "{message} at line {line} column {column}"
std::string at_position(std::string_view message, std::size_t line, std::size_t column);

}  // namespace vostrel::json
