#include "index/walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fs/env.h"
#include "fs/listed_names.h"
#include "fs/paths.h"

namespace vostrel::index::walk {

namespace {

namespace fs = std::filesystem;
using vostrel::fs::env::FolderEntry;
using Type = FolderEntry::Type;

// The entry's own kind, as the listing tells it, or where it does not, as
// a look at the entry itself (never following a link) does: most file
// systems tell it, which spares a look per file.
Type own_type(const std::string& prefix, const FolderEntry& entry) {
  if (entry.type != Type::Unknown) return entry.type;
  const std::string path = prefix + entry.name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Type::Other;
  if (S_ISDIR(st.st_mode)) return Type::Folder;
  return S_ISREG(st.st_mode) ? Type::File : Type::Other;
}

// Whether listing a folder failed because no folder is there: it is
// missing, or was removed or replaced since its parent was listed. Such a
// folder holds no file, unlike one that is there but cannot be read.
bool no_folder_there(const VostrelError& error) {
  return error.os_error() == std::errc::no_such_file_or_directory ||
         error.os_error() == std::errc::not_a_directory;
}

// The folders and Markdown files directly in `folder`, sorted by name: the
// folders to walk and the files to list. Errors: those of listing it.
Result<std::vector<FolderEntry>> wanted_entries(const std::string& folder, const std::string& prefix) {
  auto listed = vostrel::fs::env::current().list_folder(folder);
  if (!listed) return fail(listed.error());
  // Kept in place: a folder may hold 100,000 files.
  std::vector<FolderEntry>& entries = *listed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Type type = own_type(prefix, entries[i]);
    const std::string& name = entries[i].name;
    const bool wanted = type == Type::Folder
                            ? !vostrel::fs::is_hidden_name(name)
                            : type == Type::File && vostrel::fs::is_listed_markdown_name(name);
    if (!wanted) continue;
    entries[i].type = type;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return listed;
}

// Paths are kept as plain text while listing: a std::filesystem::path holds
// each of its components as a path of its own, which for a folder of 100,000
// files cost tens of megabytes and most of the listing's time. Each folder's
// names are sorted on their own and walked in that order, which lists the
// paths component by component as bytes without comparing whole paths. The
// folders on the way down are kept on a stack of their own rather than the
// call stack, so that no depth of nesting can exhaust it.
void walk_folder(const std::string& folder, Listing& out) {
  struct Level {
    std::string prefix;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](const std::string& path) {
    std::string prefix = path.ends_with('/') ? path : path + '/';
    auto entries = wanted_entries(path, prefix);
    if (!entries) {
      if (!no_folder_there(entries.error())) out.unlisted.push_back({path, std::move(entries.error())});
      return;
    }
    levels.push_back(Level{std::move(prefix), std::move(*entries), 0});
  };
  enter(folder);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const FolderEntry& entry = level.entries[level.next++];
    if (entry.type == Type::Folder) {
      enter(level.prefix + entry.name);  // `level` may move: not used after this
    } else {
      out.files.push_back(level.prefix + entry.name);
    }
  }
}

}  // namespace

Listing walk_md_texts(const fs::path& root, std::string_view folder_name) {
  Listing out;
  // A kind folder that leads out of the project is not walked.
  auto folder = vostrel::fs::paths::project_folder(root, folder_name);
  if (!folder) return out;
  walk_folder(folder->native(), out);
  return out;
}

Result<std::vector<std::string>> list_md_texts(const fs::path& root, std::string_view folder_name) {
  Listing listing = walk_md_texts(root, folder_name);
  if (!listing.unlisted.empty()) return fail(std::move(listing.unlisted.front().error));
  return std::move(listing.files);
}

Result<std::vector<fs::path>> list_md_files(const fs::path& root, std::string_view folder_name) {
  auto texts = list_md_texts(root, folder_name);
  if (!texts) return fail(texts.error());
  return std::vector<fs::path>(std::make_move_iterator(texts->begin()),
                               std::make_move_iterator(texts->end()));
}

}  // namespace vostrel::index::walk
