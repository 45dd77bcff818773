/*
 * Builds the warnings about files the index holds no rows for and writes them to standard error.
 * warn_unindexed locks the project's index connection and fetches the files through
 * index::unindexed_files::find, passing kUnindexedLines. It then hands them to
 * unindexed_warning_lines, which turns each row key into a path relative to the project root
 * before formatting its line.
 */
#include "cli/commands/unindexed_warnings.h"

#include <string_view>

#include <fmt/format.h>

#include "cli/output/stderr.h"
#include "cli/output/text.h"
#include "index/files_meta.h"

namespace vostrel::cli::commands::common {

namespace {

// The row key `key` as the user names the file, on one line whatever the
// name.
std::string relative(std::string_view key, std::string_view root) {
  return output::single_line_safe(index::indexer::relative_key(key, root));
}

}  // namespace

std::string unindexed_warning_lines(const index::unindexed_files::Found& found,
                                    const std::filesystem::path& root) {
  // The root is converted once to key text, so relative_key can strip it from every row's key.
  const std::string root_key = index::indexer::path_text(root);
  std::string lines;
  for (const auto& file : found.first) {
    const std::string path = relative(file.path, root_key);
    // The duplicate-id form needs both fields; a row missing either gets the not-indexed form with
    // its error.
    if (file.duplicate_id && file.listed_path) {
      lines +=
          fmt::format("warning: {} holds id {}, which {} also holds; only one is listed\n", path,
                      output::single_line_safe(*file.duplicate_id), relative(*file.listed_path, root_key));
    } else {
      lines += fmt::format("warning: {} is not indexed: {}\n", path, output::single_line_safe(file.error));
    }
  }
  if (found.count > found.first.size()) {
    // `count` covers every unindexed file. With 8 found and 5 named, this adds "… and 3 more".
    lines += fmt::format("\u2026 and {} more\n", found.count - found.first.size());
  }
  return lines;
}

error::CliResult warn_unindexed(const ops::context::OperationContext& ctx) {
  auto conn = ctx.indexer.lock();
  if (!conn) return error::fail(error::CliError::core(conn.error()));
  auto found = index::unindexed_files::find(conn->db(), kUnindexedLines);
  if (!found) return error::fail(error::CliError::core(found.error()));
  output::write_stderr(unindexed_warning_lines(*found, ctx.project.root));
  return {};
}

}  // namespace vostrel::cli::commands::common
