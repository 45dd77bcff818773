// Opening the project the tool server works on.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ops/context.h"
#include "workspace/error.h"

namespace vostrel::mcp::context {

// The project found from `project` exactly as every command finds it
// (workspace::open_project), with the actor "mcp:" + `client_name`; the
// workspace's error unchanged when it cannot be opened.
std::expected<ops::context::OperationContext, workspace::OpenError> load_for_mcp(
    const std::optional<std::filesystem::path>& project, std::string client_name);

}  // namespace vostrel::mcp::context
