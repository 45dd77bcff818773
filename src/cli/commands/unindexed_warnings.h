// The lines on standard error that name the files the index holds no rows
// for, printed by the commands that show what the index holds (`status`,
// `task list`, `search`), so that a file which stopped parsing never just
// vanishes from them.
#pragma once

#include <filesystem>
#include <string>

#include "cli/error.h"
#include "index/unindexed_files.h"
#include "ops/context.h"

namespace vostrel::cli::commands::common {

// How many files the lines name at most.
inline constexpr std::size_t kUnindexedLines = 5;

// One line per file of `found.first` (paths relative to `root`, "/"
// separated): "warning: {path} is not indexed: {error}", or for a task file
// not listed because another file holds its id "warning: {path} holds id
// {id}, which {other} also holds; only one is listed"; then "… and {n}
// more" for the files not named. Paths, ids and errors are shown through
// output::single_line_safe, so each line stays one line whatever a file's
// name or content holds. Empty when there are none.
std::string unindexed_warning_lines(const index::unindexed_files::Found& found,
                                    const std::filesystem::path& root);

// Prints the lines for the project of `ctx` on standard error. Errors: the
// index's, as Core.
error::CliResult warn_unindexed(const ops::context::OperationContext& ctx);

}  // namespace vostrel::cli::commands::common
