/*
 * Reads the themes compiled into the program: read_builtin looks up one manifest by file name and
 * turns a parse failure into an error, while list_builtin_summaries parses every embedded JSON
 * file under the themes folder, logs and skips those that fail, and sorts the rest by name.
 */
#include "themes/builtin.h"

#include <algorithm>
#include <string>

#include "embedded/embedded.h"
#include "logging/logging.h"

namespace vostrel::themes::builtin {

namespace {
constexpr std::string_view kFolder = "themes";
}  // namespace

Result<std::optional<types::ThemeManifest>> read_builtin(std::string_view id) {
  // The embedded table is searched by exact name, so an id holding a
  // separator or ".." can only miss (no such file is compiled in).
  auto bytes = embedded::find_file(std::string(kFolder) + "/" + std::string(id) + ".json");
  // A missing file is a success holding nothing, so callers can tell an unknown theme from a
  // broken one.
  if (!bytes) return std::optional<types::ThemeManifest>();
  auto manifest = types::parse_manifest(*bytes);
  if (!manifest) {
    return fail(
        VostrelError::internal("builtin theme " + std::string(id) + " parse error: " + manifest.error()));
  }
  return std::optional<types::ThemeManifest>(std::move(*manifest));
}

std::vector<types::ThemeSummary> list_builtin_summaries() {
  std::vector<types::ThemeSummary> out;
  for (const auto& file : embedded::files_under(kFolder)) {
    // Drops the folder name and its separator, leaving "<id>.json".
    std::string_view name = file.path.substr(kFolder.size() + 1);
    if (!name.ends_with(".json")) continue;
    auto manifest = types::parse_manifest(file.bytes);
    if (!manifest) {
      logging::warn("vostrel::themes::builtin", "failed to parse builtin theme",
                    {{"file", std::string(name)}});
      continue;
    }
    out.push_back(types::ThemeSummary{manifest->id, manifest->name, manifest->base, true});
  }
  // Stable, so themes with equal names keep the order files_under gave them.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace vostrel::themes::builtin
