// The documents folder both tree tests walk: nested folders, names beyond
// ASCII, hidden entries, files that are not Markdown, an upper-case ".MD",
// an empty folder, a link back to an ancestor and links leading out.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops::explorer::testing {

// 2024-06-10T12:00:00Z, given to every file so modification times are known.
inline constexpr std::int64_t kFixedMtime = 1718020800;

inline void set_mtime(const std::filesystem::path& path) {
  const struct timespec times[2] = {{kFixedMtime, 0}, {kFixedMtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Fills `docs`; `outside` is a folder outside the project.
inline void write_tree_fixture(const std::filesystem::path& docs, const std::filesystem::path& outside) {
  namespace fsys = std::filesystem;
  const std::pair<const char*, const char*> files[] = {
      {"a/notes.md", "# Notes\n"},
      {"a/deep/x.md", ""},
      {"a/deep/\xC3\x9Cnder.md", "# \xC3\x9C\n"},
      {"B/Beta.md", "# Beta\n"},
      {".git/HEAD.md", "# Hidden\n"},
      {".DS_Store", "x"},
      {"Zeta.md", "## sub\n#tight\n"},
      {"alpha.md", "---\n# agenda\n---\n# Alpha\n"},
      {"Alpha.md", "# First\n"},
      {"b.md", "  #   Bee  \r\n"},
      {"\xC3\x89mile.md", "# \xC3\x89t\xC3\xA9\n"},
      {"README.MD", "# Read\n"},
      {"a.txt", "text"},
  };
  for (const auto& [rel, text] : files) {
    test::write_file(docs / rel, text);
    set_mtime(docs / rel);
  }
  fsys::create_directories(docs / "empty");
  fsys::create_symlink("..", docs / "a" / "loop");
  test::write_file(outside / "secret.md", "# Secret\n");
  fsys::create_directory_symlink(outside, docs / "out");
  fsys::create_symlink(outside / "secret.md", docs / "leak.md");
}

}  // namespace vostrel::ops::explorer::testing
