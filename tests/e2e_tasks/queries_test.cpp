// `search`, `task list` and `status` agree with the task files.
#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "fs/store.h"
#include "index/indexer.h"
#include "parser/reader.h"
#include "project/project.h"
#include "support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// Collects the ids of hits whose "kind" is "task", so documents and hits without a kind are left
// out. Because a set drops duplicates, comparing these sets cannot catch a task listed twice;
// callers check the hit count separately for that.
std::set<std::string> ids_of(const json& hits) {
  std::set<std::string> ids;
  for (const auto& hit : hits) {
    if (hit.value("kind", "") == "task") ids.insert(hit["id"].get<std::string>());
  }
  return ids;
}

// The expected answers are read straight from the sample starter's task files, so every CLI query
// below is checked against the files rather than against the index.
class SampleQueries : public CliTest {
 protected:
  void SetUp() override {
    init_project({"--starter", "sample"});
    // Reads every entry in tasks/. A file that does not read stops SetUp at the ASSERT, so no test
    // runs against a partial picture.
    for (const auto& entry : fsys::directory_iterator(root() / "tasks")) {
      auto file = vostrel::fs::read_task(entry.path());
      ASSERT_TRUE(file) << file.error().message();
      // std::map::emplace keeps the first file when two files share an id.
      files_.emplace(file->metadata.id.str(), file->metadata);
    }
  }

  // Returns the ids of the files whose metadata passes `keep`. The ids come back as a sorted set,
  // so they compare directly with ids_of.
  template <class Keep>
  std::set<std::string> files_where(Keep keep) const {
    std::set<std::string> ids;
    for (const auto& [id, metadata] : files_) {
      if (keep(metadata)) ids.insert(id);
    }
    return ids;
  }

  std::map<std::string, parser::task::TaskMetadata> files_;
};

TEST_F(SampleQueries, StatusListAndSearchCountEveryTaskFile) {
  json status = cli_json({"status"});
  // The count in `status` must equal the number of files read in SetUp.
  EXPECT_EQ(status["task_count"], files_.size());
  EXPECT_EQ(status["name"], "Demo");
  // The root is compared in canonical form, so `status` must report the resolved path.
  EXPECT_EQ(status["root"], fsys::canonical(root()).string());
  EXPECT_EQ(status["schema_version"], 2);
  std::set<std::string> all = files_where([](const auto&) { return true; });
  EXPECT_EQ(ids_of(cli_json({"task", "list"})), all);
  // An empty query with documents excluded must return every task.
  json hits = cli_json({"search", "", "--include-docs", "false"});
  EXPECT_EQ(ids_of(hits), all);
  // The count check catches duplicate hits that the set comparison above would hide.
  EXPECT_EQ(hits.size(), files_.size());
}

TEST_F(SampleQueries, ListFiltersMatchTheFiles) {
  std::set<std::string> in_progress =
      files_where([](const auto& m) { return m.status.slug == "in-progress"; });
  // Without in-progress tasks in the sample, the filter check would pass trivially.
  ASSERT_FALSE(in_progress.empty());
  EXPECT_EQ(ids_of(cli_json({"task", "list", "--status", "in-progress"})), in_progress);

  std::set<std::string> high =
      files_where([](const auto& m) { return m.priority == parser::task::TaskPriority::High; });
  EXPECT_EQ(ids_of(cli_json({"task", "list", "--priority", "high"})), high);

  // The tag is the first tag of the lowest id in map order, with "backend" used if that task has
  // none. The ASSERT below guards against an empty result.
  const std::string tag = files_.begin()->second.tags.empty() ? "backend" : files_.begin()->second.tags[0];
  std::set<std::string> tagged = files_where(
      [&](const auto& m) { return std::find(m.tags.begin(), m.tags.end(), tag) != m.tags.end(); });
  ASSERT_FALSE(tagged.empty());
  EXPECT_EQ(ids_of(cli_json({"task", "list", "--tag", tag})), tagged);
  // A `#tag` term in search must select the same tasks as the `--tag` filter.
  EXPECT_EQ(ids_of(cli_json({"search", "#" + tag, "--include-docs", "false"})), tagged);

  std::set<std::string> both;
  // std::set_intersection needs sorted ranges, which std::set provides. Combined filters are
  // expected to match both conditions.
  std::set_intersection(in_progress.begin(), in_progress.end(), tagged.begin(), tagged.end(),
                        std::inserter(both, both.begin()));
  EXPECT_EQ(ids_of(cli_json({"task", "list", "--status", "in-progress", "--tag", tag})), both);

  json limited = cli_json({"task", "list", "--limit", "3"});
  EXPECT_EQ(limited.size(), 3u);
  // A limit of 0 still yields one entry, as this expectation records.
  EXPECT_EQ(cli_json({"task", "list", "--limit", "0"}).size(), 1u);
}

