// Per-user folders on Linux (XDG base directories). Settings, plugins and
// logs live here unless a VOSTREL_* variable names another place; those
// overrides are read by the modules that own each folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vostrel::platform {

// The value of the environment variable `name` when it is set and holds
// valid UTF-8 (possibly empty); nothing otherwise.
std::optional<std::string> env_text(const char* name);

// The home folder: $HOME when set and not empty, else the home folder of the
// account record of the real user id; nothing when neither is known.
std::optional<std::filesystem::path> home_dir();

// The per-user configuration folder: $XDG_CONFIG_HOME when it holds an
// absolute path, else "~/.config"; nothing without a home folder.
std::optional<std::filesystem::path> config_dir();

// The per-user state folder: $XDG_STATE_HOME when it holds an absolute path,
// else "~/.local/state"; nothing without a home folder.
std::optional<std::filesystem::path> state_dir();

// "<config>/vostrel/plugins": where plugin folders are looked for when
// VOSTREL_PLUGINS_DIR is not set.
std::optional<std::filesystem::path> default_plugins_dir();

// The platform name written into the log manifest.
inline constexpr std::string_view kPlatformName = "linux";

}  // namespace vostrel::platform
