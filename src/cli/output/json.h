// The JSON emitter shared by every command that prints in JSON mode.
#pragma once

#include <expected>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/error.h"

namespace vostrel::cli::output {

// Writes `value` to standard output as pretty JSON (two-space indentation,
// keys in the value's order, non-ASCII as UTF-8) and one newline, holding the
// standard-output lock. A write failure is the io error; text already
// written stays written.
error::CliResult emit_json(const nlohmann::json& value);

// As emit_json, returning the first write error itself.
std::expected<void, std::error_code> write_json(const nlohmann::json& value);

}  // namespace vostrel::cli::output
