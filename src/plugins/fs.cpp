/*
 * Lists the installed plugins by scanning a plugin folder and reading and checking each manifest.
 * discover picks the folder from VOSTREL_PLUGINS_DIR or the per-user default, and discover_in
 * walks it in name order. For each plugin, read_plugin runs the file-type, size, parse, validation
 * and id checks, and turns the first failure into a PluginError whose text goes into the listing
 * entry. The filesystem calls here take an error_code instead of throwing, so an unreadable folder
 * gives an empty list.
 */
#include "plugins/fs.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "error/error.h"
#include "fs/read.h"
#include "platform/user_dirs.h"
#include "plugins/error.h"
#include "unicode/unicode.h"

namespace vostrel::plugins::fs {

namespace stdfs = std::filesystem;
using error::PluginError;

namespace {

// Takes the path and text that the program-wide filesystem error forms from `ec`, and wraps them
// as an Io plugin error.
PluginError io_error(const stdfs::path& path, std::error_code ec) {
  auto e = VostrelError::fs(path, ec);
  return PluginError::io(e.path(), e.text());
}

// Whether something exists at `path`, following links; false on any error.
bool found(const stdfs::path& path) {
  std::error_code ec;
  // exists gives false on an error such as a permission failure, and the `!ec` check keeps an
  // error from counting as found.
  return stdfs::exists(path, ec) && !ec;
}

// The manifest of the plugin folder `dir`, or the reason it is invalid.
std::expected<types::PluginManifest, PluginError> read_plugin(const stdfs::path& dir,
                                                              const std::string& folder,
                                                              const validate::OpLookup& op_classes) {
  const stdfs::path path = dir / "plugin.json";
  std::error_code ec;
  // symlink_status does not follow links, so a "plugin.json" that is a link fails the regular-file
  // check below and is reported as a manifest error rather than read.
  const auto status = stdfs::symlink_status(path, ec);
  if (ec) return std::unexpected(io_error(path, ec));
  if (status.type() != stdfs::file_type::regular) {
    return std::unexpected(PluginError::manifest_parse(folder, "plugin.json must be a regular file"));
  }
  // The size is checked before reading, so an oversized file is refused with a manifest message
  // naming the limit; read_file also gets its own limit.
  const auto size = stdfs::file_size(path, ec);
  if (ec) return std::unexpected(io_error(path, ec));
  if (size > kMaxManifestBytes) {
    return std::unexpected(PluginError::manifest_parse(
        folder, "plugin.json must be at most " + std::to_string(kMaxManifestBytes) + " bytes"));
  }
  auto text = vostrel::fs::read::read_file(path, vostrel::fs::read::kManifestLimit);
  if (!text) return std::unexpected(PluginError::io(text.error().path(), text.error().text()));
  auto manifest = types::parse_manifest(*text);
  // No id is known yet, so parse failures are charged to the folder name.
  if (!manifest) return std::unexpected(PluginError::manifest_parse(folder, manifest.error()));
  // validate's error is passed on unchanged, with whatever kind it carries.
  if (auto broken = validate::validate(*manifest, op_classes)) return std::unexpected(std::move(*broken));
  // The id check comes last, so a manifest that fails validation reports that error first; this
  // message names the manifest's id, not the folder.
  if (manifest->id != folder) {
    return std::unexpected(
        PluginError::manifest_parse(manifest->id, "manifest id must match its plugin directory name"));
  }
  return std::move(*manifest);
}

}  // namespace

std::optional<stdfs::path> plugins_dir() { return platform::default_plugins_dir(); }

std::vector<types::PluginListEntry> discover(const validate::OpLookup& op_classes) {
  // A set but empty variable gives an empty list and does not fall back to the default folder; a
  // value that is not valid UTF-8 counts as unset.
  if (auto chosen = platform::env_text("VOSTREL_PLUGINS_DIR")) {
    if (chosen->empty()) return {};
    return discover_in(stdfs::path(*chosen), op_classes);
  }
  auto dir = plugins_dir();
  if (!dir) return {};
  return discover_in(*dir, op_classes);
}

std::vector<types::PluginListEntry> discover_in(const stdfs::path& dir,
                                                const validate::OpLookup& op_classes) {
  std::vector<types::PluginListEntry> out;
  std::error_code ec;
  (void)stdfs::status(dir, ec);
  if (ec) return out;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return out;
  std::vector<stdfs::directory_entry> entries;
  // increment(ec) records a failure, and the loop stops at the first one, keeping the entries
  // gathered so far.
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Sorting by name bytes fixes the processing order, so entries with equal ids keep it through
  // the stable sort below.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& entry : entries) {
    const stdfs::path plugin_dir = entry.path();
    // A link to a plugin folder is not followed.
    if (entry.symlink_status(ec).type() != stdfs::file_type::directory || ec) continue;
    // Folders without "plugin.json" are skipped, not listed as invalid.
    if (!found(plugin_dir / "plugin.json")) continue;
    const std::string name = plugin_dir.filename().native();
    // A name that is not valid UTF-8 is shown as "?", which also becomes the placeholder id and
    // the id in its error.
    const std::string folder = unicode::is_valid_utf8(name) ? name : "?";
    types::PluginListEntry listed;
    // The marker is checked for invalid plugins too, so they also report `enabled`.
    listed.enabled = !found(plugin_dir / ".disabled");
    auto manifest = read_plugin(plugin_dir, folder, op_classes);
    if (manifest) {
      listed.manifest = std::move(*manifest);
      listed.valid = true;
    } else {
      listed.manifest = types::placeholder_manifest(folder);
      listed.error = manifest.error().message();
    }
    out.push_back(std::move(listed));
  }
  // A valid plugin's id equals its folder name, so equal ids arise only for folders shown as "?";
  // e.g. two such folders stay in name-byte order.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.manifest.id < b.manifest.id; });
  return out;
}

}  // namespace vostrel::plugins::fs
