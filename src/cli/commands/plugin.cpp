/*
 * Lists the plugins that plugins::fs::discover finds, checked against the permissions the default
 * registry knows, and registers `plugin list` under a `plugin` group. In JSON mode each entry is
 * encoded as it is. In text mode render_list builds a table and a separate list of error texts,
 * which list writes to standard output and standard error. Text mode returns success even when its
 * output cannot be written.
 */
#include "cli/commands/plugin.h"

#include "cli/commands/command_context.h"
#include "cli/output/json.h"
#include "cli/output/stderr.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "ops/plugin_permissions.h"
#include "plugins/fs.h"

namespace vostrel::cli::commands::plugin {

namespace {

constexpr const char* kNone = "—";

// Joins the items with ", ", so {"a", "b"} gives "a, b". An empty list gives the dash placeholder,
// so a table cell is never blank.
std::string joined_or_none(const std::vector<std::string>& items) {
  if (items.empty()) return kNone;
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// The bold red word that leads each invalid plugin's line.
constexpr const char* kErrorWord = "\x1b[1m\x1b[31merror\x1b[39m\x1b[0m ";

}  // namespace

ListText render_list(const std::vector<plugins::types::PluginListEntry>& entries,
                     const output::TableStyle& style) {
  using output::Cell;
  using output::Color;
  ListText text;
  if (entries.empty()) {
    text.out = output::dim("No plugins installed under ~/.config/vostrel/plugins/") + "\n";
    return text;
  }
  output::Table table({"ID", "Name", "Version", "Valid", "MCP tools", "Permissions"});
  for (const auto& entry : entries) {
    const auto& m = entry.manifest;
    std::vector<std::string> tools;
    // Each tool name is prefixed with its plugin's id, so plugin "x" with tool "y" shows as "x:y".
    for (const auto& tool : m.mcp_tools) tools.push_back(m.id + ":" + tool.name);
    table.add_row({
        Cell{m.id, Color::Cyan},
        Cell{m.name, std::nullopt},
        Cell{m.version, Color::Grey},
        entry.valid ? Cell{"yes", Color::Green} : Cell{"no", Color::Red},
        Cell{joined_or_none(tools), Color::Grey},
        Cell{joined_or_none(m.permissions), Color::Grey},
    });
    // An entry that has an error text adds a line whether or not it is marked valid, and its table
    // row is still shown.
    if (entry.error) text.errors.push_back(m.id + ": " + *entry.error);
  }
  text.out = table.render(style) + "\n";
  return text;
}

error::CliResult list(bool json) {
  const auto entries =
      plugins::fs::discover(ops::plugin_permissions::lookup(ops::registry::default_registry()));
  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& entry : entries) out.push_back(json::encode(entry));
    return output::emit_json(out);
  }
  const ListText text = render_list(entries, output::stdout_table_style());
  (void)common::print(text.out);
  // The error lines come after the table, one line per invalid plugin.
  for (const auto& error : text.errors) output::write_stderr_line(kErrorWord, error);
  return {};
}

namespace {

const tree::Registration kGroup({
    .path = {"plugin"},
    .order = 12,
    .about = "Plugin manifest listing (T-032 v1 — runner ships in v2)",
});

const tree::Registration kList({
    .path = {"plugin", "list"},
    .order = 1,
    .about = "List installed plugin manifests",
    .setup =
        [](tree::Command& command) {
          command.on_run([](const tree::Invocation& inv) { return list(inv.json); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::plugin
