// `theme list` and `theme show`.
#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/op_input.h"
#include "cli/output/json.h"
#include "cli/output/tables.h"
#include "cli/tree.h"
#include "ops/reads/theme_read.h"

namespace vostrel::cli::commands::theme {

// Runs "theme.list" and prints the summaries as the theme table or JSON.
error::CliResult list(const std::optional<std::filesystem::path>& project, bool json) {
  // The opened context backs the read below; without a project nothing is read.
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  // theme.list takes an empty object as its input.
  auto themes = common::run_read(*ctx, registry, "theme.list", nlohmann::json::object(), "theme.list");
  if (!themes) return error::fail(themes.error());
  if (json) return output::emit_json(*themes);
  (void)common::print(output::render_theme_table(*themes).to_string() + "\n");
  return {};
}

// Runs "theme.read" and prints the manifest as pretty JSON in both modes; an
// unknown id is the not-found error "theme {id}".
error::CliResult show(const std::optional<std::filesystem::path>& project, bool /*json*/,
                      const std::string& id) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  using In = ops::reads::ThemeReadInput;
  auto input = OpInput<In>().set(&In::id, id);
  auto manifest = common::run_read(*ctx, registry, "theme.read", input.json(), "theme.read");
  if (!manifest) {
    // Only a Core error of kind Internal whose text contains "not found" becomes NotFound. That
    // gives "not found: theme {id}" with status 3 instead of 1; every other failure passes through
    // unchanged.
    const auto& core = manifest.error().core_error();
    if (core && core->kind() == vostrel::error::ErrorKind::Internal &&
        core->text().find("not found") != std::string::npos) {
      return error::fail(error::CliError::not_found("theme " + id));
    }
    return error::fail(manifest.error());
  }
  // The json flag is ignored: both modes print the manifest through emit_json.
  return output::emit_json(*manifest);
}

namespace {

const tree::Registration kGroup({.path = {"theme"}, .order = 7, .about = "Theme listing + manifest read"});

const tree::Registration kList({
    .path = {"theme", "list"},
    .order = 1,
    .about = "List themes (built-in + custom)",
    .setup =
        [](tree::Command& command) {
          command.on_run([](const tree::Invocation& inv) { return list(inv.project, inv.json); });
        },
});

const tree::Registration kShow({
    .path = {"theme", "show"},
    .order = 2,
    .about = "Print a theme's full manifest",
    .setup =
        [](tree::Command& command) {
          auto& id = command.args<std::string>();
          argparse::add_required_text(command.app(), "id", id, "ID");
          command.on_run([p = &id](const tree::Invocation& inv) { return show(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::theme
