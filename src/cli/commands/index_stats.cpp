// `index-stats`: how well the index matches the Markdown files on disk.
#include <string>

#include <fmt/format.h>

#include "cli/commands/command_context.h"
#include "cli/output/json.h"
#include "cli/tree.h"
#include "index/admin.h"
#include "timestamp/timestamp.h"

namespace vostrel::cli::commands::index_stats {

namespace {

// last_indexed_at is JSON null when the index was never built, and otherwise the record-format
// time.
nlohmann::json to_json(const index::admin::AdminIndexStats& s) {
  return {{"tasks_indexed", s.tasks_indexed},
          {"docs_indexed", s.docs_indexed},
          {"files_on_disk", s.files_on_disk},
          {"orphaned_rows", s.orphaned_rows},
          {"missing_from_index", s.missing_from_index},
          {"stale_rows", s.stale_rows},
          {"last_indexed_at", s.last_indexed_at ? nlohmann::json(timestamp::format_record(*s.last_indexed_at))
                                                : nlohmann::json(nullptr)},
          {"db_size_bytes", s.db_size_bytes}};
}

// "%Y-%m-%d %H:%M:%S UTC", whole seconds.
std::string text_time(timestamp::Timestamp t) {
  // In "YYYY-MM-DDTHH:MM:SSZ", index 10 is the 'T', which becomes a space, and pop_back removes
  // the trailing 'Z'.
  std::string text = timestamp::format_file(t);  // "YYYY-MM-DDTHH:MM:SSZ"
  text[10] = ' ';
  text.pop_back();
  return text + " UTC";
}

std::string line(std::string_view label, std::string_view value) {
  // Labels are padded to 19 columns. The longest, "missing from index" at 18 characters, still
  // gets one space before the colon.
  return fmt::format("  {:<19}: {}\n", label, value);
}

std::string render(const index::admin::AdminIndexStats& s) {
  // The heading uses raw escape codes for cyan and bold, and each is reset after the text.
  std::string out = "\x1b[36m\x1b[1mIndex Health\x1b[0m\x1b[39m\n";
  out += line("tasks indexed", std::to_string(s.tasks_indexed));
  out += line("docs indexed", std::to_string(s.docs_indexed));
  out += line("files on disk", std::to_string(s.files_on_disk));
  out += line("orphaned rows", std::to_string(s.orphaned_rows));
  out += line("missing from index", std::to_string(s.missing_from_index));
  out += line("stale rows", std::to_string(s.stale_rows));
  // "(never)" stands in when no indexing time is recorded.
  out += line("last indexed at", s.last_indexed_at ? text_time(*s.last_indexed_at) : "(never)");
  // The size is the raw byte count, with no unit scaling.
  out += line("db size", std::to_string(s.db_size_bytes) + " bytes");
  return out;
}

}  // namespace

// Prints the statistics as nine text lines or one JSON object; changes nothing.
error::CliResult run(const std::optional<std::filesystem::path>& project, bool json) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  // The statistics compare the indexer's rows with the project's files, and a failure is wrapped
  // as a Core error.
  auto stats = index::admin::query_admin_stats(ctx->indexer, ctx->project);
  if (!stats) return error::fail(error::CliError::core(stats.error()));
  if (json) return output::emit_json(to_json(*stats));
  return common::print(render(*stats));
}

namespace {

const tree::Registration kRegistration(
    {.path = {"index-stats"},
     .order = 14,
     .about = "Show index health statistics vs. the on-disk Markdown corpus",
     .setup = [](tree::Command& command) {
       // The command has no options of its own, only the global ones.
       command.on_run([](const tree::Invocation& inv) { return run(inv.project, inv.json); });
     }});

}  // namespace
}  // namespace vostrel::cli::commands::index_stats
