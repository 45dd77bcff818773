#include "index/walk.h"

#include <algorithm>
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

void walk_folder(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& path = it->path();
    const std::string name = path.filename().native();
    // Links are followed nowhere. The entry's type comes from the directory
    // listing itself where the file system gives it, saving a stat per file.
    std::error_code type_ec;
    if (it->is_symlink(type_ec) || type_ec) continue;
    if (it->is_directory(type_ec)) {
      if (!hidden(name)) walk_folder(path, out);
    } else if (!type_ec && it->is_regular_file(type_ec) && markdown_name(name)) {
      out.push_back(path);
    }
  }
}

}  // namespace

std::vector<fs::path> list_md_files(const fs::path& root, std::string_view folder_name) {
  std::vector<fs::path> out;
  auto folder = vostrel::fs::paths::project_folder(root, folder_name);
  if (!folder) return out;
  std::error_code ec;
  if (!fs::exists(fs::status(*folder, ec)) || ec) return out;
  walk_folder(*folder, out);
  // path::compare goes component by component, each compared as bytes.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return out;
}

}  // namespace vostrel::index::walk
