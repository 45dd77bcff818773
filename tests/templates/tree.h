// Small file helpers for the starter tests: read a file, and list every
// regular file below a folder as root-relative paths with their bytes.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"

namespace vostrel::templates::test {

using vostrel::test::read_file;
using vostrel::test::write_file;

// Relative path ("tasks/T-001.md") -> bytes, for every regular file below `root`.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      out[std::filesystem::relative(entry.path(), root).generic_string()] = read_file(entry.path());
    }
  }
  return out;
}

}  // namespace vostrel::templates::test
