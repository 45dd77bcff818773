// Through the real program: a project's index is its own regular file. A
// link where the index belongs is refused, naming it, and nothing is read
// from or written to where it leads; what a killed first build left is
// cleared by the next one.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class IndexFiles : public ServeTest {
 protected:
  void SetUp() override {
    init_project();
    ASSERT_EQ(cli({"init", other().string(), "--name", "Other", "--starter", "sample"}).status, 0);
  }

  fsys::path other() const { return dir_.path() / "other"; }
  fsys::path index_db() const { return root() / ".vostrel" / "index.db"; }

  test::ProgramResult in_project(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(std::move(args));
  }

  // The other project's task count, as its own `status` tells it.
  int other_task_count() {
    auto run = cli({"--project", other().string(), "status"});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out)["task_count"].get<int>();
  }
};

TEST_F(IndexFiles, ALinkAtTheIndexPathIsRefusedAndWhereItLeadsIsNeitherReadNorWritten) {
  const fsys::path nowhere = dir_.path() / "nowhere.db";
  ASSERT_EQ(other_task_count(), 24);
  const fsys::path targets[] = {other() / ".vostrel" / "index.db", nowhere};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.string());
    for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(index_db().string() + suffix);
    fsys::create_symlink(target, index_db());
    const std::string refused = "filesystem error at " + index_db().string() + ": not a regular file";

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"status"}, {"task", "list"}, {"task", "create", "--title", "Mine"}}) {
      auto run = in_project(command);
      EXPECT_EQ(run.status, 4) << command[0];
      EXPECT_EQ(run.out, "") << command[0];
      EXPECT_EQ(run.err, "error: " + refused + "\n") << command[0];
    }
    auto served = serve(request(1, "ping"));
    EXPECT_EQ(served.status, 1);
    EXPECT_EQ(served.out, "");
    EXPECT_EQ(served.err, "error: mcp server error: internal error: failed to load project: " + refused + "\n");

    EXPECT_TRUE(fsys::is_empty(root() / "tasks"));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(nowhere)));
    EXPECT_EQ(other_task_count(), 24);
  }
}

TEST_F(IndexFiles, TheFirstBuildAfterAKilledOneRemovesWhatItLeft) {
  const std::string left = "index.db.vostrel-tmp-4242-0123456789abcdef";
  for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(index_db().string() + suffix);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    write_file(root() / ".vostrel" / (left + suffix), "half an index");
  }
  write_file(task("T-001"), "---\nid: T-001\ntitle: By hand\n---\n");

  EXPECT_EQ(cli_json({"status"})["task_count"], 1);
  for (const auto& entry : fsys::directory_iterator(root() / ".vostrel")) {
    EXPECT_EQ(entry.path().filename().string().find(".vostrel-tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace vostrel::e2e
