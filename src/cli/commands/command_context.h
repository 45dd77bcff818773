// What the project commands share: opening the project as an operation
// context and running a read-only operation.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/error.h"
#include "ops/context.h"
#include "ops/registry.h"

namespace vostrel::cli::commands::common {

// The project found from `project` (see cli::context::load_project) wrapped
// with the actor "cli"; its errors unchanged.
std::expected<ops::context::OperationContext, error::CliError> open_context(
    const std::optional<std::filesystem::path>& project);

// Runs read-only `op_name` with no preview and no key and returns its
// output. The runner's failure is returned as Core; any other result kind is
// the plain message "expected read result from {label}".
std::expected<nlohmann::json, error::CliError> run_read(const ops::context::OperationContext& ctx,
                                                        const ops::registry::Registry& registry,
                                                        std::string_view op_name, nlohmann::json input,
                                                        std::string_view label);

// Prints `text` on standard output; a failed write is the io error.
error::CliResult print(std::string_view text);

// Opens the project, runs "search" with `input` (`label` as in run_read),
// prints the hits as JSON or as the task table (a failed write of the table
// is not reported), then the warnings naming the files not indexed
// (warn_unindexed).
error::CliResult show_search_hits(const std::optional<std::filesystem::path>& project, bool json,
                                  nlohmann::json input, std::string_view label);

}  // namespace vostrel::cli::commands::common
