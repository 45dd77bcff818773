// `init`: creates a project (optionally from a starter) and indexes it.
#include <fmt/format.h>

#include "cli/argparse.h"
#include "cli/commands/made_change.h"
#include "cli/context.h"
#include "cli/output/json.h"
#include "cli/output/stdout.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "fs/write_lock.h"
#include "index/indexer.h"
#include "interrupt/hold.h"
#include "project/project.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::cli::commands::init {

namespace {

// Builds the index of the laid-out `project` and writes its record at
// `path`, under the project's write lock: a writer working on an index
// already there finishes first, and of two inits the second finds the first
// one's record. The lock is released on return, before anything is printed;
// the signals are held (interrupt::hold) from just before the record is
// written, so that the report that follows tells what was done.
Result<index::indexer::ReindexStats> build_and_record(const project::Project& project,
                                                      const std::filesystem::path& path) {
  auto lock = fs::write_lock::take(project.root, context::write_lock_wait());
  if (!lock) return fail(lock.error());
  if (auto absent = project::Project::check_no_record(path); !absent) return fail(absent.error());
  auto stats = index::indexer::Indexer::index_new_project(project);
  if (!stats) return stats;
  // The record makes the project: from its write on, a signal waits until
  // the report tells whether it was made.
  interrupt::hold();
  if (auto created = project.create_record(path); !created) return fail(created.error());
  return stats;
}

}  // namespace

// Checks the name and the starter before anything is written, lays out the
// project, builds its index from the record in memory and writes
// `project.json` last, so an init that fails or is killed before the end
// can simply be run again. The report names the root as given and the name
// untrimmed.
error::CliResult run(const std::filesystem::path& path, const std::string& name,
                     const std::optional<std::string>& starter, bool json) {
  if (unicode::trim(name).empty())
    return error::fail(error::CliError::invalid_input("--name must not be empty"));
  std::optional<std::string_view> chosen;
  if (starter && *starter != "empty") {
    if (*starter != "sample" && *starter != "personal" && *starter != "marketing") {
      return error::fail(error::CliError::invalid_input(
          "--starter must be one of `empty`, `sample`, `personal`, `marketing`, got `" + *starter + "`"));
    }
    chosen = *starter;
  }

  auto project = project::Project::prepare(path, name, chosen);
  if (!project) return error::fail(error::CliError::core(project.error()));
  auto stats = build_and_record(*project, path);
  if (!stats) return error::fail(error::CliError::core(stats.error()));

  const std::string root = path.string();
  const std::string id = uuid::to_string(project->record.id);
  // The project is made: a run again would be refused, so its report must
  // not read as a failure.
  made_change::tell(fmt::format("the project was made ({})", root), [&] {
    return json ? output::write_json({{"root", root},
                                      {"name", name},
                                      {"id", id},
                                      {"starter", chosen ? std::string(*chosen) : "empty"},
                                      {"indexed", {{"tasks", stats->tasks}, {"docs", stats->docs}}}})
                : output::write_stdout(fmt::format("\x1b[1m\x1b[32mInitialized\x1b[39m\x1b[0m {}\n  {} {}\n  "
                                                   "{} {}\n  {} tasks={} docs={}\n",
                                                   output::terminal_safe(name), output::cyan("root:"),
                                                   output::dim(output::terminal_safe(root)),
                                                   output::cyan("id:"), output::dim(id),
                                                   output::cyan("indexed:"), stats->tasks, stats->docs));
  });
  return {};
}

namespace {

struct Options {
  std::filesystem::path path;
  std::string name;
  std::optional<std::string> starter;
};

const tree::Registration kRegistration({
    .path = {"init"},
    .order = 1,
    .about = "Initialize a new project at the given path",
    .setup =
        [](tree::Command& command) {
          auto& o = command.args<Options>();
          auto& app = command.app();
          argparse::add_required_path(app, "path", o.path, "PATH");
          argparse::add_required_text(app, "--name", o.name, "NAME");
          argparse::add_text(
              app, "--starter", o.starter, "STARTER",
              "Starter content to seed: `empty|sample|personal|marketing` (`empty` is the default)");
          command.on_run(
              [p = &o](const tree::Invocation& inv) { return run(p->path, p->name, p->starter, inv.json); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::init
