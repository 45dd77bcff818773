// `task show` and `task delete`.
#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/commands/task.h"
#include "cli/output/json.h"
#include "cli/output/task_view.h"
#include "cli/tree.h"
#include "fs/another_ids_file.h"
#include "ops/tasks/task_delete.h"
#include "ops/tasks/task_read.h"

namespace vostrel::cli::commands::task {

// Reads the task through "task.read" and turns filesystem failures into not-found errors.
error::CliResult show(const ProjectArg& project, bool json, const std::string& id) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  using In = ops::tasks::TaskReadInput;
  auto input = OpInput<In>().set(&In::id, id);
  auto output = common::run_read(*ctx, registry, "task.read", input.json(), "task.read");
  if (!output) {
    const auto& core = output.error().core_error();
    // Checked before the general Fs case, so this message, which carries the core error's text,
    // wins.
    if (core && fs::is_another_ids_file(*core)) {
      // Said as for a missing task, naming the file that holds another id.
      return error::fail(error::CliError::not_found("task " + id + ": " + core->message()));
    }
    // Any other filesystem failure reads as a plain not-found, e.g. id "abc" gives "task abc".
    if (core && core->kind() == vostrel::error::ErrorKind::Fs) {
      return error::fail(error::CliError::not_found("task " + id));
    }
    return error::fail(output.error());
  }
  // Text mode renders the task and returns an empty result, which stands for success.
  if (json) return output::emit_json(*output);
  output::render_task_show(*output);
  return {};
}

error::CliResult remove(const ProjectArg& project, bool json, const args::TaskDeleteArgs& a) {
  using In = ops::tasks::TaskDeleteInput;
  auto input = OpInput<In>().set(&In::id, a.id);
  // --preview and the idempotency key are both passed to the runner.
  return mutate::run(project, "task.delete", input.json(), {a.idempotency_key, a.preview}, json);
}

namespace {

const tree::Registration kShow({
    .path = {"task", "show"},
    .order = 2,
    .about = "Show a single task's metadata + body",
    .setup =
        [](tree::Command& command) {
          // The whole args record is the id string.
          auto& id = command.args<std::string>();
          argparse::add_required_text(command.app(), "id", id, "ID");
          command.on_run([p = &id](const tree::Invocation& inv) { return show(inv.project, inv.json, *p); });
        },
});

const tree::Registration kDelete({
    .path = {"task", "delete"},
    .order = 5,
    .about = "Delete a task",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::TaskDeleteArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "id", a.id, "ID");
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          command.on_run([p = &a](const tree::Invocation& inv) { return remove(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
