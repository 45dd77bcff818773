// Finding the project root: --project must itself qualify; the walk up
// examines the current folder and at most 31 ancestors.
#include "workspace/root.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/in_folder.h"
#include "support/temp_dir.h"

namespace vostrel::workspace {
namespace {

namespace fs = std::filesystem;
using test::InFolder;

// Builds a qualifying root: a .vostrel folder with project.json placed beside it in the root.
void make_project(const fs::path& root) {
  fs::create_directories(root / ".vostrel");
  std::ofstream(root / "project.json") << "{}";
}

// A root qualifies only with both parts present. A .vostrel that is a plain file fails, and so
// does a missing path. A .vostrel that is a symlink to a folder counts.
TEST(RootTest, WhatQualifiesAsAProjectRoot) {
  test::TempDir dir;
  fs::path both = dir.path() / "both", no_vostrel = dir.path() / "no-vostrel",
           no_record = dir.path() / "no-record", file_vostrel = dir.path() / "file-vostrel",
           linked = dir.path() / "linked";
  make_project(both);
  fs::create_directories(no_vostrel);
  std::ofstream(no_vostrel / "project.json") << "{}";
  fs::create_directories(no_record / ".vostrel");
  fs::create_directories(file_vostrel);
  std::ofstream(file_vostrel / "project.json") << "{}";
  std::ofstream(file_vostrel / ".vostrel") << "";
  fs::create_directories(linked);
  std::ofstream(linked / "project.json") << "{}";
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", linked / ".vostrel");

  EXPECT_TRUE(is_project_root(both));
  EXPECT_FALSE(is_project_root(no_vostrel));
  EXPECT_FALSE(is_project_root(no_record));
  EXPECT_FALSE(is_project_root(file_vostrel));
  EXPECT_TRUE(is_project_root(linked));
  EXPECT_FALSE(is_project_root(dir.path() / "missing"));
}

// An explicit path is checked alone, with no walk up: p/docs fails even though its parent
// qualifies. The error names the path as given. A relative path comes back unchanged, not made
// absolute.
TEST(RootTest, ProjectOptionMustItselfQualify) {
  test::TempDir dir;
  make_project(dir.path() / "p");
  fs::create_directories(dir.path() / "p" / "docs");
  auto found = find_project_root(dir.path() / "p");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, dir.path() / "p");

  auto sub = find_project_root(dir.path() / "p" / "docs");
  ASSERT_FALSE(sub.has_value());
  EXPECT_EQ(sub.error().kind(), OpenError::Kind::NoProject);
  EXPECT_EQ(sub.error().message(), "no project found at " + (dir.path() / "p" / "docs").string() +
                                       " (and no `.vostrel/project.json` in any parent)");

  InFolder in(dir.path());
  auto relative = find_project_root(fs::path("p"));
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(*relative, fs::path("p"));  // returned as typed
}

// Passing nullopt starts the walk at the current folder. The nearest qualifying folder wins, so
// inner/tasks finds inner rather than the outer root.
TEST(RootTest, WalkingUpFindsTheNearestProject) {
  test::TempDir dir;
  make_project(dir.path());
  make_project(dir.path() / "inner");
  fs::create_directories(dir.path() / "docs" / "guides");
  fs::create_directories(dir.path() / "inner" / "tasks");
  {
    InFolder in(dir.path() / "docs" / "guides");
    EXPECT_EQ(find_project_root(std::nullopt).value(), dir.path());
  }
  {
    InFolder in(dir.path() / "inner" / "tasks");
    EXPECT_EQ(find_project_root(std::nullopt).value(), dir.path() / "inner");
  }
}

// The loop nests 32 folders named d. From 31 levels down, the current folder plus 31 ancestors
// reaches the project. From 32 levels down, the project would be the 33rd folder examined, so the
// walk gives up. The message then names the starting folder.
TEST(RootTest, WalkingUpStopsAfterThirtyOneAncestors) {
  test::TempDir dir;
  make_project(dir.path());
  fs::path deep = dir.path();
  for (int level = 1; level <= 32; ++level) deep /= "d";
  fs::create_directories(deep);
  {
    InFolder in(deep.parent_path());  // 31 levels below the project
    EXPECT_EQ(find_project_root(std::nullopt).value(), dir.path());
  }
  {
    InFolder in(deep);  // 32 levels below: the project is the 33rd folder
    auto missing = find_project_root(std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), OpenError::Kind::NoProject);
    EXPECT_EQ(missing.error().message(),
              "no project found at " + deep.string() + " (and no `.vostrel/project.json` in any parent)");
  }
}

// Once the current folder is removed, the walk cannot start. The result is an Io error, and only
// the message prefix is checked because the system's text varies.
TEST(RootTest, ARemovedCurrentFolderIsAnIoError) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "gone");
  InFolder in(dir.path() / "gone");
  fs::remove(dir.path() / "gone");
  auto result = find_project_root(std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), OpenError::Kind::Io);
  EXPECT_TRUE(result.error().message().starts_with("io error: ")) << result.error().message();
}

}  // namespace
}  // namespace vostrel::workspace
