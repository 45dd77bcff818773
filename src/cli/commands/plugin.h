// `plugin list`: the plugins installed in the per-user plugin folder. Works
// in any folder; no project is opened.
#pragma once

#include <string>
#include <vector>

#include "cli/error.h"
#include "cli/output/table.h"
#include "plugins/types.h"

namespace vostrel::cli::commands::plugin {

// What text mode prints: `out` on standard output, `err` on standard error.
struct ListText {
  std::string out;
  std::string err;
};

// The dimmed hint when there are no plugins; else the table (ID, Name,
// Version, Valid, MCP tools, Permissions) and a newline, plus one bold red
// "error" line per invalid plugin for standard error. Plugin texts are made
// terminal-safe.
ListText render_list(const std::vector<plugins::types::PluginListEntry>& entries,
                     const output::TableStyle& style);

// Discovers the plugins and prints them: the entries as a JSON array in JSON
// mode, else render_list's texts.
error::CliResult list(bool json);

}  // namespace vostrel::cli::commands::plugin
