#include "index/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/small_stack.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(base).string());
  return out;
}

TEST(Walk, ListsMarkdownFilesInPathOrder) {
  TempDir dir;
  const fs::path root = dir.path() / "tasks";
  for (const char* name : {"b.md", "a.md", ".hidden.md", "notes.MD", "x.txt", ".git/y.md", "sub/c.md",
                           "a-b/z.md", "a/z.md", "md", "x.markdown"}) {
    write_file(root / name, "x");
  }
  fs::create_symlink(root / "a.md", root / "link.md");
  fs::create_directory_symlink(root / "sub", root / "linked");
  const auto listed = walk::list_md_files(dir.path(), "tasks");
  EXPECT_EQ(relative(listed, root),
            (std::vector<std::string>{"a/z.md", "a-b/z.md", "a.md", "b.md", "sub/c.md"}));
  EXPECT_EQ(listed.front(), root / "a" / "z.md");
}

TEST(Walk, MissingFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(walk::list_md_files(dir.path(), "nope").empty());
}

TEST(Walk, AKindFolderThatLeadsOutOfTheProjectIsNotWalked) {
  TempDir dir;
  const fs::path project = dir.path() / "project";
  write_file(dir.path() / "outside" / "T-001.md", "x");
  write_file(project / "docs" / "a.md", "x");
  fs::create_directory_symlink(dir.path() / "outside", project / "tasks");
  EXPECT_TRUE(walk::list_md_files(project, "tasks").empty());
  // A link to a folder of the same project is walked.
  fs::create_directory_symlink(project / "docs", project / "notes");
  EXPECT_EQ(walk::list_md_files(project, "notes"), std::vector<fs::path>{project / "notes" / "a.md"});
}

TEST(Walk, TheDeepestChainOfFoldersIsListedWithLittleStack) {
  TempDir dir;
  const fs::path deepest = vostrel::test::make_deep_chain(dir.path() / "docs");
  write_file(deepest / "x.md", "x");
  std::vector<fs::path> listed;
  vostrel::test::run_on_small_stack([&] { listed = walk::list_md_files(dir.path(), "docs"); });
  EXPECT_EQ(listed, std::vector<fs::path>{deepest / "x.md"});
}

}  // namespace
}  // namespace vostrel::index
