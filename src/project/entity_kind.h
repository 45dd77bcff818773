// The kinds of numbered entities: their identifier prefixes, folders and
// counters. New identifiers are "{prefix}-{number}", the number zero-padded
// to at least three digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "project/schema.h"

namespace vostrel::project {

// The values are the kinds' indexes 0 to 3.
enum class EntityKind : std::uint8_t { Task = 0, Epic = 1, Sprint = 2, Milestone = 3 };

inline constexpr EntityKind kEntityKinds[] = {EntityKind::Task, EntityKind::Epic, EntityKind::Sprint,
                                              EntityKind::Milestone};

// "T", "EPIC", "SP", "MS".
std::string_view prefix(EntityKind kind);
// "tasks", "epics", "sprints", "milestones".
std::string_view folder_name(EntityKind kind);
// The kind's member of `counters`.
std::uint64_t& counter(schema::Counters& counters, EntityKind kind);
std::uint64_t counter(const schema::Counters& counters, EntityKind kind);
// "{prefix}-{number}" with the number zero-padded to three digits at least:
// (Task, 7) gives "T-007", (Task, 1234) "T-1234".
std::string format_id(EntityKind kind, std::uint64_t number);

}  // namespace vostrel::project
