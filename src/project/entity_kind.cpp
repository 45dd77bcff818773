/*
 * Maps each entity kind to its prefix, its folder and its counter field, and formats identifiers
 * from them.
 */
#include "project/entity_kind.h"

#include <fmt/format.h>

namespace vostrel::project {

std::string_view prefix(EntityKind kind) {
  switch (kind) {
    case EntityKind::Task:
      return "T";
    case EntityKind::Epic:
      return "EPIC";
    case EntityKind::Sprint:
      return "SP";
    case EntityKind::Milestone:
      return "MS";
  }
  // Reached only for a value outside the four enumerators; such a value is treated as Task.
  return "T";
}

std::string_view folder_name(EntityKind kind) {
  switch (kind) {
    case EntityKind::Task:
      return "tasks";
    case EntityKind::Epic:
      return "epics";
    case EntityKind::Sprint:
      return "sprints";
    case EntityKind::Milestone:
      return "milestones";
  }
  return "tasks";
}

std::uint64_t& counter(schema::Counters& counters, EntityKind kind) {
  switch (kind) {
    case EntityKind::Task:
      return counters.task;
    case EntityKind::Epic:
      return counters.epic;
    case EntityKind::Sprint:
      return counters.sprint;
    case EntityKind::Milestone:
      return counters.milestone;
  }
  return counters.task;
}

std::uint64_t counter(const schema::Counters& counters, EntityKind kind) {
  // Copies the counters so the mutable overload can pick the member; the copy is then discarded.
  schema::Counters copy = counters;
  return counter(copy, kind);
}

std::string format_id(EntityKind kind, std::uint64_t number) {
  // {:03} sets a minimum width of three zero-padded digits: (Epic, 42) gives "EPIC-042".
  return fmt::format("{}-{:03}", prefix(kind), number);
}

}  // namespace vostrel::project
