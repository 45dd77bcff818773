// `task checklist add|edit|toggle|delete`: each builds the input of one
// checklist operation and hands it to the mutating runner (never a preview).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/error.h"

namespace vostrel::cli::args {

struct ChecklistAddArgs {
  std::string task_id;
  std::string text;
  std::optional<std::string> idempotency_key;
};

struct ChecklistEditArgs {
  std::string task_id;
  std::string item_id;
  std::string text;
  std::optional<std::string> idempotency_key;
};

struct ChecklistToggleArgs {
  std::string task_id;
  std::string item_id;
  std::optional<bool> done;  // absent: the operation flips
  std::optional<std::string> idempotency_key;
};

struct ChecklistDeleteArgs {
  std::string task_id;
  std::string item_id;
  std::optional<std::string> idempotency_key;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::task {

using ChecklistProject = std::optional<std::filesystem::path>;

// "checklist.add" with {task_id, text}.
error::CliResult checklist_add(const ChecklistProject& project, bool json, const args::ChecklistAddArgs& a);
// "checklist.update" with {task_id, item_id, text}.
error::CliResult checklist_edit(const ChecklistProject& project, bool json, const args::ChecklistEditArgs& a);
// "checklist.toggle" with {task_id, item_id} and "done" only when given.
error::CliResult checklist_toggle(const ChecklistProject& project, bool json,
                                  const args::ChecklistToggleArgs& a);
// "checklist.delete" with {task_id, item_id}.
error::CliResult checklist_delete(const ChecklistProject& project, bool json,
                                  const args::ChecklistDeleteArgs& a);

}  // namespace vostrel::cli::commands::task