TEST_F(SampleQueries, DocumentsOnlyWhenSearchAsksForThem) {
  auto kinds = [](const json& hits) {
    std::set<std::string> found;
    for (const auto& hit : hits) found.insert(hit["kind"].get<std::string>());
    return found;
  };
  // Search includes documents by default, and the sample holds a document matching "Lanternfish".
  EXPECT_TRUE(kinds(cli_json({"search", "Lanternfish"})).contains("doc"));
  EXPECT_FALSE(kinds(cli_json({"search", "Lanternfish", "--include-docs", "false"})).contains("doc"));
  EXPECT_FALSE(kinds(cli_json({"task", "list", "--query", "Lanternfish"})).contains("doc"));
}

TEST_F(SampleQueries, ACreatedTaskIsFoundAtOnce) {
  // "T-025" below is the id the sample's counter hands out next. The lowercase search for "quokka"
  // must find the title "Quokka migration".
  cli_json({"task", "create", "--title", "Quokka migration", "--tag", "zoo"});
  json hits = cli_json({"search", "quokka"});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["id"], "T-025");
  // The count rises at once after create, with no reindex step in between.
  EXPECT_EQ(cli_json({"status"})["task_count"], files_.size() + 1);
  cli_json({"task", "delete", "T-025"});
  EXPECT_TRUE(cli_json({"search", "quokka"}).empty());
}

// This test uses the plain fixture, so the project has no starter tasks.
TEST_F(CliTest, EmptyListsAndSearchArgumentErrors) {
  init_project();
  EXPECT_EQ(cli_json({"task", "list"}), json::array());
  EXPECT_EQ(cli_json({"status"})["task_count"], 0);
  // Each case is an argument error: it must exit with status 2 and print nothing to stdout.
  // args.back() names the failing case in the message.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"search"},
           {"search", "x", "--include-docs"},
           {"search", "x", "--include-docs", "yes"},
           {"search", "x", "--limit", "-1"},
           {"task", "list", "--limit", "many"},
       }) {
    auto result = cli(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.out, "");
  }
  // The run has no --project, and its working folder is dir_, which holds no project; only proj/
  // does. So `status` exits with 3 and names dir_.
  auto no_project = cli({"status"});
  EXPECT_EQ(no_project.status, 3);
  EXPECT_EQ(no_project.err, "error: no project found at " + dir_.path().string() +
                                " (and no `.vostrel/project.json` in any parent)\n");
}

TEST_F(CliTest, StatusCountsEveryIndexedTask) {
  init_project();
  // The 1500 files are written by hand, bypassing the CLI, so the index does not know them until a
  // reindex.
  for (int n = 1; n <= 1500; ++n) {
    write_file(root() / "tasks" / fmt::format("T-{:04}.md", n),
               fmt::format("---\nid: T-{:04}\ntitle: Task {}\n---\n", n, n));
  }
  // Files on disk that were never indexed are not counted.
  EXPECT_EQ(cli_json({"status"})["task_count"], 0);
  auto project = project::Project::load(root());
  ASSERT_TRUE(project);
  auto indexer = index::indexer::Indexer::open(project->root);
  ASSERT_TRUE(indexer);
  // full_reindex is the library call that brings the hand-written files into the index.
  auto stats = indexer->full_reindex(*project);
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->tasks, 1500u);
  EXPECT_EQ(cli_json({"status"})["task_count"], 1500);
  // Even with a limit of 5000, `task list` returns at most 1000 entries.
  EXPECT_EQ(cli_json({"task", "list", "--limit", "5000"}).size(), 1000u);
}

}  // namespace
}  // namespace vostrel::e2e
