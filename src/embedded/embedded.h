// Files compiled into the program from the repository's data/ folder:
// built-in themes, initial templates and starter projects.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vostrel::embedded {

struct EmbeddedFile {
  std::string_view path;  // relative to data/, '/'-separated
  std::string_view bytes;
};

// Every embedded file, sorted by path bytes.
std::span<const EmbeddedFile> all_files();

// The bytes of the file at `path` (relative to data/), or nothing.
std::optional<std::string_view> find_file(std::string_view path);

// The files whose path starts with `prefix` + '/', in path order.
std::span<const EmbeddedFile> files_under(std::string_view prefix);

}  // namespace vostrel::embedded
