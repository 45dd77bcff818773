// `status`: the project's name, root, record version and task count.
#include <fmt/format.h>

#include "cli/commands/command_context.h"
#include "cli/commands/unindexed_warnings.h"
#include "cli/output/json.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "index/row_counts.h"

namespace vostrel::cli::commands::status {

namespace {

// Every task row of the index: a search answers at most 1000 hits, which
// would under-report larger projects.
std::expected<std::uint64_t, error::CliError> indexed_tasks(const ops::context::OperationContext& ctx) {
  auto conn = ctx.indexer.lock();
  if (!conn) return std::unexpected(error::CliError::core(conn.error()));
  auto count = index::row_counts::count_tasks(conn->db());
  if (!count) return std::unexpected(error::CliError::core(count.error()));
  return *count;
}

}  // namespace

// Prints the summary as four text lines or one JSON object, then the
// warnings naming the files not indexed.
error::CliResult run(const std::optional<std::filesystem::path>& project, bool json) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto count = indexed_tasks(*ctx);
  if (!count) return error::fail(count.error());
  const auto& record = ctx->project.record;
  const std::string root = ctx->project.root.string();
  if (json) {
    auto shown = output::emit_json({{"name", record.name},
                                    {"root", root},
                                    {"schema_version", record.schema_version},
                                    {"task_count", *count}});
    if (!shown) return shown;
  } else {
    (void)common::print(fmt::format("{}\n  {} {}\n  {} v{}\n  {} {}\n",
                                    output::bold(output::terminal_safe(record.name)), output::cyan("root:"),
                                    output::dim(output::terminal_safe(root)), output::cyan("schema:"),
                                    record.schema_version, output::cyan("tasks:"), *count));
  }
  return common::warn_unindexed(*ctx);
}

namespace {

const tree::Registration kRegistration({.path = {"status"},
                                        .order = 2,
                                        .about = "Show project info + task counts",
                                        .setup = [](tree::Command& command) {
                                          command.on_run([](const tree::Invocation& inv) {
                                            return run(inv.project, inv.json);
                                          });
                                        }});

}  // namespace
}  // namespace vostrel::cli::commands::status
