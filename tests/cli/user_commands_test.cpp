// The text-mode output of `me` and `plugin list`.
#include <gtest/gtest.h>

#include "cli/commands/me.h"
#include "cli/commands/plugin.h"

namespace vostrel::cli::commands {
namespace {

// With no identity, the hint names the command that sets one. With an identity, the display name
// is followed by two spaces and the id in parentheses, and an ESC in the name shows as U+FFFD.
TEST(MeText, Lines) {
  EXPECT_EQ(me::show_text(std::nullopt),
            "No identity set. Run `vostrel-cli me set --id <id> --display-name <name>`.\n");
  settings::Identity ada{"ada", "Ada\x1b[2J Lovelace", settings::AvatarTone::Teal};
  EXPECT_EQ(me::show_text(ada), "Ada\xEF\xBF\xBD[2J Lovelace  (ada)\n");
  EXPECT_EQ(me::saved_text({"ada", "Ada", settings::AvatarTone::Blue}), "Identity saved: Ada  (ada)\n");
}

// Builds a list entry from the placeholder manifest for `id`. An invalid entry gets an error text
// ending in a BEL byte, so the tests can see that errors are returned unsanitised.
plugins::types::PluginListEntry entry(std::string id, bool valid) {
  plugins::types::PluginListEntry e;
  e.manifest = plugins::types::placeholder_manifest(id);
  e.valid = valid;
  if (!valid) e.error = "plugin " + id + ": manifest parse failed: bad\x07";
  return e;
}

// The default style wraps the empty-list hint in dim and reset codes, and reports no errors.
TEST(PluginListText, EmptyGivesTheDimmedHint) {
  auto text = plugin::render_list({}, output::TableStyle{});
  EXPECT_EQ(text.out, "\x1b[2mNo plugins installed under ~/.config/vostrel/plugins/\x1b[0m\n");
  EXPECT_TRUE(text.errors.empty());
}

// A style with colour turned off gives a bare table. Rows come in the given order. The invalid
// entry shows the placeholder manifest's values with `—` for empty lists. Each MCP tool is
// prefixed with its plugin's id, as in `tools:a`.
TEST(PluginListText, TableAndErrorLines) {
  auto tools = entry("tools", true);
  tools.manifest.name = "Tools";
  tools.manifest.version = "1.0";
  tools.manifest.mcp_tools = {{"a", "A", std::nullopt}, {"b", "B", std::nullopt}};
  tools.manifest.permissions = {"search", "task.read"};
  const output::TableStyle plain{std::nullopt, false, false};
  auto text = plugin::render_list({entry("broken", false), tools}, plain);
  EXPECT_EQ(text.out,
            "┌────────┬────────┬─────────┬───────┬──────────────────┬───────────────────┐\n"
            "│ ID     ┆ Name   ┆ Version ┆ Valid ┆ MCP tools        ┆ Permissions       │\n"
            "╞════════╪════════╪═════════╪═══════╪══════════════════╪═══════════════════╡\n"
            "│ broken ┆ broken ┆ 0.0.0   ┆ no    ┆ —                ┆ —                 │\n"
            "│ tools  ┆ Tools  ┆ 1.0     ┆ yes   ┆ tools:a, tools:b ┆ search, task.read │\n"
            "└────────┴────────┴─────────┴───────┴──────────────────┴───────────────────┘\n"
            "\n");
  // As stored: the line on standard error makes them safe.
  EXPECT_EQ(text.errors, std::vector<std::string>{"broken: plugin broken: manifest parse failed: bad\x07"});
  // With the default style, the invalid mark and the plugin id are coloured, with distinct codes.
  auto coloured = plugin::render_list({entry("broken", false)}, output::TableStyle{});
  EXPECT_NE(coloured.out.find("\x1b[38;5;9mno"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[38;5;14mbroken"), std::string::npos);
}

}  // namespace
}  // namespace vostrel::cli::commands
