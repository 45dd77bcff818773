// Task files renamed by hand or moved into a sub-folder of `tasks`, through
// the real program: every task `task list` shows can be shown, updated and
// deleted where it is, and a task whose file is gone is "not found" exactly
// as one that never was.
#include <set>

#include "support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

class MovedTaskCommands : public CliTest {
 protected:
  void SetUp() override {
    write_file(renamed(), "---\nid: T-001\ntitle: Login\n---\n");
    write_file(archived(), "---\nid: T-002\ntitle: Old\n---\n");
    init_project();
  }

  fsys::path renamed() const { return root() / "tasks" / "T-001-login.md"; }
  fsys::path archived() const { return root() / "tasks" / "archive" / "T-002.md"; }
  // A path as the program prints it: below the canonical root.
  std::string printed(const fsys::path& path) const {
    return (fsys::canonical(root()) / path.lexically_relative(root())).string();
  }

  std::set<std::string> listed() {
    std::set<std::string> ids;
    for (const auto& hit : cli_json({"task", "list"})) ids.insert(hit["id"].get<std::string>());
    return ids;
  }

  test::ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(args);
  }
};

TEST_F(MovedTaskCommands, EveryListedTaskIsShownUpdatedAndDeletedWhereItIs) {
  EXPECT_EQ(listed(), (std::set<std::string>{"T-001", "T-002"}));

  json shown = cli_json({"task", "show", "T-001"});
  EXPECT_EQ(shown["path"], printed(renamed()));
  EXPECT_EQ(shown["metadata"]["title"], "Login");

  json updated = cli_json({"task", "update", "T-002", "--title", "Archived"});
  EXPECT_EQ(updated["output"]["path"], printed(archived()));
  EXPECT_NE(read_file(archived()).find("title: Archived\n"), std::string::npos);
  EXPECT_EQ(cli_json({"task", "show", "T-002"})["metadata"]["title"], "Archived");

  json deleted = cli_json({"task", "delete", "T-001"});
  EXPECT_EQ(deleted["output"], (json{{"id", "T-001"}, {"path", printed(renamed())}}));
  EXPECT_FALSE(fsys::exists(renamed()));
  EXPECT_EQ(listed(), (std::set<std::string>{"T-002"}));

  EXPECT_FALSE(fsys::exists(task("T-001")));
  EXPECT_FALSE(fsys::exists(task("T-002")));
}

TEST_F(MovedTaskCommands, ATaskWhoseIndexedFileIsGoneIsNotFoundAsOneThatNeverWas) {
  fsys::remove(archived());
  for (const std::string id : {"T-002", "T-404"}) {
    const std::string missing =
        "error: filesystem error at " + printed(task(id)) + ": No such file or directory (os error 2)\n";
    auto shown = run({"task", "show", id});
    EXPECT_EQ(shown.status, 3) << id;
    EXPECT_EQ(shown.err, "error: not found: task " + id + "\n");
    auto updated = run({"task", "update", id, "--title", "x"});
    EXPECT_EQ(updated.status, 4) << id;
    EXPECT_EQ(updated.err, missing);
    auto deleted = run({"task", "delete", id});
    EXPECT_EQ(deleted.status, 4) << id;
    EXPECT_EQ(deleted.err, missing);
    EXPECT_FALSE(fsys::exists(task(id)));
  }
}

}  // namespace
}  // namespace vostrel::e2e
