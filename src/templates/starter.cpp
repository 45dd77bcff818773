/*
 * Copies bundle content into a project: copy_initial_templates writes the task and doc templates
 * unchanged, while copy_project_starter checks the starter name and hands its folder to
 * copy_dir_recursive, which mirrors the tree below a base path and passes Markdown files through
 * resolve_seed_dates with one shared instant. A target that already exists is skipped, and each
 * routine stops at its first error.
 */
#include "templates/starter.h"

#include <array>

#include <fmt/format.h>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/something_at.h"
#include "unicode/unicode.h"

namespace vostrel::templates::starter {
namespace {

namespace stdfs = std::filesystem;

bool is_markdown_name(std::string_view name) {
  std::string ext = stdfs::path(std::string(name)).extension().string();
  // OR-ing 0x20 lowers ASCII letters, so ".md", ".MD" and ".Md" pass, while ".markdown" fails on
  // its length.
  return ext.size() == 3 && ext[0] == '.' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'd';
}

// The last component of a bundle path.
std::string_view file_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Status copy_initial_templates(const stdfs::path& root) {
  for (std::string_view kind : std::array<std::string_view, 2>{"task", "doc"}) {
    auto folder = bundle::find(kind);
    // A kind missing from the bundle, or bundled as a file, is passed over rather than treated as
    // an error.
    if (!folder || !folder->is_folder) continue;
    stdfs::path target_folder = root / ".vostrel" / "templates" / kind;
    if (auto made = fs::create_folder(target_folder); !made) return made;
    for (const auto& entry : bundle::list(*folder)) {
      if (entry.is_folder) continue;
      std::string_view name = file_name(entry.path);
      if (name.empty() || !unicode::is_valid_utf8(name)) {
        return fail(VostrelError::internal("starter file name invalid"));
      }
      stdfs::path target = target_folder / name;
      // Skipping an existing target keeps the project's own edits and lets an interrupted copy
      // resume.
      if (fs::something_at(target)) continue;
      if (auto written = fs::atomic::atomic_write(target, entry.bytes); !written) return written;
    }
  }
  return {};
}

Status copy_project_starter(const stdfs::path& root, std::string_view starter) {
  if (starter == "empty") return {};
  // A starter is a folder directly under "project": a name holding '/' would
  // reach into a starter and scatter its sub-folder over the root.
  std::optional<bundle::Entry> folder;
  if (starter.find('/') == std::string_view::npos) {
    folder = bundle::find(fmt::format("project/{}", starter));
  }
  if (!folder || !folder->is_folder) {
    return fail(VostrelError::internal(fmt::format("unknown project starter: {}", starter)));
  }
  timestamp::Timestamp now = timestamp::now();
  // The clock is read once here so every seed date in the copy shares one instant; base is the
  // starter folder itself, so its contents land directly in root.
  return copy_dir_recursive(*folder, folder->path, root, now);
}

Status copy_dir_recursive(const bundle::Entry& folder, std::string_view base, const stdfs::path& root,
                          timestamp::Timestamp now) {
  std::string_view folder_path = folder.path;
  // The byte after base must be a separator, so "project/sample2" does not count as lying in
  // "project/sample".
  bool inside = folder_path.starts_with(base) &&
                (base.empty() || folder_path.size() == base.size() || folder_path[base.size()] == '/');
  if (!inside) {
    return fail(
        VostrelError::internal(fmt::format("bundle folder {} does not lie in {}", folder.path, base)));
  }
  for (const auto& entry : bundle::list(folder)) {
    // For base "project/sample", entry "project/sample/docs/a.md" gives "/docs/a.md", then
    // "docs/a.md"; a leading slash kept would make root / relative discard root.
    std::string_view relative = std::string_view(entry.path).substr(base.size());
    if (relative.starts_with('/')) relative.remove_prefix(1);
    stdfs::path target = root / relative;
    if (entry.is_folder) {
      if (auto made = fs::create_folder(target); !made) return made;
      // Recursing with the same base keeps every target relative to the starter's top folder.
      if (auto copied = copy_dir_recursive(entry, base, root, now); !copied) return copied;
      continue;
    }
    if (fs::something_at(target)) continue;
    if (auto made = fs::create_folder(target.parent_path()); !made) return made;
    Status written;
    // Only valid UTF-8 Markdown is rewritten; any other file's bytes go out untouched.
    if (is_markdown_name(file_name(entry.path)) && unicode::is_valid_utf8(entry.bytes)) {
      written = fs::atomic::atomic_write(target, resolve_seed_dates(entry.bytes, now));
    } else {
      written = fs::atomic::atomic_write(target, entry.bytes);
    }
    if (!written) return written;
  }
  return {};
}

}  // namespace vostrel::templates::starter
