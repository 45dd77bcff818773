// The starter bundle: the read-only tree of initial templates and starter
// projects compiled into the program (the files under data/starter/). Paths
// are relative to the bundle root with "/" separators; folders exist only
// through the files below them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::templates::bundle {

// One folder or file of the bundle.
struct Entry {
  std::string path;  // relative to the bundle root; "" for the root
  bool is_folder = false;
  std::string_view bytes;  // files only; lives as long as the program
};

// The entry at `path` ("" is the root), or nothing when the bundle has none.
// Paths are matched byte-exactly: no case folding, no normalisation.
std::optional<Entry> find(std::string_view path);

// The entries directly inside `folder`, folders and files mixed, in byte
// order of their names.
std::vector<Entry> list(const Entry& folder);

}  // namespace vostrel::templates::bundle
