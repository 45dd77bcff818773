/*
 * Hands out the next free entity number for each kind. allocate_id holds the lock file while it
 * loads the project, lets next_free raise the counter in the loaded record, and saves that record.
 * peek_id runs the same search without the lock and without saving.
 */
#include "project/counters.h"

#include <limits>
#include <string>

#include "fs/file_lock.h"
#include "fs/paths.h"
#include "fs/something_at.h"

namespace vostrel::project::counters {
namespace {

namespace stdfs = std::filesystem;

// Raises the kind's counter in `project` to the next number whose file is
// free and that is not in use elsewhere.
Result<Allocation> next_free(Project project, EntityKind kind, const InUse& in_use) {
  // A kind folder leading out of the project is neither probed nor written.
  auto guarded = fs::paths::project_folder(project.root, folder_name(kind));
  if (!guarded) return fail(guarded.error());
  const stdfs::path& folder = *guarded;
  // This is a reference into the loaded record, so each raise lands in the Allocation's project,
  // which allocate_id then saves.
  std::uint64_t& value = counter(project.record.counters, kind);
  for (;;) {
    // Checked before the increment so the counter cannot wrap to zero.
    if (value == std::numeric_limits<std::uint64_t>::max()) {
      return fail(VostrelError::internal(std::string(folder_name(kind)) + " counter exhausted"));
    }
    ++value;
    const std::string text = format_id(kind, value);
    // Numbers that are skipped stay used: with the counter at 10 and T-011.md present, 12 is
    // tried, and the counter ends at the number returned.
    if (fs::something_at(folder / (text + ".md"))) continue;
    auto id = parser::id::EntityId::parse(text);
    if (!id) return fail(id.error());
    if (in_use) {
      auto used = in_use(*id);
      if (!used) return fail(used.error());
      if (*used) continue;
    }
    const std::uint64_t number = value;
    return Allocation{std::move(*id), number, std::move(project)};
  }
}

}  // namespace

Result<Allocation> allocate_id(const stdfs::path& root, EntityKind kind, const InUse& in_use) {
  auto lock = fs::FileLock::acquire(root / ".vostrel" / "counters.lock");
  if (!lock) return fail(lock.error());
  auto project = Project::load(root);
  if (!project) return fail(project.error());
  auto allocation = next_free(std::move(*project), kind, in_use);
  if (!allocation) return fail(allocation.error());
  if (auto saved = allocation->project.save(); !saved) return fail(saved.error());
  return allocation;
}

Result<Allocation> peek_id(const stdfs::path& root, EntityKind kind, const InUse& in_use) {
  auto project = Project::load(root);
  if (!project) return fail(project.error());
  return next_free(std::move(*project), kind, in_use);
}

}  // namespace vostrel::project::counters
