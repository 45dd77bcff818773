// `init` through the real program.
#include <algorithm>

#include "support.h"
#include "support/lock_holder.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// The helper here lists tasks through the CLI, so index contents can be compared with the files on
// disk.
class InitTest : public CliTest {
 protected:
  // The ids `task list` shows, sorted.
  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    // The limit is raised so that the 24 or 25 starter tasks are never cut off.
    for (const auto& row : cli_json({"task", "list", "--limit", "1000"})) ids.push_back(row["id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// Counts every .md file under the folder, including its sub-folders.
std::size_t md_files(const fsys::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fsys::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".md") ++n;
  }
  return n;
}

TEST_F(InitTest, WithoutAStarterReportsAnEmptyIndexedProject) {
  // Runs twice, with no starter option and with "--starter empty"; both must report starter
  // "empty". The root is wiped at the start of each round.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--starter", "empty"}}) {
    fsys::remove_all(root());
    auto result = cli([&] {
      std::vector<std::string> args{"init", root().string(), "--name", "Demo"};
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    }());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    json report = json::parse(result.out);
    const std::string id = report["id"];
    // The project id is generated, so it is parsed first and spliced in. Everything else,
    // including the alphabetical key order and the trailing newline, must match exactly.
    EXPECT_EQ(result.out, "{\n  \"id\": \"" + id +
                              "\",\n  \"indexed\": {\n    \"docs\": 0,\n    \"tasks\": 0\n  },\n"
                              "  \"name\": \"Demo\",\n  \"root\": \"" +
                              root().string() + "\",\n  \"starter\": \"empty\"\n}\n");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(fsys::is_directory(root() / ".vostrel"));
    EXPECT_TRUE(fsys::exists(root() / ".vostrel" / "index.db"));
    EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
  }
}

TEST_F(InitTest, EachStarterIsSeededAndIndexed) {
  for (const char* starter : {"sample", "personal", "marketing"}) {
    fsys::remove_all(root());
    auto result = cli({"init", root().string(), "--name", "Demo", "--starter", starter});
    ASSERT_EQ(result.status, 0) << starter << ": " << result.err;
    json report = json::parse(result.out);
    EXPECT_EQ(report["starter"], starter);
    // The indexed counts must equal the .md files found on disk, so every seeded file was indexed.
    EXPECT_EQ(report["indexed"]["tasks"], md_files(root() / "tasks")) << starter;
    EXPECT_EQ(report["indexed"]["docs"], md_files(root() / "docs")) << starter;
    EXPECT_GT(report["indexed"]["tasks"].get<int>(), 0);
    EXPECT_EQ(cli_json({"status"})["task_count"], report["indexed"]["tasks"]) << starter;
  }
}

TEST_F(InitTest, RefusedNamesAndStartersWriteNothing) {
  struct Case {
    std::string name;
    std::string starter;
    const char* error;
  };
  // A whitespace-only name counts as empty. The name is checked before the starter (" " with
  // "bogus" reports the name), and starter names are case-sensitive ("Sample").
  for (const Case& c : {
           Case{"   ", "", "error: invalid input: --name must not be empty\n"},
           Case{"", "", "error: invalid input: --name must not be empty\n"},
           Case{" ", "bogus", "error: invalid input: --name must not be empty\n"},
           Case{"Demo", "Sample",
                "error: invalid input: --starter must be one of `empty`, `sample`, `personal`, "
                "`marketing`, got `Sample`\n"},
       }) {
    std::vector<std::string> args{"init", root().string(), "--name", c.name};
    if (!c.starter.empty()) args.insert(args.end(), {"--starter", c.starter});
    auto result = cli(args);
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.error);
    // Validation happens before anything is written, so the root directory is never created.
    EXPECT_FALSE(fsys::exists(root()));
  }
  auto missing = cli({"init", root().string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_FALSE(fsys::exists(root()));
}

TEST_F(InitTest, NamesAreReportedUntrimmedAndTheRootAsGiven) {
  fsys::create_directories(root());
  auto result = [&] {
    test::ProgramRun run;
    // "." is resolved against cwd. HOME, the settings file and the log folder all point into the
    // test directory.
    run.args = {"init", ".", "--name", "  Spaced  "};
    run.env = {{"HOME", (dir_.path() / "home").string()},
               {"VOSTREL_SETTINGS_PATH", settings_path().string()},
               {"VOSTREL_LOG_DIR", (dir_.path() / "logs").string()}};
    run.cwd = root();
    return test::run_program(VOSTREL_CLI_PATH, run);
  }();
  ASSERT_EQ(result.status, 0) << result.err;
  json report = json::parse(result.out);
  // The root is echoed as given, not made absolute, and the name keeps its spaces.
  EXPECT_EQ(report["root"], ".");
  EXPECT_EQ(report["name"], "  Spaced  ");
  EXPECT_EQ(cli_json({"status"})["name"], "  Spaced  ");
}

TEST_F(InitTest, ASecondInitFailsAndChangesNothing) {
  init_project();
  const std::string record = read_file(root() / "project.json");
  auto again = cli({"init", root().string(), "--name", "Other", "--starter", "sample"});
  // The second init fails with status 4 and leaves project.json byte for byte as it was.
  EXPECT_EQ(again.status, 4);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "error: filesystem error at " + (root() / "project.json").string() +
                           ": project.json already exists at this root\n");
  EXPECT_EQ(read_file(root() / "project.json"), record);
  // The refused starter was not copied in.
  EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
  EXPECT_TRUE(fsys::is_empty(root() / "docs"));
}

