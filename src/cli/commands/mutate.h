// The last step of every command that changes the project: run one mutating
// operation through the runner and print what came back.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/error.h"
#include "ops/context.h"
#include "ops/registry.h"

namespace vostrel::cli::commands::mutate {

// The user's --idempotency-key and --preview.
struct RunOptions {
  std::optional<std::string> idempotency_key;
  bool preview = false;
};

// Runs `op_name` with `input` through ops::runner::execute_op. A mutating
// result (no preview asked) is printed by made_change::print, and the
// command then succeeds whatever became of its output.
// A preview result (preview asked) prints {"changes": [...]} in JSON mode,
// else the preview diff. The runner's failure is returned as Core; any other
// result kind is Other "unexpected operation result for `{}`: {}"; a failed
// write of a preview is the io error. Prints to standard output only, but
// for the line made_change::print may write on standard error.
error::CliResult run_mutating(const ops::context::OperationContext& ctx,
                              const ops::registry::Registry& registry, std::string_view op_name,
                              nlohmann::json input, const RunOptions& options, bool json);

// Computes a command's input from what the project holds now.
using InputFromProject = std::function<std::expected<nlohmann::json, error::CliError>()>;

// As run_mutating, for a command that reads the project to compute what it
// sends: unless a preview is asked, the project's write lock is taken first
// (waiting as context::write_lock_wait() says; failing as the runner's lock
// does, as Core, before anything is read) and held through `make_input` and
// the operation, so no other writer changes what was read before the change
// lands, and released before the result is printed. A failure of
// `make_input` is returned unchanged and nothing runs.
error::CliResult run_from_current(const ops::context::OperationContext& ctx,
                                  const ops::registry::Registry& registry, std::string_view op_name,
                                  const InputFromProject& make_input, const RunOptions& options, bool json);

// The whole of a mutating command: opens the project found from `project`
// (see common::open_context; its error, and nothing runs, when it does not
// open) and runs `op_name` of the default registry as run_mutating does.
error::CliResult run(const std::optional<std::filesystem::path>& project, std::string_view op_name,
                     nlohmann::json input, const RunOptions& options, bool json);

}  // namespace vostrel::cli::commands::mutate
