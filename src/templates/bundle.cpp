/*
 * Maps bundle paths onto embedded file paths under "starter" and derives folders from the embedded
 * files below them.
 */
#include "templates/bundle.h"

#include <map>

#include "embedded/embedded.h"

namespace vostrel::templates::bundle {
namespace {

// Where the bundle lives among the embedded data files.
constexpr std::string_view kRoot = "starter";

// "" gives "starter"; "a/b" gives "starter/a/b".
std::string embedded_path(std::string_view path) {
  std::string out(kRoot);
  if (!path.empty()) {
    out += '/';
    out += path;
  }
  return out;
}

}  // namespace

std::optional<Entry> find(std::string_view path) {
  std::string full = embedded_path(path);
  // The root is never a file; for any other path, a file wins over a folder of the same name.
  if (!path.empty()) {
    if (auto bytes = embedded::find_file(full)) return Entry{std::string(path), false, *bytes};
  }
  if (embedded::files_under(full).empty()) return std::nullopt;
  return Entry{std::string(path), true, {}};
}

std::vector<Entry> list(const Entry& folder) {
  std::string full = embedded_path(folder.path);
  std::string lead = folder.path.empty() ? std::string() : folder.path + "/";
  // std::map orders std::string keys by unsigned bytes, which is the order we need.
  std::map<std::string, Entry> children;
  // Each file path starts with full plus '/'. For folder "x", "starter/x/sub/b.md" gives rest
  // "sub/b.md" and the folder "x/sub".
  for (const auto& file : embedded::files_under(full)) {
    std::string_view rest = file.path.substr(full.size() + 1);
    auto slash = rest.find('/');
    std::string name(rest.substr(0, slash));
    if (slash == std::string_view::npos) {
      children[name] = Entry{lead + name, false, file.bytes};
    } else {
      // try_emplace keeps a file already recorded under this name, while the assignment above
      // replaces a folder, so a file wins.
      children.try_emplace(name, Entry{lead + name, true, {}});
    }
  }
  std::vector<Entry> out;
  out.reserve(children.size());
  for (auto& [name, entry] : children) out.push_back(std::move(entry));
  return out;
}

}  // namespace vostrel::templates::bundle
