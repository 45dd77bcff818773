// `doc show`, `doc update`, `doc delete` and the `doc` group.
#include "cli/commands/doc.h"

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/output/json.h"
#include "cli/output/task_view.h"
#include "cli/tree.h"
#include "ops/docs/doc_inputs.h"

namespace vostrel::cli::commands::doc {

// Reads one document through "doc.read", with an input that holds only the path.
error::CliResult show(const ProjectArg& project, bool json, const std::string& rel_path) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  using In = ops::docs::DocReadInput;
  auto input = OpInput<In>().set(&In::path, rel_path);
  auto output = common::run_read(*ctx, registry, "doc.read", input.json(), "doc.read");
  if (!output) {
    // core_error is present only when the failure came from the core. Every other failure,
    // including a project that cannot be opened, is returned unchanged below.
    const auto& core = output.error().core_error();
    if (core && core->kind() == vostrel::error::ErrorKind::Fs) {
      return error::fail(error::CliError::not_found("doc " + rel_path));
    }
    return error::fail(output.error());
  }
  // The JSON is the operation's output as returned. Otherwise render_task_show prints it, and the
  // command then succeeds.
  if (json) return output::emit_json(*output);
  output::render_task_show(*output);
  return {};
}

error::CliResult update(const ProjectArg& project, bool json, const args::DocUpdateArgs& a) {
  using In = ops::docs::DocUpdateInput;
  // Update and delete pass the idempotency key and the preview flag to mutate::run as its options,
  // in that order; only show builds its own context.
  auto input = OpInput<In>().set(&In::path, a.rel_path).set(&In::body, a.body);
  return mutate::run(project, "doc.update", input.json(), {a.idempotency_key, a.preview}, json);
}

error::CliResult remove(const ProjectArg& project, bool json, const args::DocDeleteArgs& a) {
  using In = ops::docs::DocDeleteInput;
  auto input = OpInput<In>().set(&In::path, a.rel_path);
  return mutate::run(project, "doc.delete", input.json(), {a.idempotency_key, a.preview}, json);
}

namespace {

// The group has no setup of its own, and its subcommands attach beneath it through the path
// {"doc", ...}.
const tree::Registration kGroup({.path = {"doc"}, .order = 4, .about = "Doc operations"});

const tree::Registration kShow({
    .path = {"doc", "show"},
    .order = 1,
    .about = "Show a doc's metadata + body",
    .setup =
        [](tree::Command& command) {
          // The run lambda keeps a pointer to this storage, so the parsed value is read from it
          // when the command runs, not when setup runs.
          auto& rel_path = command.args<std::string>();
          // A name without dashes makes this a positional, shown as REL_PATH.
          argparse::add_required_text(command.app(), "rel_path", rel_path, "REL_PATH");
          command.on_run(
              [p = &rel_path](const tree::Invocation& inv) { return show(inv.project, inv.json, *p); });
        },
});

const tree::Registration kUpdate({
    .path = {"doc", "update"},
    .order = 2,
    .about = "Update a doc's body",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::DocUpdateArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "rel_path", a.rel_path, "REL_PATH");
          // --body is required, and given twice it is a usage error, like every single-value
          // option.
          argparse::add_required_text(app, "--body", a.body, "BODY");
          // The --preview flag takes no value, and a second --preview is a usage error.
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          command.on_run([p = &a](const tree::Invocation& inv) { return update(inv.project, inv.json, *p); });
        },
});

const tree::Registration kDelete({
    .path = {"doc", "delete"},
    .order = 3,
    .about = "Delete a doc",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::DocDeleteArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "rel_path", a.rel_path, "REL_PATH");
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          // The handler is named remove because delete is a C++ keyword.
          command.on_run([p = &a](const tree::Invocation& inv) { return remove(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::doc
