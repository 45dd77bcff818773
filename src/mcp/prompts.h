// The six fixed prompts: instructions that tell an assistant which tools to
// call for common project questions. Constant data; nothing is read from the
// project.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/error.h"

namespace vostrel::mcp::prompts {

// {"prompts": [...]}: each prompt's name, description and arguments (name,
// description, required) in the fixed order.
nlohmann::json list_prompts();

// The prompt `name` as one user message, its "{{arg}}" placeholders filled
// from `arguments`: a member that is a text is the value; an absent required
// argument fails with InvalidParams "prompt `{}` requires argument `{}`" (the
// first in definition order); anything else takes the default ("8" for
// `capacity`, "today" for `week_of`, else the empty text). An unknown name
// is InvalidParams "unknown prompt: {}".
McpResult<nlohmann::json> get_prompt(std::string_view name, const nlohmann::json& arguments);

}  // namespace vostrel::mcp::prompts
