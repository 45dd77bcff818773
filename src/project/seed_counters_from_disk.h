// Seeding the identifier counters of a new project from the entity files
// already in its folders (a copied starter, files brought along).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "project/entity_kind.h"

namespace vostrel::project::seed_counters_from_disk {

// The highest number among the entries directly inside root/`folder` named
// "{prefix}-{number}.md": prefix byte-exact ("T", "EPIC", "SP", "MS"),
// extension exactly "md", number = an optional single '+' then ASCII digits
// fitting 64 bits (leading zeros allowed). Any entry kind counts. So T-7.md,
// T-007.md and T-+7.md all give 7; t-3.md, T-.md, T-12a.md, T-3.txt none.
// 0 when nothing matches, the folder cannot be listed or it is a link
// leading out of the project (fs::paths::project_folder). Never fails.
std::uint64_t max_for(const std::filesystem::path& root, EntityKind kind, std::string_view folder);

}  // namespace vostrel::project::seed_counters_from_disk
