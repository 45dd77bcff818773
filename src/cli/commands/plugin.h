// `plugin list`: the plugins installed in the per-user plugin folder. Works
// in any folder; no project is opened.
#pragma once

#include <string>
#include <vector>

#include "cli/error.h"
#include "cli/output/table.h"
#include "plugins/types.h"

namespace vostrel::cli::commands::plugin {

// What text mode prints: `out` on standard output; on standard error, one
// line per text of `errors`, led by a bold red "error".
struct ListText {
  std::string out;
  std::vector<std::string> errors;
};

// The dimmed hint when there are no plugins; else the table (ID, Name,
// Version, Valid, MCP tools, Permissions) and a newline, its plugin texts
// made terminal-safe; plus "{id}: {error}" for each invalid plugin, as
// stored (the line that shows it on standard error makes it safe).
ListText render_list(const std::vector<plugins::types::PluginListEntry>& entries,
                     const output::TableStyle& style);

// Discovers the plugins and prints them: the entries as a JSON array in JSON
// mode, else render_list's texts.
error::CliResult list(bool json);

}  // namespace vostrel::cli::commands::plugin
