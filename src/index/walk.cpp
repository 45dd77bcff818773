#include "index/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "fs/paths.h"
#include "unicode/unicode.h"

namespace vostrel::index::walk {

namespace {

namespace fs = std::filesystem;

bool hidden(std::string_view name) { return unicode::is_valid_utf8(name) && name.starts_with('.'); }

bool markdown_name(std::string_view name) {
  if (!unicode::is_valid_utf8(name) || name.starts_with('.')) return false;
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "md";
}

// The kind of a listed entry as its directory entry gives it, without a stat
// where the file system fills in the type.
enum class Entry { Other, Folder, File };

Entry entry_kind(const std::string& path, unsigned char type) {
  switch (type) {
    case DT_DIR: return Entry::Folder;
    case DT_REG: return Entry::File;
    case DT_UNKNOWN: break;
    default: return Entry::Other;  // links included: they are followed nowhere
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Entry::Other;
  if (S_ISDIR(st.st_mode)) return Entry::Folder;
  return S_ISREG(st.st_mode) ? Entry::File : Entry::Other;
}

// Paths are kept as plain text while listing: a std::filesystem::path holds
// each of its components as a path of its own, which for a folder of 100,000
// files cost tens of megabytes and most of the listing's time.
void walk_folder(const std::string& folder, std::vector<std::string>& out) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = prefix;
    path += name;
    switch (entry_kind(path, entry->d_type)) {
      case Entry::Folder:
        if (!hidden(name)) walk_folder(path, out);
        break;
      case Entry::File:
        if (markdown_name(name)) out.push_back(std::move(path));
        break;
      case Entry::Other: break;
    }
  }
}

// The order of path::compare (component by component, each compared as
// bytes) on texts of normalised paths: a separator sorts before every other
// byte, as the end of a component sorts before any longer component.
bool component_less(std::string_view a, std::string_view b) {
  const auto [at_a, at_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at_a == a.end()) return at_b != b.end();
  if (at_b == b.end()) return false;
  if (*at_a == '/') return true;
  if (*at_b == '/') return false;
  return static_cast<unsigned char>(*at_a) < static_cast<unsigned char>(*at_b);
}

}  // namespace

std::vector<std::string> list_md_texts(const fs::path& root, std::string_view folder_name) {
  std::vector<std::string> out;
  auto folder = vostrel::fs::paths::project_folder(root, folder_name);
  if (!folder) return out;
  std::error_code ec;
  if (!fs::exists(fs::status(*folder, ec)) || ec) return out;
  walk_folder(folder->native(), out);
  std::sort(out.begin(), out.end(), component_less);
  return out;
}

std::vector<fs::path> list_md_files(const fs::path& root, std::string_view folder_name) {
  std::vector<std::string> texts = list_md_texts(root, folder_name);
  return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

}  // namespace vostrel::index::walk
