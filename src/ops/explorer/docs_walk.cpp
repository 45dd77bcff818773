/*
 * Builds a sorted tree of the entries below a documents folder, plus the helpers that order
 * siblings and pull a Markdown title. walk_docs works out the relative prefix, puts the start
 * folder's device and inode on a stack, and hands off to walk. walk recurses into each folder,
 * pushing that folder's id before entering and popping it after, so the stack always holds the
 * current chain of folders. That stack is what cuts link cycles and caps the depth. Any listing or
 * depth error ends the whole walk. extract_title reads a file independently of the walk.
 */
#include "ops/explorer/docs_walk.h"

#include <sys/stat.h>

#include <chrono>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "fs/env.h"
#include "fs/listed_names.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "unicode/unicode.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// Adds the whole seconds and the nanoseconds of st_mtim, so tv_sec 10 and tv_nsec 500 give 10 s +
// 500 ns. Sub-second precision survives.
timestamp::Timestamp modification_time(const struct stat& info) {
  return timestamp::Timestamp(std::chrono::seconds(info.st_mtim.tv_sec) +
                              std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// The names in `folder`, sorted by their bytes so the listing never depends
// on the order the file system keeps.
Result<std::vector<std::string>> list_names(const stdfs::path& folder) {
  auto entries = fs::env::current().list_folder(folder);
  // A folder that cannot be listed fails here, and walk passes that error straight up.
  if (!entries) return fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  // Only the names are kept; the listing's other fields are dropped once moved from.
  for (auto& entry : *entries) names.push_back(std::move(entry.name));
  std::sort(names.begin(), names.end());
  return names;
}

// At the top level the prefix is empty, so "a.md" stays "a.md"; under "guides" it becomes
// "guides/a.md".
std::string join_rel(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// `on_path` holds the folders from the walk's start down to `folder`, whose
// entries are thus on level on_path.size().
Result<std::vector<DocsEntry>> walk(const WalkBounds& bounds, const stdfs::path& folder,
                                    const std::string& rel_prefix, std::vector<FileId>& on_path) {
  auto names = list_names(folder);
  if (!names) return fail(names.error());
  std::vector<DocsEntry> folders;
  std::vector<DocsEntry> files;
  for (const std::string& name : *names) {
    // The name is tested before any stat, so a hidden or non-UTF-8 folder is never entered at all.
    if (!unicode::is_valid_utf8(name) || fs::is_hidden_name(name)) continue;
    DocsEntry entry;
    entry.name = name;
    entry.rel_path = join_rel(rel_prefix, name);
    entry.path = folder / name;

    struct stat own {};
    struct stat info {};
    // lstat tells whether the name itself is a link, while stat follows it. A broken link leaves
    // has_info false and falls through to be listed as a file with no size or time.
    const bool is_link = ::lstat(entry.path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    const bool has_info = ::stat(entry.path.c_str(), &info) == 0;
    if (has_info && S_ISDIR(info.st_mode)) {
      // Entries are reached through the folder as the caller named it, so a
      // link's real path is what must stay inside, not its name.
      if (is_link && !fs::paths::resolves_within(entry.path, bounds.docs)) continue;
      const FileId id{info.st_dev, info.st_ino};
      // Matches on device and inode, so any folder already on the chain is skipped wherever the
      // link points. This includes the start folder.
      if (std::find(on_path.begin(), on_path.end(), id) != on_path.end()) continue;
      // The check reads the size before the push. With the start seeded, a folder seen when
      // on_path already holds 257 ids fails the whole walk.
      if (on_path.size() > kMaxFolderDepth) {
        return fail(
            VostrelError::fs_custom(entry.path, std::errc::filename_too_long,
                                    fmt::format("folders nested deeper than {} levels", kMaxFolderDepth)));
      }
      on_path.push_back(id);
      auto children = walk(bounds, entry.path, entry.rel_path, on_path);
      // The pop comes before the error check, so the stack is balanced on both outcomes.
      on_path.pop_back();
      if (!children) return fail(children.error());
      entry.folder = true;
      entry.children = std::move(*children);
      folders.push_back(std::move(entry));
      continue;
    }
    // File links are held to the project, a wider bound than the docs bound used for folders.
    if (is_link && has_info && !fs::paths::resolves_within(entry.path, bounds.project)) continue;
    if (has_info) {
      entry.size_bytes = static_cast<std::uint64_t>(info.st_size);
      entry.modified = modification_time(info);
    }
    files.push_back(std::move(entry));
  }
  // Each group is stable-sorted by lower-cased key. Names whose keys tie keep the byte order that
  // list_names gave them.
  sort_by_name(folders);
  sort_by_name(files);
  for (auto& file : files) folders.push_back(std::move(file));
  return folders;
}

}  // namespace

// project_folder rejects a docs folder that leads out of the project. real_path then makes docs
// canonical for the prefix checks in walk, while project is kept as given.
std::optional<WalkBounds> docs_walk_bounds(const stdfs::path& root) {
  auto folder = fs::paths::project_folder(root, "docs");
  if (!folder) return std::nullopt;
  auto docs = fs::paths::real_path(*folder);
  if (!docs) return std::nullopt;
  return WalkBounds{std::move(*docs), root};
}

Result<std::vector<DocsEntry>> walk_docs(const WalkBounds& bounds, const stdfs::path& base,
                                         const stdfs::path& folder) {
  std::string rel_prefix = folder.lexically_relative(base).generic_string();
  // When folder equals base, lexically_relative gives "."; clearing it keeps top-level rel_paths
  // free of a "./" prefix.
  if (rel_prefix == ".") rel_prefix.clear();
  std::vector<FileId> on_path;
  struct stat info {};
  // Seeding the start means a link back to it is skipped. If stat fails, the stack starts empty
  // and every level count is one lower.
  if (::stat(folder.c_str(), &info) == 0) on_path.emplace_back(info.st_dev, info.st_ino);
  return walk(bounds, folder, rel_prefix, on_path);
}

std::string sort_key(const std::string& name) { return unicode::to_lower(name); }

std::optional<std::string> extract_title(const stdfs::path& path) {
  // fs::read opens without blocking and reads only a regular file, so a pipe
  // named like a document cannot hang the walk.
  auto text = fs::read::read_text_file(path, fs::read::kMarkdownLimit);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line with no line feed empties rest, which ends the loop after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = unicode::trim(line);
    // Trimming first lets "  #  Title " give "Title", while "## Title" fails because its third
    // character is '#', not a space.
    if (line.starts_with("# ")) return std::string(unicode::trim(line.substr(2)));
  }
  return std::nullopt;
}

}  // namespace vostrel::ops::explorer
