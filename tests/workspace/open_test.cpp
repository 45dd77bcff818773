// Opening a project: one folder reached by several paths is one project,
// whose index is never rebuilt for being opened by another of them.
#include "workspace/open.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "index/idempotency.h"
#include "index/schema.h"
#include "project/project.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::workspace {
namespace {

namespace fs = std::filesystem;

// The keys of the index's file rows and its idempotency keys, as the
// opened project's handle reads them.
std::string rows_and_keys(OpenedProject& opened) {
  auto conn = opened.indexer.lock();
  EXPECT_TRUE(conn.has_value());
  std::string text;
  for (const char* sql : {"SELECT path FROM files_meta ORDER BY path", "SELECT key FROM idempotency_keys"}) {
    auto rows = conn->db().prepare(sql);
    EXPECT_TRUE(rows.has_value());
    while (rows && rows->step().value_or(false)) text += rows->column_text(0) + "\n";
  }
  return text;
}

// Through a link to it, through a path that walks out of it and back, or
// with a trailing "." part: the canonical folder is the one the index was
// built for, so nothing is rebuilt (a file added by hand stays unlisted)
// and the key stays. The project that holds no file at all tells the same.
TEST(OpenProject, OneFolderOpenedByAnotherPathIsNeverRebuilt) {
  for (const bool with_a_task : {true, false}) {
    SCOPED_TRACE(with_a_task ? "with a task" : "without any file");
    test::TempDir dir;
    const fs::path root = dir.path() / "proj";
    ASSERT_TRUE(project::Project::init(root, "Demo").has_value());
    if (with_a_task) test::write_file(root / "tasks" / "T-001.md", "---\nid: T-001\ntitle: One\n---\n");
    std::string before;
    {
      auto opened = open_project(root, index::schema::kOneShotCacheKib, {});
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      auto conn = opened->indexer.lock();
      ASSERT_TRUE(index::idempotency::store(conn->db(), "k1", "task.create", "{}", "h", "t").has_value());
    }
    {
      auto opened = open_project(root, index::schema::kOneShotCacheKib, {});
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      before = rows_and_keys(*opened);
    }
    EXPECT_EQ(before, std::string(with_a_task ? (root / "tasks" / "T-001.md").string() + "\n" : "") + "k1\n");
    test::write_file(root / "tasks" / "T-002.md", "---\nid: T-002\ntitle: By hand\n---\n");
    fs::create_directory_symlink(root, dir.path() / "alias");
    for (const fs::path& spelling : {dir.path() / "alias", root / "tasks" / "..", root / "."}) {
      SCOPED_TRACE(spelling.string());
      auto opened = open_project(spelling, index::schema::kOneShotCacheKib, {});
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      EXPECT_EQ(opened->project.root, root);
      EXPECT_EQ(rows_and_keys(*opened), before);
    }
  }
}

}  // namespace
}  // namespace vostrel::workspace
