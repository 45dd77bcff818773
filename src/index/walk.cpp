#include "index/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fs/listed_names.h"
#include "fs/paths.h"

namespace vostrel::index::walk {

namespace {

namespace fs = std::filesystem;

// The kind of the entry `name` of the folder whose path ends in `prefix`, as
// its directory entry gives it, without a stat (or even its full path) where
// the file system fills in the type.
enum class Entry { Other, Folder, File };

Entry entry_kind(const std::string& prefix, std::string_view name, unsigned char type) {
  switch (type) {
    case DT_DIR:
      return Entry::Folder;
    case DT_REG:
      return Entry::File;
    case DT_UNKNOWN:
      break;
    default:
      return Entry::Other;  // links included: they are followed nowhere
  }
  const std::string path = prefix + std::string(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Entry::Other;
  if (S_ISDIR(st.st_mode)) return Entry::Folder;
  return S_ISREG(st.st_mode) ? Entry::File : Entry::Other;
}

// The folders and Markdown files directly in `folder`, sorted by name: the
// folders to walk and the files to list.
std::vector<std::pair<std::string, Entry>> wanted_entries(const std::string& folder,
                                                          const std::string& prefix) {
  std::vector<std::pair<std::string, Entry>> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const Entry kind = entry_kind(prefix, name, entry->d_type);
    const bool wanted = kind == Entry::Folder
                            ? !vostrel::fs::is_hidden_name(name)
                            : kind == Entry::File && vostrel::fs::is_listed_markdown_name(name);
    if (wanted) entries.emplace_back(name, kind);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Paths are kept as plain text while listing: a std::filesystem::path holds
// each of its components as a path of its own, which for a folder of 100,000
// files cost tens of megabytes and most of the listing's time. Each folder's
// names are sorted on their own and walked in that order, which lists the
// paths component by component as bytes without comparing whole paths. The
// folders on the way down are kept on a stack of their own rather than the
// call stack, so that no depth of nesting can exhaust it.
void walk_folder(const std::string& folder, std::vector<std::string>& out) {
  struct Level {
    std::string prefix;
    std::vector<std::pair<std::string, Entry>> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](const std::string& path) {
    std::string prefix = path.ends_with('/') ? path : path + '/';
    auto entries = wanted_entries(path, prefix);
    levels.push_back(Level{std::move(prefix), std::move(entries), 0});
  };
  enter(folder);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const auto& [name, kind] = level.entries[level.next++];
    if (kind == Entry::Folder) {
      enter(level.prefix + name);  // `level` may move: not used after this
    } else {
      out.push_back(level.prefix + name);
    }
  }
}

}  // namespace

std::vector<std::string> list_md_texts(const fs::path& root, std::string_view folder_name) {
  std::vector<std::string> out;
  auto folder = vostrel::fs::paths::project_folder(root, folder_name);
  if (!folder) return out;
  std::error_code ec;
  if (!fs::exists(fs::status(*folder, ec)) || ec) return out;
  walk_folder(folder->native(), out);
  return out;
}

std::vector<fs::path> list_md_files(const fs::path& root, std::string_view folder_name) {
  std::vector<std::string> texts = list_md_texts(root, folder_name);
  return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

}  // namespace vostrel::index::walk
