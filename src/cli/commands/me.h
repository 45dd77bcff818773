// `me show|set|clear`: the identity held in the per-user settings. Works in
// any folder; no project is opened.
#pragma once

#include <optional>
#include <string>

#include "cli/error.h"
#include "settings/types.h"

namespace vostrel::cli::commands::me {

// The text-mode lines (each ending in "\n").
// "{display name}  ({id})", or the hint to run `me set` when none is set.
std::string show_text(const std::optional<settings::Identity>& me);
// "Identity saved: {display name}  ({id})".
std::string saved_text(const settings::Identity& me);

// `me show`: {"me": identity or null} in JSON mode.
error::CliResult show(bool json);
// `me set`: trims both values (id checked first, then the display name:
// invalid input when empty, before the settings are read), keeps the earlier
// identity's avatar tone (blue without one) and saves.
error::CliResult set(bool json, const std::string& id, const std::string& display_name);
// `me clear`: removes the identity and saves (also when none was set).
error::CliResult clear(bool json);

}  // namespace vostrel::cli::commands::me
