#include "index/walk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fs/env.h"
#include "support/faulty_file_system.h"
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

// The listing of root/`folder`, which must succeed.
std::vector<fs::path> listed(const fs::path& root, const std::string& folder) {
  auto files = walk::list_md_files(root, folder);
  EXPECT_TRUE(files) << files.error().message();
  return files.value_or(std::vector<fs::path>{});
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
  const auto files = listed(dir.path(), "tasks");
  EXPECT_EQ(relative(files, root),
            (std::vector<std::string>{"a/z.md", "a-b/z.md", "a.md", "b.md", "sub/c.md"}));
  EXPECT_EQ(files.front(), root / "a" / "z.md");
}

TEST(Walk, MissingFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(listed(dir.path(), "nope").empty());
}

TEST(Walk, AKindFolderThatLeadsOutOfTheProjectIsNotWalked) {
  TempDir dir;
  const fs::path project = dir.path() / "project";
  write_file(dir.path() / "outside" / "T-001.md", "x");
  write_file(project / "docs" / "a.md", "x");
  fs::create_directory_symlink(dir.path() / "outside", project / "tasks");
  EXPECT_TRUE(listed(project, "tasks").empty());
  // A link to a folder of the same project is walked.
  fs::create_directory_symlink(project / "docs", project / "notes");
  EXPECT_EQ(listed(project, "notes"), std::vector<fs::path>{project / "notes" / "a.md"});
}

TEST(Walk, TheDeepestChainOfFoldersIsListedWithLittleStack) {
  TempDir dir;
  const fs::path deepest = vostrel::test::make_deep_chain(dir.path() / "docs");
  write_file(deepest / "x.md", "x");
  std::vector<fs::path> files;
  vostrel::test::run_on_small_stack([&] { files = listed(dir.path(), "docs"); });
  EXPECT_EQ(files, std::vector<fs::path>{deepest / "x.md"});
}

// A folder that is there but cannot be opened or read to its end is no
// empty one: the listing fails naming it with the operating-system error,
// while the walk that goes on past it lists every other file and tells
// which folder it could not list.
TEST(Walk, AFolderThatCannotBeListedIsNamedNotTakenForAnEmptyOne) {
  TempDir dir;
  for (const char* name : {"tasks/a.md", "tasks/sub/b.md", "tasks/sub/deep/c.md", "tasks/z/d.md"}) {
    write_file(dir.path() / name, "x");
  }
  const struct {
    const char* folder;
    int error;
    std::string text;
    std::vector<std::string> others;  // relative to tasks
  } cases[] = {
      {"tasks", EACCES, "Permission denied (os error 13)", {}},
      {"tasks/sub", EACCES, "Permission denied (os error 13)", {"a.md", "z/d.md"}},
      {"tasks/sub/deep", EIO, "Input/output error (os error 5)", {"a.md", "sub/b.md", "z/d.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir.path() / c.folder;
    const std::string message = "filesystem error at " + folder.string() + ": " + c.text;
    vostrel::test::FaultyFileSystem files;
    files.fail_reads_of(folder, c.error);
    vostrel::fs::env::ScopedFileSystem in_force(files);

    auto failed = walk::list_md_files(dir.path(), "tasks");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), message);
    EXPECT_EQ(failed.error().os_error(), std::error_code(c.error, std::generic_category()));
    auto failed_texts = walk::list_md_texts(dir.path(), "tasks");
    ASSERT_FALSE(failed_texts);
    EXPECT_EQ(failed_texts.error().message(), message);

    const walk::Listing walked = walk::walk_md_texts(dir.path(), "tasks");
    EXPECT_EQ(relative(std::vector<fs::path>(walked.files.begin(), walked.files.end()), dir.path() / "tasks"),
              c.others);
    ASSERT_EQ(walked.unlisted.size(), 1u);
    EXPECT_EQ(walked.unlisted[0].path, folder.native());
    EXPECT_EQ(walked.unlisted[0].error.message(), message);
  }
}

// What is not a folder holds no file: a folder missing, or gone or replaced
// by a file by the time the walk opens it, or a file at the kind folder's
// name, is listed as empty, and the walk goes on.
TEST(Walk, WhatIsNoFolderWhenOpenedHoldsNothing) {
  TempDir dir;
  for (const char* name : {"tasks/a.md", "tasks/sub/b.md", "docs"}) write_file(dir.path() / name, "x");
  EXPECT_TRUE(listed(dir.path(), "docs").empty());
  for (const int error : {ENOENT, ENOTDIR}) {
    SCOPED_TRACE(error);
    vostrel::test::FaultyFileSystem files;
    files.fail_reads_of(dir.path() / "tasks/sub", error);
    files.fail_reads_of(dir.path() / "epics", error);
    vostrel::fs::env::ScopedFileSystem in_force(files);
    EXPECT_EQ(listed(dir.path(), "tasks"), std::vector<fs::path>{dir.path() / "tasks" / "a.md"});
    EXPECT_TRUE(walk::walk_md_texts(dir.path(), "tasks").unlisted.empty());
    EXPECT_TRUE(listed(dir.path(), "epics").empty());
  }
}

}  // namespace
}  // namespace vostrel::index
