// Task files that hold one id: which one the index lists depends on the
// files alone, never on the order they were indexed in, and every other is
// recorded as not indexed, naming the id and the listed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "index/indexer.h"
#include "test_support.h"

namespace vostrel::index {
namespace {

namespace fs = std::filesystem;
using testing::make_project;
using testing::query_rows;
using testing::task_text;
using testing::TempDir;
using testing::write_file;

struct Holders {
  const char* what;
  std::vector<std::string> files;  // in the tasks folder, each holding T-001 (titled by its name)
  std::string listed;
};

// One way the files can come into the index.
struct History {
  const char* what;
  std::function<void(const indexer::Indexer&, const project::Project&, const std::vector<fs::path>&)> index;
};

TEST(TaskHolders, TheListedFileDependsOnTheFilesAloneAndTheOthersAreNamed) {
  const Holders cases[] = {
      {"the file the id names, though listed last", {"A-copy.md", "T-001.md"}, "T-001.md"},
      {"the file the id names, before a copy first in listing order",
       {"T-001.md", "T-001 (conflicted copy).md"},
       "T-001.md"},
      {"else the first in listing order", {"b.md", "a.md", "c.md"}, "a.md"},
      {"listing order goes folder by folder", {"a-b/x.md", "a/y.md"}, "a/y.md"},
      {"a file named by the id in a sub-folder is like any other", {"sub/T-001.md", "c.md"}, "c.md"},
  };
  const auto in_order = [](const indexer::Indexer& index, const project::Project& project,
                           const std::vector<fs::path>& files) {
    for (const fs::path& file : files) ASSERT_TRUE(index.upsert_task_path(project, file).has_value());
  };
  const History histories[] = {
      {"rebuild", [](const indexer::Indexer& index, const project::Project& project,
                     const std::vector<fs::path>&) { ASSERT_TRUE(index.full_reindex(project).has_value()); }},
      {"one at a time", in_order},
      {"one at a time, backwards",
       [&](const indexer::Indexer& index, const project::Project& project,
           const std::vector<fs::path>& files) {
         in_order(index, project, std::vector<fs::path>(files.rbegin(), files.rend()));
       }},
      {"batched, backwards",
       [](const indexer::Indexer& index, const project::Project& project,
          const std::vector<fs::path>& files) {
         std::vector<indexer::KindedPath> listing;
         for (auto it = files.rbegin(); it != files.rend(); ++it) {
           listing.push_back({indexer::FileKind::Task, it->native()});
         }
         ASSERT_TRUE(index.upsert_paths(project, listing).has_value());
       }},
  };
  for (const Holders& c : cases) {
    for (const History& history : histories) {
      SCOPED_TRACE(std::string(c.what) + ", " + history.what);
      TempDir dir;
      const project::Project project = make_project(dir.path(), "Demo");
      auto index = indexer::Indexer::open(dir.path());
      ASSERT_TRUE(index.has_value());
      std::vector<fs::path> files;
      for (const std::string& name : c.files) {
        files.push_back(dir.path() / "tasks" / name);
        write_file(files.back(), task_text("T-001", name));
      }
      history.index(*index, project, files);

      const std::string listed = (dir.path() / "tasks" / c.listed).string();
      std::vector<std::string> others;  // by path text, as the query sorts them
      for (const fs::path& file : files) {
        if (file.string() == listed) continue;
        others.push_back(file.string() + "|0|T-001|task id T-001 is also held by tasks/" + c.listed +
                         ", which is listed");
      }
      std::ranges::sort(others);
      std::string expected;
      for (const std::string& row : others) expected += (expected.empty() ? "" : "\n") + row;
      auto conn = index->lock();
      EXPECT_EQ(query_rows(conn->db(), "SELECT path, title FROM tasks"), listed + "|" + c.listed);
      EXPECT_EQ(query_rows(conn->db(),
                           "SELECT path, parsed_ok, duplicate_id, parse_error FROM files_meta "
                           "WHERE parsed_ok = 0 ORDER BY path"),
                expected);
    }
  }
}

// The listed file's rows removed (its file deleted), the next holder in
// listing order is listed and the last one names it; a call with nothing
// left to list changes nothing.
TEST(TaskHolders, OnceTheListedFileIsRemovedTheNextHolderIsListed) {
  TempDir dir;
  const project::Project project = make_project(dir.path(), "Demo");
  auto index = indexer::Indexer::open(dir.path());
  ASSERT_TRUE(index.has_value());
  std::vector<fs::path> files;
  for (const std::string name : {"a.md", "b.md", "c.md"}) {
    files.push_back(dir.path() / "tasks" / name);
    write_file(files.back(), task_text("T-001", name));
  }
  ASSERT_TRUE(index->full_reindex(project).has_value());
  fs::remove(files[0]);
  ASSERT_TRUE(index->remove_path(files[0]).has_value());

  for (std::uint64_t listed : {1, 0}) {
    auto relisted = index->list_unheld_task_files(project);
    ASSERT_TRUE(relisted.has_value()) << relisted.error().message();
    EXPECT_EQ(*relisted, listed);
    auto conn = index->lock();
    EXPECT_EQ(query_rows(conn->db(), "SELECT path, title FROM tasks"), files[1].string() + "|b.md");
    EXPECT_EQ(
        query_rows(conn->db(), "SELECT path, duplicate_id, parse_error FROM files_meta WHERE parsed_ok = 0"),
        files[2].string() + "|T-001|task id T-001 is also held by tasks/b.md, which is listed");
  }
}

}  // namespace
}  // namespace vostrel::index
