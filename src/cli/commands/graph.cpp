// `graph`: the knowledge graph, or the neighbourhood of one node.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/op_input.h"
#include "cli/output/json.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "ops/reads/graph_read.h"

namespace vostrel::cli::args {

// Both fields are optional, and an absent one is left out of the operation input entirely.
struct GraphArgs {
  std::optional<std::string> focus;
  std::optional<std::uint32_t> depth;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::graph {

namespace {

// The member as text, or `fallback` when it is missing or not a string.
std::string string_member(const nlohmann::json& node, const char* key, std::string_view fallback) {
  // find on a node that is not an object returns end(), so such a node falls back as well.
  const auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return std::string(fallback);
  // Only values found in the snapshot pass through terminal_safe; the fallbacks are shown as
  // given.
  return output::terminal_safe(it->get_ref<const std::string&>());
}

const nlohmann::json& array_member(const nlohmann::json& value, const char* key) {
  // The shared static empty array lets a missing or non-array member be returned by reference
  // without dangling.
  static const nlohmann::json empty = nlohmann::json::array();
  const auto it = value.find(key);
  return it != value.end() && it->is_array() ? *it : empty;
}

// "graph: N nodes · M edges", an empty line, then one line per node.
std::string render(const nlohmann::json& snapshot) {
  const nlohmann::json& nodes = array_member(snapshot, "nodes");
  const nlohmann::json& edges = array_member(snapshot, "edges");
  std::string out =
      fmt::format("{} {} nodes \u00b7 {} edges\n\n", output::bold("graph:"), nodes.size(), edges.size());
  for (const auto& node : nodes) {
    // For example, {"kind":"task","id":"T-1"} with no label prints "  task T-1  " with the kind in
    // cyan and the id dimmed.
    out += fmt::format("  {} {}  {}\n", output::cyan(string_member(node, "kind", "?")),
                       output::dim(string_member(node, "id", "?")), string_member(node, "label", ""));
  }
  return out;
}

}  // namespace

// Runs "graph.read" with "focus_id" and "depth" only when given.
error::CliResult run(const std::optional<std::filesystem::path>& project, bool json,
                     const args::GraphArgs& a) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  using In = ops::reads::GraphReadInput;
  // set_given adds a member only when the optional holds a value.
  auto input = OpInput<In>().set_given(&In::focus_id, a.focus).set_given(&In::depth, a.depth);
  auto snapshot = common::run_read(*ctx, registry, "graph.read", input.json(), "graph.read");
  if (!snapshot) return error::fail(snapshot.error());
  if (json) return output::emit_json(*snapshot);
  return common::print(render(*snapshot));
}

namespace {

const tree::Registration kRegistration({
    .path = {"graph"},
    .order = 8,
    .about = "Knowledge-graph snapshot",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::GraphArgs>();
          auto& app = command.app();
          argparse::add_text(app, "--focus", a.focus, "FOCUS");
          // The depth is plain decimal and must fit in 32 bits.
          argparse::add_u32(app, "--depth", a.depth, "DEPTH");
          command.on_run([p = &a](const tree::Invocation& inv) { return run(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::graph
