// Themes as a project sees them: the compiled-in themes, replaced by the
// project's own theme files (".vostrel/themes/*.json") of the same id. Read
// only; every call reads the folder anew.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "themes/types.h"

namespace vostrel::themes::fs {

// "<root>/.vostrel/themes".
std::filesystem::path themes_dir(const std::filesystem::path& root);

// The theme `id`: the first project theme file (files in name-byte order,
// extension exactly "json"; unreadable or invalid files skipped silently)
// whose id equals `id`, else the built-in theme. Errors: an id holding '/',
// '\', ".." or a leading '.' is the FS error "path escapes project root";
// a themes folder that exists but cannot be listed is FS naming it; a
// built-in theme that does not parse keeps its INTERNAL error; no theme is
// INTERNAL "theme not found: {id}".
Result<types::ThemeManifest> read_theme(const std::filesystem::path& root, std::string_view id);

// The built-in summaries with each project theme file put in place of the
// theme of its id (files in name-byte order, so the last file of an id
// wins), sorted by name bytes. Invalid files are skipped with the warning
// "skipping invalid theme JSON" (field `path`), unreadable ones silently.
// Error: a themes folder that exists but cannot be listed is FS naming it.
Result<std::vector<types::ThemeSummary>> list_themes(const std::filesystem::path& root);

}  // namespace vostrel::themes::fs
