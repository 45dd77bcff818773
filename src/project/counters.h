// Handing out new entity identifiers from the project's counters. Raising a
// counter and saving it happens under an advisory lock on
// "<root>/.vostrel/counters.lock", so two processes (or threads) never take
// the same number; and a new identifier never names a file that exists
// already, so a create never replaces an entity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "error/error.h"
#include "parser/id.h"
#include "project/entity_kind.h"
#include "project/project.h"

namespace vostrel::project::counters {

struct Allocation {
  parser::id::EntityId id;  // e.g. T-011
  std::uint64_t number;     // the kind's counter after the raise, e.g. 11
  // The project as loaded under the lock, with the raised counter (saved by
  // allocate_id, not saved by peek_id).
  Project project;
};

// Whether an identifier whose file "<root>/<kind folder>/{id}.md" is free is
// still in use elsewhere (another file, data kept under the identifier). Its
// error ends the search.
using InUse = std::function<Result<bool>(const parser::id::EntityId&)>;

// The identifier a create of `kind` takes: under the lock, loads
// root/project.json afresh, raises the kind's counter by one until
// "<root>/<kind folder>/{id}.md" names nothing (not even a dangling link)
// and `in_use`, when given, answers false; saves the record, and returns the
// identifier. The caller then writes the entity file. Creates ".vostrel"
// when missing. Errors: FS naming ".vostrel" or the lock file when they
// cannot be created or locked; those of Project::load and Project::save
// (then nothing is saved); the kind folder is a link leading out of the
// project: fs::paths::project_folder's "path escapes project root" (nothing
// saved); those of `in_use` (nothing saved); INTERNAL
// "{folder} counter exhausted" (e.g. "tasks counter exhausted") when the
// counter cannot grow.
Result<Allocation> allocate_id(const std::filesystem::path& root, EntityKind kind, const InUse& in_use = {});

// What allocate_id would return now, for previews: the same search, with no
// lock taken, nothing created and nothing saved. Errors: those of
// Project::load; the folder guard's; those of `in_use`; the exhausted
// counter.
Result<Allocation> peek_id(const std::filesystem::path& root, EntityKind kind, const InUse& in_use = {});

}  // namespace vostrel::project::counters
