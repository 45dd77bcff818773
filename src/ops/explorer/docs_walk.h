// The walk of the documents folder that both explorer trees are built from,
// the sibling order they share, and the first-heading title of a document.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::explorer {

// One listed entry of the documents folder.
struct DocsEntry {
  std::string name;      // file or folder name, valid UTF-8, not dot-named
  std::string rel_path;  // relative to the walk's base, "/" between names
  std::filesystem::path path;
  bool folder = false;  // links followed
  // Files only, links followed; absent when the metadata cannot be read.
  std::optional<std::uint64_t> size_bytes;
  std::optional<timestamp::Timestamp> modified;
  std::vector<DocsEntry> children;  // a folder's contents, sorted
};

// Where a walk may go: folders (links followed) only inside `docs` and files
// reached through a link only inside `project`, both canonical.
struct WalkBounds {
  std::filesystem::path docs;
  std::filesystem::path project;
};

// How deep a walk goes below its start. The walk and every tree built from
// it (nodes, JSON values, printed text) take one call per level, so the
// nesting of folders must not set how much stack they use.
inline constexpr std::size_t kMaxFolderDepth = 256;

// The bounds for walking the documents folder of the project at `root`
// (canonical): nothing when `<root>/docs` cannot be resolved or leads out of
// the project (fs::paths::project_folder), which callers treat as a missing
// folder.
std::optional<WalkBounds> docs_walk_bounds(const std::filesystem::path& root);

// The entries of `folder` and, recursively, of the folders below it, with
// `rel_path` relative to `base`. Names that are not UTF-8 or begin with "."
// are left out (a folder so left out is not entered). A folder reached
// through a link that leads outside `bounds.docs`, or that is already on the
// current path (device and inode, `folder` included), is left out, so a link
// to an ancestor never loops; so is a link to a file outside
// `bounds.project`. Siblings: folders first, then files, each sorted by
// sort_by_name. Errors: FS naming the folder that cannot be listed, or whose
// entries cannot be read; a folder more than kMaxFolderDepth levels below
// `folder`: FS naming it, kind std::errc::filename_too_long, text "folders
// nested deeper than {kMaxFolderDepth} levels"; nothing partial is returned.
Result<std::vector<DocsEntry>> walk_docs(const WalkBounds& bounds, const std::filesystem::path& base,
                                         const std::filesystem::path& folder);

// The first heading of a Markdown file: the rest, trimmed, of the first line
// that, trimmed of Unicode white space, begins with "# " (the whole file is
// searched, front matter included; a carriage return before a line feed is
// dropped). Nothing when there is no such line or the file is not a regular
// file readable as UTF-8 text. Never fails.
std::optional<std::string> extract_title(const std::filesystem::path& path);

// The lower-cased sort key of a name (full Unicode lower-casing).
std::string sort_key(const std::string& name);

// Sorts stably by the names' sort keys, compared as bytes (a prefix first).
template <class Node>
void sort_by_name(std::vector<Node>& nodes) {
  std::vector<std::pair<std::string, Node>> keyed;
  keyed.reserve(nodes.size());
  for (auto& node : nodes) keyed.emplace_back(sort_key(node.name), std::move(node));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  nodes.clear();
  for (auto& [key, node] : keyed) nodes.push_back(std::move(node));
}

}  // namespace vostrel::ops::explorer
