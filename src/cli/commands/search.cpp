// `search`.
#include "ops/reads/search.h"
#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/op_input.h"
#include "cli/commands/task_args.h"
#include "cli/tree.h"

namespace vostrel::cli::commands::search {

// Runs "search" with the query as given and prints the hits as the task
// table or JSON.
error::CliResult run(const std::optional<std::filesystem::path>& project, bool json,
                     const args::SearchArgs& a) {
  using In = ops::reads::SearchInput;
  // All three fields are always set: by the time run is called, the run callback has filled in
  // limit and include_docs, so neither is left out of the input.
  auto input =
      OpInput<In>().set(&In::query, a.query).set(&In::include_docs, a.include_docs).set(&In::limit, a.limit);
  return common::show_search_hits(project, json, input.json(), "search");
}

namespace {

// The limit and include-docs options are optional so that an option the user left off can be told
// apart from one given; their defaults are applied in the run callback.
struct Options {
  args::SearchArgs args;
  std::optional<std::uint64_t> limit;
  std::optional<bool> include_docs;
};

const tree::Registration kRegistration({
    .path = {"search"},
    .order = 5,
    .about = "FTS5 search across tasks (and optionally docs)",
    .setup =
        [](tree::Command& command) {
          auto& o = command.args<Options>();
          auto& app = command.app();
          argparse::add_required_text(app, "query", o.args.query, "QUERY");
          // When --limit is absent, the value used comes from value_or in the run callback, so
          // keep that value and this text both at 200.
          argparse::add_u64(app, "--limit", o.limit, "LIMIT")->default_str("200");
          argparse::add_bool(app, "--include-docs", o.include_docs, "INCLUDE_DOCS")->default_str("true");
          command.on_run([p = &o](const tree::Invocation& inv) {
            // For example, leaving off both options sends limit 200 with documents included.
            p->args.limit = p->limit.value_or(200);
            p->args.include_docs = p->include_docs.value_or(true);
            return run(inv.project, inv.json, p->args);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::search
