// A project whose index file is missing (a fresh clone, a deleted index):
// the first command, or the server, builds it from the files before it
// answers, so every task shows.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;
using Ids = std::vector<std::string>;

Ids sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The paths of a list of task rows or search hits.
Ids paths_of(const json& rows) {
  Ids paths;
  for (const auto& row : rows) paths.push_back(row["path"]);
  return sorted(paths);
}

class MissingIndex : public ServeTest {
 protected:
  void SetUp() override { init_project({"--starter", "sample"}); }

  void remove_index() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fsys::remove(root() / ".vostrel" / (std::string("index.db") + suffix));
    }
  }

  // The output of a tool called through the server.
  json tool_output(const std::string& name, const json& arguments) {
    auto answer = call_tool(name, arguments);
    EXPECT_FALSE(answer.is_error) << answer.text;
    auto result = json::parse(answer.text, nullptr, false);
    return result.is_object() ? result["output"] : json();
  }

  Ids task_files() {
    Ids paths;
    for (const auto& entry : fsys::directory_iterator(root() / "tasks")) paths.push_back(entry.path());
    return sorted(paths);
  }
};

TEST_F(MissingIndex, EachReadBuildsItFromTheFilesFirst) {
  struct Case {
    std::string name;
    std::function<Ids()> read;  // what the read shows: a count, or the paths it lists
  };
  const Case cases[] = {
      {"status", [&] { return Ids{cli_json({"status"})["task_count"].dump()}; }},
      {"task list",
       [&] {
         return paths_of(cli_json({"task", "list", "--limit", "1000"}));
       }},
      {"search",
       [&] {
         return paths_of(cli_json({"search", "alerts"}));
       }},
      {"serve, every task",
       [&] {
         return paths_of(tool_output("search", {{"query", ""}, {"include_docs", false}, {"limit", 1000}}));
       }},
      {"serve search",
       [&] {
         return paths_of(tool_output("search", {{"query", "alerts"}}));
       }},
  };
  ASSERT_EQ(task_files().size(), 24u);
  for (const auto& c : cases) {
    const Ids with_index = c.read();
    ASSERT_FALSE(with_index.empty()) << c.name;
    remove_index();
    EXPECT_EQ(c.read(), with_index) << c.name;
    EXPECT_TRUE(fsys::exists(root() / ".vostrel" / "index.db")) << c.name;
  }
  EXPECT_EQ(paths_of(cli_json({"task", "list", "--limit", "1000"})), task_files());
}

TEST_F(MissingIndex, AnIndexThatIsThereIsNotReindexedOnOpening) {
  write_file(task("T-100"), "---\nid: T-100\ntitle: Added by hand\n---\n");
  EXPECT_EQ(cli_json({"status"})["task_count"], 24);
  remove_index();
  EXPECT_EQ(cli_json({"status"})["task_count"], 25);
}

}  // namespace
}  // namespace vostrel::e2e
