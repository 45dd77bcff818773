#include "fs/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "unicode/unicode.h"

namespace vostrel::fs::paths {

namespace {

namespace stdfs = std::filesystem;

Result<stdfs::path> entity_path(const stdfs::path& root, std::string_view folder,
                                const parser::id::EntityId& id) {
  return within_folder(root, folder, root / folder / fmt::format("{}.md", id.str()));
}

// Lexical normalisation: "." skipped, ".." drops the last name (nothing at
// the root), empty names (a trailing separator) skipped. Never touches disk.
stdfs::path normalise(const stdfs::path& path) {
  stdfs::path out;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.has_relative_path()) out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out;
}

// True when no name of `path` below `canonical_base` (which `path` lies
// inside, component by component) is a symbolic link, up to the first name
// that does not exist: then `path`, or its longest existing prefix, resolves
// to itself inside the base. False when a link, or any other failure to look
// at a name, needs the full resolution.
bool no_link_below(const stdfs::path& path, const stdfs::path& canonical_base) {
  auto part = path.begin();
  for (const auto& base_part : canonical_base) {
    if (!base_part.empty()) ++part;
  }
  stdfs::path prefix = canonical_base;
  for (; part != path.end(); ++part) {
    prefix /= *part;
    struct stat entry;
    if (::lstat(prefix.c_str(), &entry) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(entry.st_mode)) return false;
  }
  return true;
}

VostrelError escapes(const stdfs::path& candidate) {
  return VostrelError::fs_custom(candidate, std::errc::invalid_argument, "path escapes project root");
}

// The operating system reads a path only up to its first NUL, so a caller's
// text holding one would name another file than the text says.
bool holds_nul(const stdfs::path& candidate) { return candidate.native().find('\0') != std::string::npos; }

// True when a name of `path` below `canonical_folder` (which `path` lies
// inside, component by component), its last name aside, is a symbolic link.
// Names that do not exist end the look: nothing below them can be a link.
bool link_before_last_name(const stdfs::path& path, const stdfs::path& canonical_folder) {
  auto part = path.begin();
  for (const auto& folder_part : canonical_folder) {
    if (!folder_part.empty()) ++part;
  }
  stdfs::path prefix = canonical_folder;
  for (; part != path.end() && std::next(part) != path.end(); ++part) {
    prefix /= *part;
    struct stat entry;
    if (::lstat(prefix.c_str(), &entry) != 0) return false;
    if (S_ISLNK(entry.st_mode)) return true;
  }
  return false;
}

// validate_within_root once the base is made canonical.
Result<stdfs::path> within_canonical(const stdfs::path& canonical_base, const stdfs::path& candidate) {
  const stdfs::path normalised = normalise(candidate.is_absolute() ? candidate : canonical_base / candidate);
  if (!is_within(normalised, canonical_base)) return fail(escapes(candidate));

  // Lexically inside; now make sure no symbolic link on the way leads out.
  // Most paths have no link below the base, which a look at each name below
  // it shows without resolving the whole path again.
  if (no_link_below(normalised, canonical_base)) return normalised;
  // The base itself resolves, so the walk up always ends.
  for (stdfs::path prefix = normalised;; prefix = prefix.parent_path()) {
    auto resolved = real_path(prefix);
    if (resolved) {
      if (!is_within(*resolved, canonical_base)) return fail(escapes(candidate));
      return normalised;
    }
    // A name that exists but does not resolve (a link to something missing)
    // could be made to lead anywhere later: refuse it. A missing name: look
    // at the folder above.
    const std::error_code error = resolved.error().os_error();
    struct stat entry;
    const bool exists = ::lstat(prefix.c_str(), &entry) == 0;
    if (exists || (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)) {
      return fail(resolved.error());
    }
    if (!prefix.has_relative_path()) return fail(escapes(candidate));
  }
}

}  // namespace

Result<stdfs::path> real_path(const stdfs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(VostrelError::fs_errno(path, errno));
  return stdfs::path(resolved.get());
}

