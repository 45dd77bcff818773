// The failure of finding an entity at a file that holds another entity's id
// (a hand edit of its front matter, or a link to another entity's file).
#pragma once

#include <filesystem>
#include <string_view>

#include "error/error.h"

namespace vostrel::fs {

// The error of looking up entity `wanted` at `path` whose front matter holds
// `held` instead: that file is not `wanted`'s, so the lookup fails as for a
// missing file (FS, errc no_such_file_or_directory, so every caller that
// tells "not found" apart does so here too), naming the file and the id it
// holds: "holds id {held}, not {wanted}".
VostrelError another_ids_file(const std::filesystem::path& path, std::string_view wanted,
                              std::string_view held);

// Whether `error` is one that another_ids_file made, for a front end that
// says "not found" in its own words and must still name that file.
bool is_another_ids_file(const VostrelError& error);

}  // namespace vostrel::fs