// The ids of the task files under root/tasks.
std::vector<std::string> task_file_ids(const fsys::path& root) {
  // Only direct entries of root/tasks are read, and the file stem serves as the id.
  std::vector<std::string> ids;
  for (const auto& entry : fsys::directory_iterator(root / "tasks"))
    ids.push_back(entry.path().stem().string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(InitTest, AnInitThatFailedBuildingTheIndexLeavesNoRecordAndRunsAgain) {
  const std::vector<std::string> init{"init", root().string(), "--name", "Demo", "--starter", "sample"};
  // Room for every starter file, not for the index.
  file_size_limit_ = 32 * 1024;
  auto failed = cli(init);
  EXPECT_NE(failed.status, 0);
  EXPECT_EQ(failed.out, "");
  EXPECT_FALSE(fsys::exists(root() / "project.json")) << failed.err;
  ASSERT_EQ(task_file_ids(root()).size(), 24u) << failed.err;

  // With the limit lifted, the same init runs over the already copied files and must index all 24.
  file_size_limit_.reset();
  auto again = cli(init);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(json::parse(again.out)["indexed"]["tasks"], 24);
  EXPECT_EQ(cli_json({"status"})["task_count"], 24);
  EXPECT_EQ(listed_ids(), task_file_ids(root()));
}

TEST_F(InitTest, TheRebuildOfAnIndexAlreadyThereWaitsForTheWriteLock) {
  init_project({"--starter", "sample"});
  // Removing project.json lets init run again over an existing index, which forces a rebuild.
  fsys::remove(root() / "project.json");
  test::LockHolder other(root() / ".vostrel" / "write.lock");
  auto init = test::start_program(
      VOSTREL_CLI_PATH, cli_run({"init", root().string(), "--name", "Demo", "--starter", "sample"}));
  // Waiting for this stderr line makes sure init is blocked on the lock before the extra task is
  // written.
  EXPECT_EQ(test::read_error_line(init), "waiting for another writer of this project (" +
                                             (root() / ".vostrel" / "write.lock").string() + ")\n");
  // What the other writer saves before it lets go is indexed.
  write_file(task("T-100"), "---\nid: T-100\ntitle: Saved meanwhile\n---\n");
  // T-100 was written while init was waiting, so it must be included: 24 starter tasks plus one
  // makes 25.
  other.release();
  auto result = test::finish_program(init);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(json::parse(result.out)["indexed"]["tasks"], 25);
  EXPECT_EQ(listed_ids(), task_file_ids(root()));
}

TEST_F(InitTest, TooLongANameIsTheStoresError) {
  // 201 characters is one over the 200 limit. The store rejects it with status 1, not as a usage
  // error.
  auto result = cli({"init", root().string(), "--name", std::string(201, 'n')});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "error: internal error: project name must be at most 200 characters\n");
}

TEST_F(InitTest, NestedProjectsNeverLookUpwards) {
  init_project();
  // Init inside an existing project's docs folder succeeds, and the outer project's status is
  // unchanged.
  auto nested = cli({"init", (root() / "docs" / "inner").string(), "--name", "Inner"});
  ASSERT_EQ(nested.status, 0) << nested.err;
  EXPECT_TRUE(fsys::exists(root() / "docs" / "inner" / "project.json"));
  EXPECT_EQ(cli_json({"status"})["name"], "Demo");
}

}  // namespace
}  // namespace vostrel::e2e
