#include "themes/fs.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "fs/paths.h"
#include "fs/read.h"
#include "logging/logging.h"
#include "themes/builtin.h"

namespace vostrel::themes::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kThemesFolder = ".vostrel/themes";

// The theme files of the project's themes folder, in name-byte order; nothing
// when the folder does not exist or is a link leading out of the project; FS
// error naming it when it cannot be listed.
Result<std::optional<std::vector<stdfs::path>>> theme_files(const stdfs::path& root) {
  auto folder = vostrel::fs::paths::project_folder(root, kThemesFolder);
  if (!folder) return std::optional<std::vector<stdfs::path>>();
  const stdfs::path& dir = *folder;
  std::error_code ec;
  (void)stdfs::status(dir, ec);
  if (ec) return std::optional<std::vector<stdfs::path>>();
  stdfs::directory_iterator it(dir, ec);
  if (ec) return fail(VostrelError::fs(dir, ec));
  std::vector<stdfs::path> files;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Exactly "json": ".JSON" and a file named ".json" are not theme files.
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(), [](const stdfs::path& a, const stdfs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return std::optional<std::vector<stdfs::path>>(std::move(files));
}

// The bounded text of a listed theme file; an error when it cannot be read
// or is a link leading out of the themes folder.
Result<std::string> read_theme_file(const stdfs::path& root, const stdfs::path& path) {
  auto guarded = vostrel::fs::paths::within_folder(root, kThemesFolder, path);
  if (!guarded) return fail(guarded.error());
  return vostrel::fs::read::read_file(*guarded, vostrel::fs::read::kJsonRecordLimit);
}

// A readable theme file of the project and its manifest, none when the
// file's text is no valid theme.
struct ProjectTheme {
  stdfs::path path;
  std::optional<types::ThemeManifest> manifest;
};

// The project's readable theme files in name-byte order (theme_files);
// files that cannot be read are left out.
Result<std::vector<ProjectTheme>> project_themes(const stdfs::path& root) {
  auto files = theme_files(root);
  if (!files) return fail(files.error());
  std::vector<ProjectTheme> themes;
  if (!*files) return themes;
  for (auto& path : **files) {
    auto text = read_theme_file(root, path);
    if (!text) continue;
    auto manifest = types::parse_manifest(*text);
    themes.push_back({std::move(path), manifest ? std::optional(std::move(*manifest)) : std::nullopt});
  }
  return themes;
}

// Theme ids name no file, but one that looks like a path (or holds a NUL,
// which would end a path early) is refused outright.
bool looks_like_path(std::string_view id) {
  return !vostrel::fs::paths::is_plain_name(id) || id.find('\0') != std::string_view::npos;
}

}  // namespace

stdfs::path themes_dir(const stdfs::path& root) { return root / kThemesFolder; }

Result<types::ThemeManifest> read_theme(const stdfs::path& root, std::string_view id) {
  const stdfs::path dir = themes_dir(root);
  if (looks_like_path(id)) {
    return fail(VostrelError::fs_custom(dir / stdfs::path(std::string(id)), std::errc::invalid_argument,
                                        "path escapes project root"));
  }
  auto themes = project_themes(root);
  if (!themes) return fail(themes.error());
  for (auto& theme : *themes) {
    if (theme.manifest && theme.manifest->id == id) return std::move(*theme.manifest);
  }
  auto builtin = builtin::read_builtin(id);
  if (!builtin) return fail(builtin.error());
  if (!*builtin) return fail(VostrelError::internal("theme not found: " + std::string(id)));
  return std::move(**builtin);
}

Result<std::vector<types::ThemeSummary>> list_themes(const stdfs::path& root) {
  std::map<std::string, types::ThemeSummary> by_id;
  for (auto& summary : builtin::list_builtin_summaries()) by_id[summary.id] = std::move(summary);
  auto themes = project_themes(root);
  if (!themes) return fail(themes.error());
  for (const auto& [path, manifest] : *themes) {
    if (!manifest) {
      logging::warn("vostrel::themes::fs", "skipping invalid theme JSON", {{"path", path.string()}});
      continue;
    }
    by_id[manifest->id] = types::ThemeSummary{manifest->id, manifest->name, manifest->base, false};
  }
  std::vector<types::ThemeSummary> out;
  for (auto& [id, summary] : by_id) out.push_back(std::move(summary));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace vostrel::themes::fs
