// The `task` commands: list, show, create, update and delete.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands/task_args.h"
#include "cli/error.h"

namespace vostrel::cli::commands::task {

using ProjectArg = std::optional<std::filesystem::path>;

// Runs "search" with the filters turned into a query (documents excluded)
// and prints the hits as the task table or JSON.
error::CliResult list(const ProjectArg& project, bool json, const args::TaskListArgs& args);

// Runs "task.read" and prints the task view or JSON; a failed file read (FS)
// becomes "not found: task {id}" (status 3).
error::CliResult show(const ProjectArg& project, bool json, const std::string& id);

// Runs "task.create" with create_input(args).
error::CliResult create(const ProjectArg& project, bool json, const args::TaskCreateArgs& args);

// Runs "task.update" with update_input; tag edits read the current tags
// through "task.read" and send the merged list while holding the project's
// write lock (mutate::run_from_current), so no other writer's change to the
// tags is lost.
error::CliResult update(const ProjectArg& project, bool json, const args::TaskUpdateArgs& args);

// The input "task.create" gets: the title and each option given; options not
// given (empty lists and flags left off included) are not sent.
nlohmann::json create_input(const args::TaskCreateArgs& args);

// The input "task.update" gets: the id and each option given, as
// create_input; `tags`, when set, is sent as the new tag list (even empty).
nlohmann::json update_input(const args::TaskUpdateArgs& args,
                            const std::optional<std::vector<std::string>>& tags);

// Runs "task.delete".
error::CliResult remove(const ProjectArg& project, bool json, const args::TaskDeleteArgs& args);

// The query text `task list` sends: the --query value when it is not blank
// (untrimmed), then "status:", "priority:" and "#" terms, joined by blanks.
std::string list_query(const args::TaskListArgs& args);

// The tag list after removing every --tag-remove value (exact match) and
// appending each --tag-add value not yet present.
std::vector<std::string> merge_tags(std::vector<std::string> current, const std::vector<std::string>& add,
                                    const std::vector<std::string>& remove);

}  // namespace vostrel::cli::commands::task
