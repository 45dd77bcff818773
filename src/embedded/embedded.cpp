/*
 * Looks up compiled-in files by binary search over all_files(), which relies on its paths being
 * sorted by bytes: find_file needs an exact match, and files_under returns the run of paths that
 * share a folder prefix.
 */
#include "embedded/embedded.h"

#include <algorithm>
#include <string>

namespace vostrel::embedded {

std::optional<std::string_view> find_file(std::string_view path) {
  auto files = all_files();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->bytes;
}

std::span<const EmbeddedFile> files_under(std::string_view prefix) {
  // The added slash keeps "themes" from matching "themes2/x". Every "themes/..." path sorts
  // together, so the run ends at the first path that lacks the prefix.
  std::string lead = std::string(prefix) + "/";
  auto files = all_files();
  auto first = std::lower_bound(files.begin(), files.end(), std::string_view(lead),
                                [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  auto last =
      std::find_if(first, files.end(), [&](const EmbeddedFile& f) { return !f.path.starts_with(lead); });
  return std::span<const EmbeddedFile>(first, last);
}

}  // namespace vostrel::embedded
