// Finding, reading and writing the per-user settings file. Nothing is
// cached: every caller reads the file anew.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "settings/types.h"

namespace vostrel::settings {

// $VOSTREL_SETTINGS_PATH when set to valid UTF-8 (taken as it stands), else
// "vostrel/settings.json" in the per-user configuration folder; nothing
// without a home folder.
std::optional<std::filesystem::path> settings_path();

// The settings: the defaults when there is no path or nothing can be found
// there; the FS error when the file exists but cannot be read; the PARSE
// error at the path with detail "settings.json: {reader message}" when it is
// not a valid settings record (a leading UTF-8 byte-order mark is skipped).
Result<AppSettings> load();

// Writes `value` whole to settings_path() (parent folders created) through a
// temporary file renamed over the old one: pretty JSON, two-space
// indentation, keys in declared order, `me` and `language` left out when
// unset, no final newline. INTERNAL "no platform config dir
// available for settings" without a path; FS errors otherwise.
Status save(const AppSettings& value);

// The tone as a JSON string value ("blue").
nlohmann::json avatar_tone_json(AvatarTone tone);

}  // namespace vostrel::settings