bool is_within(const stdfs::path& path, const stdfs::path& base) {
  auto p = path.begin();
  for (const auto& part : base) {
    if (part.empty()) continue;
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

bool resolves_within(const stdfs::path& path, const stdfs::path& canonical_base) {
  auto resolved = real_path(path);
  return resolved && is_within(*resolved, canonical_base);
}

bool is_plain_name(std::string_view name) {
  return !name.starts_with('.') && name.find("..") == std::string_view::npos &&
         name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

Result<stdfs::path> task_path(const stdfs::path& root, const parser::id::EntityId& id) {
  return entity_path(root, "tasks", id);
}

Result<stdfs::path> epic_path(const stdfs::path& root, const parser::id::EntityId& id) {
  return entity_path(root, "epics", id);
}

Result<stdfs::path> sprint_path(const stdfs::path& root, const parser::id::EntityId& id) {
  return entity_path(root, "sprints", id);
}

Result<stdfs::path> milestone_path(const stdfs::path& root, const parser::id::EntityId& id) {
  return entity_path(root, "milestones", id);
}

Result<stdfs::path> doc_path(const stdfs::path& root, const stdfs::path& rel) {
  return within_folder(root, "docs", root / "docs" / rel);
}

Result<stdfs::path> doc_file_path(const stdfs::path& root, std::string_view rel) {
  auto path = doc_path(root, stdfs::path(std::string(rel)));
  if (!path) return path;
  // The guard reads "a/" and "a/." as "a"; as a document they name nothing.
  if (rel.ends_with('/') || rel.ends_with("/.")) {
    return fail(VostrelError::internal(
        fmt::format("path has no file name: {}", unicode::lossy_utf8((root / "docs" / rel).native()))));
  }
  return path;
}

Result<stdfs::path> within_folder(const stdfs::path& root, std::string_view folder,
                                  const stdfs::path& candidate) {
  if (holds_nul(candidate)) return fail(escapes(candidate));
  auto canonical_root = real_path(root);
  if (!canonical_root) return canonical_root;
  const stdfs::path base = root / folder;
  struct stat entry;
  const bool looked = ::lstat(base.c_str(), &entry) == 0;
  const int look_error = errno;
  // A folder that is one plain name and no link resolves to that name inside
  // the canonical root; anything else is resolved in full.
  const stdfs::path name(folder);
  const bool plain =
      looked && S_ISDIR(entry.st_mode) && !name.has_parent_path() && name != "." && name != "..";
  // Reads of many entity files come through here one by one: a candidate
  // lexically inside such a folder with no link below it needs no more
  // looks. Anything else takes the full checks, which also word the refusal.
  if (plain) {
    const stdfs::path canonical_folder = *canonical_root / name;
    stdfs::path normalised = normalise(candidate.is_absolute() ? candidate : *canonical_root / candidate);
    if (is_within(normalised, canonical_folder) && no_link_below(normalised, canonical_folder)) {
      return normalised;
    }
  }
  auto inside_root = within_canonical(*canonical_root, candidate);
  if (!inside_root) return inside_root;
  if (!looked && look_error == ENOENT) {
    // A folder not there yet holds nothing to resolve, but the path must
    // still lie inside it, not in another folder of the project.
    if (!is_within(*inside_root, normalise(*canonical_root / name))) {
      return fail(escapes(candidate.is_absolute() ? candidate : *inside_root));
    }
    return inside_root;
  }
  auto canonical_folder = plain ? Result<stdfs::path>(*canonical_root / name) : real_path(base);
  if (!canonical_folder) return canonical_folder;
  // An absolute candidate is checked as passed, so a refusal names it; a
  // relative one is relative to the root, not to the folder.
  auto inside_folder =
      within_canonical(*canonical_folder, candidate.is_absolute() ? candidate : *inside_root);
  if (!inside_folder) return inside_folder;
  // A link that stays inside the folder still gives the path a second name,
  // one a walk of the folder (which follows no link) never lists: anything
  // keyed by it would disagree with a rebuild of the index.
  if (link_before_last_name(*inside_root, *canonical_folder)) {
    return fail(
        VostrelError::fs_custom(candidate, std::errc::invalid_argument, "path goes through a symbolic link"));
  }
  return inside_root;
}

Result<stdfs::path> project_folder(const stdfs::path& root, std::string_view folder) {
  return validate_within_root(root, root / folder);
}

Result<stdfs::path> validate_within_root(const stdfs::path& base, const stdfs::path& candidate) {
  if (holds_nul(candidate)) return fail(escapes(candidate));
  auto canonical_base = real_path(base);
  if (!canonical_base) return canonical_base;
  return within_canonical(*canonical_base, candidate);
}

Result<stdfs::path> place_within_root(const stdfs::path& base, const stdfs::path& candidate) {
  auto guarded = validate_within_root(base, candidate);
  if (guarded) return guarded;
  auto parent = validate_within_root(base, candidate.parent_path());
  if (!parent) return guarded;
  return *parent / candidate.filename();
}

}  // namespace vostrel::fs::paths
