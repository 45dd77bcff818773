// The real file system's folder listing: every name but "." and "..", and
// the operating-system error of a folder that cannot be listed.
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

TEST(ListFolder, GivesEveryNameHiddenAndLinksIncluded) {
  test::TempDir dir;
  test::write_file(dir.path() / "a.md", "");
  test::write_file(dir.path() / ".hidden", "");
  stdfs::create_directory(dir.path() / "sub");
  stdfs::create_symlink("missing", dir.path() / "dangling");
  auto names = posix().list_folder(dir.path());
  ASSERT_TRUE(names) << names.error().message();
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.md", "dangling", "sub"}));
  EXPECT_EQ(posix().list_folder(dir.path() / "sub"), std::vector<std::string>{});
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
