// The real file system's folder listing: every name but "." and "..", each
// with its own kind, and the operating-system error of a folder that cannot
// be listed.
#include "fs/env.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::fs::env {
namespace {

namespace stdfs = std::filesystem;

// Each entry's own kind comes with it (a link as a link, whatever it leads
// to), as the file systems the tests run on tell it in the listing.
TEST(ListFolder, GivesEveryNameHiddenAndLinksIncludedWithItsOwnKind) {
  using Type = FolderEntry::Type;
  test::TempDir dir;
  test::write_file(dir.path() / "a.md", "");
  test::write_file(dir.path() / ".hidden", "");
  stdfs::create_directory(dir.path() / "sub");
  stdfs::create_symlink("missing", dir.path() / "dangling");
  stdfs::create_directory_symlink(dir.path() / "sub", dir.path() / "to-sub");
  auto entries = posix().list_folder(dir.path());
  ASSERT_TRUE(entries) << entries.error().message();
  std::sort(entries->begin(), entries->end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  EXPECT_EQ(*entries, (std::vector<FolderEntry>{{".hidden", Type::File},
                                                {"a.md", Type::File},
                                                {"dangling", Type::Link},
                                                {"sub", Type::Folder},
                                                {"to-sub", Type::Link}}));
  EXPECT_EQ(posix().list_folder(dir.path() / "sub"), std::vector<FolderEntry>{});
}

TEST(ListFolder, AFolderThatCannotBeListedIsAnErrorNamingIt) {
  test::TempDir dir;
  test::write_file(dir.path() / "file", "");
  for (const auto& [name, text] : {std::pair{"missing", "No such file or directory (os error 2)"},
                                   std::pair{"file", "Not a directory (os error 20)"}}) {
    auto listed = posix().list_folder(dir.path() / name);
    ASSERT_FALSE(listed) << name;
    EXPECT_EQ(listed.error().message(), "filesystem error at " + (dir.path() / name).string() + ": " + text);
  }
}

}  // namespace
}  // namespace vostrel::fs::env
