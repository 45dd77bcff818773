#include "parser/task.h"

namespace vostrel::parser::task {

const json::StringType& task_status_type() {
  static const json::StringType type(
      "TaskStatus",
      "A task's status, stored as its stable kebab-case slug.\n\n"
      "Statuses are user-customizable per project (see [`crate::project::StatusDef`]),\n"
      "so this is a thin `String` newtype rather than a fixed enum. Two slugs are\n"
      "**pinned anchors** with permanent semantic meaning regardless of their display\n"
      "label: `todo` (the first / not-started status) and `done` (the last / terminal\n"
      "status). Backend \"is it done?\" logic keys on [`TaskStatus::is_done`], so it keeps\n"
      "working no matter how the middle of the workflow is customized.\n\n"
      "Serialised as a bare string, byte-identical to the older kebab-case enum, so\n"
      "stored task files and the desktop front end's messages are unchanged.");
  return type;
}

const json::Enumeration& task_priority_type() {
  static const json::Enumeration type =
      json::Enumeration("TaskPriority").values({"low", "medium", "high", "critical"});
  return type;
}

}  // namespace vostrel::parser::task
