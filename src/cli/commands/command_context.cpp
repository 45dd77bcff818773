/*
 * Opens the project as an operation context carrying the "cli" actor, and runs read-only
 * operations through the runner. run_read turns the runner's failure into a Core error and any
 * result other than a read into a plain error. show_search_hits chains the steps: it opens the
 * context, builds the default registry and runs "search" through run_read. It then prints the hits
 * and ends with warn_unindexed on the same context. print is the shared standard-output writer,
 * and a failed write becomes an io error.
 */
#include "cli/commands/command_context.h"

#include "cli/commands/unindexed_warnings.h"
#include "cli/context.h"
#include "cli/output/json.h"
#include "cli/output/stdout.h"
#include "cli/output/tables.h"
#include "index/schema.h"
#include "ops/runner.h"

namespace vostrel::cli::commands::common {

std::expected<ops::context::OperationContext, error::CliError> open_context(
    const std::optional<std::filesystem::path>& project) {
  // A command runs once and reads most pages once.
  auto opened = context::load_project(project, index::schema::kOneShotCacheKib);
  if (!opened) return std::unexpected(opened.error());
  // The project and the indexer are moved out of the loaded result into the context, so `opened`
  // must not be read after this line.
  return ops::context::OperationContext{ops::actor::Actor::cli(), std::move(opened->project),
                                        std::move(opened->indexer)};
}

std::expected<nlohmann::json, error::CliError> run_read(const ops::context::OperationContext& ctx,
                                                        const ops::registry::Registry& registry,
                                                        std::string_view op_name, nlohmann::json input,
                                                        std::string_view label) {
  auto result = ops::runner::execute_op(ctx, registry, op_name, std::move(input), {});
  if (!result) return std::unexpected(error::CliError::core(result.error()));
  // get_if yields null when the runner returned another result kind, such as a mutation's, and
  // that case becomes the labelled plain error.
  auto* read = std::get_if<ops::runner::ReadResult>(&*result);
  if (read == nullptr) {
    return std::unexpected(error::CliError::other("expected read result from " + std::string(label)));
  }
  return std::move(read->output);
}

error::CliResult print(std::string_view text) {
  auto written = output::write_stdout(text);
  if (!written) return error::fail(error::CliError::io(written.error()));
  return {};
}

error::CliResult show_search_hits(const std::optional<std::filesystem::path>& project, bool json,
                                  nlohmann::json input, std::string_view label) {
  auto ctx = open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  auto hits = run_read(*ctx, registry, "search", std::move(input), label);
  if (!hits) return error::fail(hits.error());
  if (json) {
    auto shown = output::emit_json(*hits);
    // A failed JSON write returns here, before warn_unindexed, so no warnings follow broken
    // output.
    if (!shown) return shown;
  } else {
    (void)print(output::render_task_table(*hits).to_string() + "\n");
  }
  // The command's result is whatever warn_unindexed returns, and by then the hits have already
  // been printed.
  return warn_unindexed(*ctx);
}

}  // namespace vostrel::cli::commands::common
