// `task list`: the filter options become one search query.
#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/op_input.h"
#include "cli/commands/task.h"
#include "cli/tree.h"
#include "ops/reads/search.h"
#include "unicode/unicode.h"

namespace vostrel::cli::commands::task {

// Joins the filters with single spaces in a fixed order: query, status, priority, then tags. E.g.
// query "bug", status "open", tag {"ui"} gives "bug status:open #ui". A query that is blank after
// trimming is dropped, but an empty status or priority still adds "status:" or "priority:".
std::string list_query(const args::TaskListArgs& a) {
  std::vector<std::string> parts;
  if (a.query && !unicode::trim(*a.query).empty()) parts.push_back(*a.query);
  if (a.status) parts.push_back("status:" + *a.status);
  if (a.priority) parts.push_back("priority:" + *a.priority);
  for (const auto& tag : a.tag) parts.push_back("#" + tag);
  std::string query;
  for (const auto& part : parts) query += (query.empty() ? "" : " ") + part;
  return query;
}

error::CliResult list(const ProjectArg& project, bool json, const args::TaskListArgs& a) {
  using In = ops::reads::SearchInput;
  auto input =
      OpInput<In>().set(&In::query, list_query(a)).set(&In::include_docs, false).set(&In::limit, a.limit);
  return common::show_search_hits(project, json, input.json(), "search op");
}

namespace {

struct ListOptions {
  args::TaskListArgs args;
  // A separate optional, so the run callback can put 200 in place when --limit is absent.
  std::optional<std::uint64_t> limit;
};

const tree::Registration kRegistration({
    .path = {"task", "list"},
    .order = 1,
    .about = "List tasks, optionally filtered",
    .setup =
        [](tree::Command& command) {
          auto& o = command.args<ListOptions>();
          auto& app = command.app();
          argparse::add_text(app, "--query", o.args.query, "QUERY", "Optional FTS5 query");
          argparse::add_text(app, "--status", o.args.status, "STATUS");
          argparse::add_text(app, "--priority", o.args.priority, "PRIORITY");
          argparse::add_text_list(app, "--tag", o.args.tag, "TAG", argparse::Split::None);
          argparse::add_u64(app, "--limit", o.limit, "LIMIT")->default_str("200");
          command.on_run([p = &o](const tree::Invocation& inv) {
            // Copied into the args record on every run, before list reads it.
            p->args.limit = p->limit.value_or(200);
            return list(inv.project, inv.json, p->args);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
