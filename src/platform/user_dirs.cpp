#include "platform/user_dirs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/unicode.h"

namespace vostrel::platform {

namespace {

// The XDG rules: an unset, empty or relative value is ignored.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback_under_home;
}

// The home folder of the account running the program, from /etc/passwd
// ("name:password:uid:gid:gecos:home:shell"). Read directly: the programs are
// linked statically, where the C library's account lookup cannot load its
// name-service modules.
std::optional<std::filesystem::path> account_home() {
  std::ifstream passwd("/etc/passwd");
  const std::string uid = std::to_string(getuid());
  std::string line;
  while (std::getline(passwd, line)) {
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos;
         rest.remove_prefix(colon + 1)) {
      fields.push_back(rest.substr(0, colon));
    }
    fields.push_back(rest);
    if (fields.size() == 7 && fields[2] == uid && !fields[5].empty()) return std::filesystem::path(fields[5]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !unicode::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home);
  }
  return account_home();
}

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

std::optional<std::filesystem::path> default_plugins_dir() {
  auto config = config_dir();
  if (!config) return std::nullopt;
  return *config / "vostrel" / "plugins";
}

}  // namespace vostrel::platform
