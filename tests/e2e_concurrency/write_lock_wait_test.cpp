// A writer that finds the project's write lock held by another process,
// through the real program: it says so on standard error after a second,
// goes on as soon as the lock is free, and gives up after thirty seconds
// having changed nothing; the server answers such a call with a tool error
// and goes on.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"
#include "support/lock_holder.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class WaitingWriters : public ServeTest {
 protected:
  fsys::path lock_file() const { return root() / ".vostrel" / "write.lock"; }
  std::string notice() const {
    return "waiting for another writer of this project (" + lock_file().string() + ")\n";
  }
  std::string gave_up() const {
    return "filesystem error at " + lock_file().string() + ": another writer holds the project's write lock";
  }

  // Starts vostrel-cli on the project with its output on pipes.
  test::StartedProgram start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return test::start_program(VOSTREL_CLI_PATH, cli_run(std::move(args)));
  }

  // The task counter in project.json.
  std::uint64_t task_counter() {
    return json::parse(read_file(root() / "project.json"))["counters"]["task"].get<std::uint64_t>();
  }
};

TEST_F(WaitingWriters, ACreateSaysItWaitsAndGoesOnOnceTheOtherWriterLetsGo) {
  test::LockHolder other(lock_file());
  auto create = start({"task", "create", "--title", "Patient"});
  const std::string first_line = test::read_error_line(create);
  EXPECT_EQ(first_line, notice());
  EXPECT_FALSE(fsys::exists(task("T-001")));
  other.release();
  auto result = test::finish_program(create);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(json::parse(result.out)["output"]["id"], "T-001");
  EXPECT_TRUE(fsys::exists(task("T-001")));
}

TEST_F(WaitingWriters, ACreateGivesUpAfterThirtySecondsHavingChangedNothing) {
  ASSERT_EQ(cli_json({"task", "create", "--title", "Before"})["output"]["id"], "T-001");
  const std::string record = read_file(root() / "project.json");
  test::LockHolder other(lock_file());
  auto result = cli({"--project", root().string(), "task", "create", "--title", "Never"});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, notice() + "error: " + gave_up() + "\n");
  EXPECT_FALSE(fsys::exists(task("T-002")));
  EXPECT_EQ(read_file(root() / "project.json"), record);
  EXPECT_EQ(task_counter(), 1u);
  other.release();
  EXPECT_EQ(cli_json({"task", "list"}).size(), 1u);
}

// A tag edit reads the tags it changes under the lock: it waits as any
// writer does, reads only once the other writer is done, and gives up as
// any writer does, having changed nothing.
TEST_F(WaitingWriters, ATagEditSaysItWaitsAndReadsTheTagsOnceTheOtherWriterLetsGo) {
  ASSERT_EQ(cli_json({"task", "create", "--title", "Tagged"})["output"]["id"], "T-001");
  test::LockHolder other(lock_file());
  auto edit = start({"task", "update", "T-001", "--tag-add", "waited"});
  EXPECT_EQ(test::read_error_line(edit), notice());
  // What the other writer saves meanwhile is what the edit starts from.
  std::string saved = read_file(task("T-001"));
  const std::string line = "priority: medium\n";
  ASSERT_NE(saved.find(line), std::string::npos) << saved;
  write_file(task("T-001"), saved.insert(saved.find(line) + line.size(), "tags:\n  - meanwhile\n"));
  other.release();
  auto result = test::finish_program(edit);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const json shown = cli_json({"task", "show", "T-001"});
  EXPECT_EQ(shown["metadata"]["tags"], json::array({"meanwhile", "waited"}));
}

TEST_F(WaitingWriters, ATagEditGivesUpAfterThirtySecondsHavingChangedNothing) {
  ASSERT_EQ(cli_json({"task", "create", "--title", "Tagged"})["output"]["id"], "T-001");
  const std::string before = read_file(task("T-001"));
  test::LockHolder other(lock_file());
  auto result = cli({"--project", root().string(), "task", "update", "T-001", "--tag-add", "never"});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, notice() + "error: " + gave_up() + "\n");
  EXPECT_EQ(read_file(task("T-001")), before);
}

TEST_F(WaitingWriters, APreviewOfATagEditTakesNoLock) {
  ASSERT_EQ(cli_json({"task", "create", "--title", "Tagged"})["output"]["id"], "T-001");
  const std::string before = read_file(task("T-001"));
  test::LockHolder other(lock_file());
  auto result =
      cli({"--project", root().string(), "task", "update", "T-001", "--tag-add", "maybe", "--preview"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("maybe"), std::string::npos) << result.out;
  EXPECT_EQ(read_file(task("T-001")), before);
}

TEST_F(WaitingWriters, TheServerAnswersAHeldLockWithAToolErrorAndTheNextRequestAsUsual) {
  test::LockHolder other(lock_file());
  auto served =
      serve(request(1, "tools/call", {{"name", "task.create"}, {"arguments", {{"title", "Never"}}}}) +
            request(2, "tools/call", {{"name", "search"}, {"arguments", {{"query", ""}}}}));
  EXPECT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), 2u) << served.out;
  const json refused = json::parse(served.replies[0])["result"];
  EXPECT_TRUE(refused["isError"].get<bool>());
  const json error{{"code", "FS"}, {"context", {{"path", lock_file().string()}}}, {"message", gave_up()}};
  EXPECT_EQ(refused["content"][0]["text"], "operation `task.create` failed: " + error.dump());
  const json searched = json::parse(served.replies[1])["result"];
  EXPECT_FALSE(searched["isError"].get<bool>()) << served.replies[1];
  EXPECT_EQ(json::parse(searched["content"][0]["text"].get<std::string>())["output"], json::array());
  EXPECT_FALSE(fsys::exists(task("T-001")));
}

}  // namespace
}  // namespace vostrel::e2e
