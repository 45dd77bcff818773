/*
 * Checks guard_undo_path, which turns the path held in an undo record into a path under the
 * project root. Unless the folder is None, the path must also lie inside the named kind's folder.
 * A relative path resolves against the root. Every refusal carries the code FS and the text "path
 * escapes project root".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ops/undo_guard.h"
#include "support/temp_dir.h"

namespace vostrel::ops {
namespace {

TEST(UndoGuard, KeepsRecordPathsInsideTheRootAndTheKindsFolder) {
  test::TempDir dir;
  const auto& root = dir.path();
  std::filesystem::create_directories(root / "tasks");
  std::filesystem::create_directories(root / "docs");
  const std::string task = (root / "tasks" / "T-1.md").string();

  auto ok = guard_undo_path(root, UndoFolder::Tasks, task);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(*ok, root / "tasks" / "T-1.md");
  auto any = guard_undo_path(root, UndoFolder::None, (root / "project.json").string());
  ASSERT_TRUE(any);

  // A sibling kind's folder is refused. So is a ".." that steps back out of tasks, and any path
  // outside the project.
  for (const std::string& escaping : {
           (root / "docs" / "a.md").string(),                  // other kind's folder
           (root / "tasks" / ".." / "project.json").string(),  // steps back out
           (root.parent_path() / "elsewhere.md").string(),     // outside the project
           std::string("/etc/passwd"),
       }) {
    auto refused = guard_undo_path(root, UndoFolder::Tasks, escaping);
    ASSERT_FALSE(refused) << escaping;
    EXPECT_EQ(refused.error().code(), "FS");
    EXPECT_EQ(refused.error().text(), "path escapes project root") << escaping;
  }
  // Even with None, the root still bounds the path.
  auto outside_root = guard_undo_path(root, UndoFolder::None, "../x.md");
  ASSERT_FALSE(outside_root);
  EXPECT_EQ(outside_root.error().text(), "path escapes project root");
  // The relative path is joined onto the root.
  auto relative = guard_undo_path(root, UndoFolder::Tasks, "tasks/T-2.md");
  ASSERT_TRUE(relative) << relative.error().message();
  EXPECT_EQ(*relative, root / "tasks" / "T-2.md");
}

}  // namespace
}  // namespace vostrel::ops
