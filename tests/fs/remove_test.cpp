/*
 * Checks remove_if_present, which deletes the entry at a path without following links and counts
 * an absent entry as success. A directory is refused with is_a_directory. The error names the
 * recorded form passed as the second argument, not the real path.
 */
#include "fs/remove.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(RemoveIfPresent, RemovesAFileOrALinkAndAcceptsNothingThere) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "target.md", "kept\n");
  test::write_file(tmp.path() / "file.md", "gone\n");
  stdfs::create_symlink(tmp.path() / "target.md", tmp.path() / "link.md");
  stdfs::create_directory_symlink(tmp.path(), tmp.path() / "folder-link");

  // missing.md never exists, so succeeding there shows that absence is not an error.
  for (const char* name : {"file.md", "link.md", "folder-link", "missing.md"}) {
    SCOPED_TRACE(name);
    const stdfs::path path = tmp.path() / name;
    auto removed = remove_if_present(path, "recorded.md");
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    // symlink_status looks at the entry itself, so a link left behind would count as present even
    // if its target were gone.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path)));
  }
  // A link goes, never what it leads to.
  EXPECT_EQ(test::read_file(tmp.path() / "target.md"), "kept\n");
}

TEST(RemoveIfPresent, LeavesAFolderAndNamesThePathAsRecorded) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "folder" / "inside.md", "kept\n");
  // The recorded form need not match the real path; it is only what the error reports.
  auto removed = remove_if_present(tmp.path() / "folder", "tasks/../folder");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().path(), "tasks/../folder");
  EXPECT_EQ(removed.error().os_error(), std::errc::is_a_directory);
  EXPECT_EQ(test::read_file(tmp.path() / "folder" / "inside.md"), "kept\n");
}

}  // namespace
}  // namespace vostrel::fs
