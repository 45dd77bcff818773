// The ten themes compiled into the program (data/themes/<id>.json).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "themes/types.h"

namespace vostrel::themes::builtin {

// The compiled-in theme whose file is "{id}.json": nothing when there is
// none; INTERNAL "builtin theme {id} parse error: {reader message}" when it
// does not parse.
Result<std::optional<types::ThemeManifest>> read_builtin(std::string_view id);

// The summaries of the compiled-in themes (builtin true), sorted by name
// bytes (stable). A file that does not parse is skipped with the warning
// "failed to parse builtin theme" (field `file`). Never fails.
std::vector<types::ThemeSummary> list_builtin_summaries();

}  // namespace vostrel::themes::builtin
