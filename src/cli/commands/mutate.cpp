/*
 * Runs one mutating operation through ops::runner::execute_op and turns what comes back into
 * output and a command result. run opens the project and calls run_mutating. run_from_current
 * first takes the project's write lock, unless a preview is asked, then computes the input and
 * passes the held lock to the runner. Both paths end in print_result, which accepts a
 * MutatingResult only when no preview was asked and an OperationPreview only when one was. Any
 * other pairing becomes an Other error that shows the result dumped as JSON. Both the caller's
 * lock take and the runner's wait come from context::write_lock_wait().
 */
#include "cli/commands/mutate.h"

#include <fmt/format.h>

#include "cli/commands/command_context.h"
#include "cli/commands/made_change.h"
#include "cli/context.h"
#include "cli/output/diff.h"
#include "cli/output/json.h"
#include "fs/write_lock.h"
#include "ops/runner.h"

namespace vostrel::cli::commands::mutate {

namespace {

// The kind and contents of a result, for the mismatch message.
std::string debug_rendering(const ops::runner::OperationResult& result) {
  // The dump is compact (indent -1) and replaces invalid UTF-8 instead of throwing, so building
  // the mismatch message cannot itself fail on bad bytes in the result.
  return ops::runner::result_to_json(result).dump(-1, ' ', false,
                                                  nlohmann::ordered_json::error_handler_t::replace);
}

// Prints what the runner returned for a call with `options`: a made change,
// or the preview asked for.
error::CliResult print_result(Result<ops::runner::OperationResult> result, std::string_view op_name,
                              const RunOptions& options, bool json) {
  // A runner failure is returned as Core before anything is printed.
  if (!result) return error::fail(error::CliError::core(result.error()));

  // The result kind must match the request: a MutatingResult that arrives while preview is set
  // falls through to the mismatch error.
  if (const auto* mutating = std::get_if<ops::runner::MutatingResult>(&*result);
      mutating && !options.preview) {
    // Success is returned no matter what happens to the output, because made_change::print reports
    // any write failure itself.
    made_change::print(*mutating, json);
    return {};
  }

  if (const auto* preview = std::get_if<ops::preview::OperationPreview>(&*result);
      preview && options.preview) {
    if (!json) return common::print(output::render_preview_diff(*preview));
    // Each change becomes an object in which a missing before or after state is null and the kind
    // is written as its JSON text.
    nlohmann::json changes = nlohmann::json::array();
    for (const auto& change : preview->changes) {
      changes.push_back(nlohmann::json{
          {"after", change.after ? nlohmann::json(*change.after) : nlohmann::json(nullptr)},
          {"before", change.before ? nlohmann::json(*change.before) : nlohmann::json(nullptr)},
          {"kind", std::string(ops::preview::kind_json_text(change.kind))},
          {"path", change.path},
      });
    }
    // emit_json's result is returned, so a preview that cannot be written fails the command,
    // unlike a change that was made.
    return output::emit_json(nlohmann::json{{"changes", std::move(changes)}});
  }

  // For example, a preview returned when none was asked ends here with the op name and the
  // preview's JSON.
  return error::fail(error::CliError::other(
      fmt::format("unexpected operation result for `{}`: {}", op_name, debug_rendering(*result))));
}

// Runs the call, under the caller's hold of the write lock when `held` is
// set.
Result<ops::runner::OperationResult> execute(const ops::context::OperationContext& ctx,
                                             const ops::registry::Registry& registry,
                                             std::string_view op_name, nlohmann::json input,
                                             const RunOptions& options, const fs::FileLock* held) {
  // The caller's idempotency key, preview flag, lock wait and held-lock pointer are passed on to
  // the runner as its options.
  return ops::runner::execute_op(ctx, registry, op_name, std::move(input),
                                 ops::runner::ExecuteOptions{options.idempotency_key, options.preview,
                                                             context::write_lock_wait(), held});
}

}  // namespace

error::CliResult run_mutating(const ops::context::OperationContext& ctx,
                              const ops::registry::Registry& registry, std::string_view op_name,
                              nlohmann::json input, const RunOptions& options, bool json) {
  // The caller holds no lock here, so the held-lock pointer is null.
  return print_result(execute(ctx, registry, op_name, std::move(input), options, nullptr), op_name, options,
                      json);
}

error::CliResult run_from_current(const ops::context::OperationContext& ctx,
                                  const ops::registry::Registry& registry, std::string_view op_name,
                                  const InputFromProject& make_input, const RunOptions& options, bool json) {
  std::optional<fs::FileLock> held;
  // A preview changes nothing, so no lock is taken and the input is read without one.
  if (!options.preview) {
    auto taken = fs::write_lock::take(ctx.project.root, context::write_lock_wait());
    if (!taken) return error::fail(error::CliError::core(taken.error()));
    held.emplace(std::move(*taken));
  }
  auto input = make_input();
  if (!input) return error::fail(input.error());
  // The runner receives a pointer to the lock the caller holds, or null for a preview.
  auto result = execute(ctx, registry, op_name, std::move(*input), options, held ? &*held : nullptr);
  // Other writers wait no longer than the change: not for a reader of its
  // output that is slow or never reads.
  held.reset();
  // The result is printed only after the lock is released.
  return print_result(std::move(result), op_name, options, json);
}

error::CliResult run(const std::optional<std::filesystem::path>& project, std::string_view op_name,
                     nlohmann::json input, const RunOptions& options, bool json) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  return run_mutating(*ctx, ops::registry::default_registry(), op_name, std::move(input), options, json);
}

}  // namespace vostrel::cli::commands::mutate
