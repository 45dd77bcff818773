// Finding the installed plugins: one folder per plugin inside the plugin
// folder, each holding "plugin.json" and perhaps a ".disabled" marker.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "plugins/types.h"
#include "plugins/validate.h"

namespace vostrel::plugins::fs {

// The largest "plugin.json" that is read.
inline constexpr std::uintmax_t kMaxManifestBytes = 262144;

// "<config>/vostrel/plugins"; nothing without a home folder. Looks at no
// environment variable of ours and touches nothing on disk.
std::optional<std::filesystem::path> plugins_dir();

// The plugins of $VOSTREL_PLUGINS_DIR when it is set to valid UTF-8 (an
// empty value gives an empty list), else of plugins_dir(); see discover_in.
std::vector<types::PluginListEntry> discover(const validate::OpLookup& op_classes);

// The plugins inside `dir`, sorted by id bytes (stable over the name-byte
// order of the folders). Only real folders (not links) holding a
// "plugin.json" count. Each manifest must be a regular file (not a link) of
// at most 262144 bytes, read as a PluginManifest, pass validate::validate
// (permissions classed by `op_classes`) and carry its folder's name as id;
// otherwise the plugin is listed with the placeholder manifest, `valid` false
// and the error's text. `enabled` is false when ".disabled" exists inside.
// Never fails, never logs, writes nothing: a missing or unreadable folder
// gives an empty list.
std::vector<types::PluginListEntry> discover_in(const std::filesystem::path& dir,
                                                const validate::OpLookup& op_classes);

}  // namespace vostrel::plugins::fs
