// A project on a read-only file system, through the real program: reads
// answer as they would anywhere, a write fails saying the file system is
// read-only, and an index that could only be read by writing is refused.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_read_only/read_only_mount.h"
#include "e2e_serve/serve_support.h"
#include "support/read_commands.h"
#include "index/sqlite.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

class ReadOnlyProject : public ServeTest {
 protected:
  void SetUp() override {
    if (auto why = enter_private_namespaces(); !why.empty()) {
      GTEST_SKIP() << "no read-only file system can be made here (user and mount namespaces unavailable): "
                   << why;
    }
    init_project({"--starter", "sample"});
  }

  // Makes `folder` (the project unless given) read-only for the rest of the
  // test.
  bool make_read_only(const std::optional<std::filesystem::path>& folder = std::nullopt) {
    mounts_.emplace_back(std::make_unique<ReadOnlyMount>(folder.value_or(root())));
    return mounts_.back()->active();
  }

  // Runs a command on `at` (the project unless given).
  test::ProgramResult in_project(std::vector<std::string> args,
                                 const std::optional<std::filesystem::path>& at = std::nullopt) {
    args.insert(args.begin(), {"--project", at.value_or(root()).string()});
    return cli(args);
  }

  static std::filesystem::path index_db(const std::filesystem::path& project) {
    return project / ".vostrel" / "index.db";
  }

  // The message of an FS error with EROFS at `path`.
  static std::string read_only_message(const std::filesystem::path& path) {
    return "filesystem error at " + path.string() + ": Read-only file system (os error 30)";
  }

  std::vector<std::unique_ptr<ReadOnlyMount>> mounts_;
};

TEST_F(ReadOnlyProject, ReadCommandsPrintWhatTheyPrintOnAWritableFileSystem) {
  const auto& commands = test::read_commands();
  std::vector<std::string> writable;
  for (const auto& command : commands) {
    auto run = in_project(command);
    ASSERT_EQ(run.status, 0) << command[0] << ": " << run.err;
    writable.push_back(test::comparable_output(run.out));
  }
  ASSERT_TRUE(make_read_only());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto run = in_project(commands[i]);
    EXPECT_EQ(run.status, 0) << commands[i][0];
    EXPECT_EQ(run.err, "") << commands[i][0];
    EXPECT_EQ(test::comparable_output(run.out), writable[i]) << commands[i][0];
  }
}

TEST_F(ReadOnlyProject, ServeListsResourcesAndAnswersASearch) {
  const std::string reads =
      request(1, "resources/list") +
      request(2, "tools/call", {{"name", "search"}, {"arguments", {{"query", "alerts"}}}});
  auto writable = serve(reads);
  ASSERT_EQ(writable.status, 0) << writable.err;
  ASSERT_EQ(writable.replies.size(), 2u);
  ASSERT_TRUE(json::parse(writable.replies[0]).contains("result")) << writable.replies[0];
  ASSERT_FALSE(json::parse(writable.replies[1])["result"]["isError"].get<bool>()) << writable.replies[1];

  ASSERT_TRUE(make_read_only());
  auto served = serve(reads);
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.replies, writable.replies);
}

TEST_F(ReadOnlyProject, WritesFailSayingTheFileSystemIsReadOnly) {
  ASSERT_TRUE(make_read_only());
  // Every change first takes the project's write lock, whose file cannot be
  // opened for writing here.
  const std::string lock = (root() / ".vostrel" / "write.lock").string();
  const std::string refused = "{\"code\":\"FS\",\"context\":{\"path\":\"" + lock + "\"},\"message\":\"" +
                              read_only_message(lock) + "\"}";

  auto created = in_project({"task", "create", "--title", "Not here"});
  EXPECT_EQ(created.status, 4);
  EXPECT_EQ(created.err, "error: " + read_only_message(lock) + "\n");
  EXPECT_EQ(created.out, "");

  auto init = cli({"init", (root() / "inner").string(), "--name", "Inner"});
  EXPECT_EQ(init.status, 4);
  EXPECT_EQ(init.err, "error: " + read_only_message(root() / "inner") + "\n");

  auto served = call_tool("task.create", {{"title", "Not here"}});
  EXPECT_TRUE(served.is_error);
  EXPECT_EQ(served.text, "operation `task.create` failed: " + refused);

  auto rebuilt = call_tool("index.rebuild", json::object());
  EXPECT_TRUE(rebuilt.is_error);
  EXPECT_EQ(rebuilt.text, "operation `index.rebuild` failed: " + refused);
}

TEST_F(ReadOnlyProject, ReadsTheCommittedWalOfAWriterThatKeepsTheIndexOpen) {
  // A writer elsewhere (say through another mount of the same folder) has
  // committed a change that is still only in the WAL: the database file
  // alone would show the task that was removed.
  auto writer = index::sqlite::Database::open(index_db(root()).string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(writer.has_value()) << writer.error().message();
  ASSERT_TRUE(
      writer->exec("PRAGMA wal_autocheckpoint = 0; DELETE FROM tasks WHERE id = 'T-001'").has_value());
  ASSERT_GT(std::filesystem::file_size(index_db(root()).string() + "-wal"), 0u);

  ASSERT_TRUE(make_read_only());
  auto run = in_project({"status"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(json::parse(run.out)["task_count"], 23);
}

TEST_F(ReadOnlyProject, AnIndexThatOnlyAWriteCouldMakeReadableIsRefusedNamingTheFileToWrite) {
  struct Case {
    std::string name;
    void (*prepare)(const std::filesystem::path& db);
    std::string file_to_write;     // beside the database, or the database itself when empty
    std::string what_failed = "";  // said before the reason, when anything
  };
  const Case cases[] = {
      {"a WAL with content but no -shm file",
       [](const std::filesystem::path& db) {
         const std::string wal = db.string() + "-wal";
         {
           auto writer = index::sqlite::Database::open(db.string(), SQLITE_OPEN_READWRITE);
           ASSERT_TRUE(writer.has_value());
           ASSERT_TRUE(writer->exec("PRAGMA wal_autocheckpoint = 0; DELETE FROM tasks WHERE id = 'T-001'")
                           .has_value());
           std::filesystem::copy_file(wal, wal + ".kept");
         }  // the last connection folds the WAL in and removes it and the -shm file
         ASSERT_FALSE(std::filesystem::exists(db.string() + "-shm"));
         std::filesystem::rename(wal + ".kept", wal);
       },
       "-shm"},
      {"no database", [](const std::filesystem::path& db) { std::filesystem::remove(db); }, "",
       "index could not be built: "},
      {"a migration still to apply",
       [](const std::filesystem::path& db) {
         auto writer = index::sqlite::Database::open(db.string(), SQLITE_OPEN_READWRITE);
         ASSERT_TRUE(writer.has_value());
         ASSERT_TRUE(writer->exec("DELETE FROM schema_version WHERE version = 12").has_value());
       },
       ""},
  };
  int made = 0;
  for (const auto& c : cases) {
    const auto project = dir_.path() / ("case-" + std::to_string(++made));
    ASSERT_EQ(cli({"init", project.string(), "--name", "Case", "--starter", "sample"}).status, 0);
    c.prepare(index_db(project));
    ASSERT_TRUE(make_read_only(project)) << c.name;
    auto run = in_project({"status"}, project);
    EXPECT_EQ(run.status, 4) << c.name;
    const std::string at = index_db(project).string() + c.file_to_write;
    EXPECT_EQ(run.err, "error: filesystem error at " + at + ": " + c.what_failed +
                           "Read-only file system (os error 30)\n")
        << c.name;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST_F(ReadOnlyProject, AnIndexBuiltForAnotherFolderThatCannotBeRebuiltIsRefusedSayingSo) {
  // A copy on read-only media: its index names the files of the original.
  const auto copy = dir_.path() / "copy";
  std::filesystem::copy(root(), copy, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(make_read_only(copy));
  for (const std::vector<std::string>& command : {std::vector<std::string>{"status"}, {"task", "list"}}) {
    auto run = in_project(command, copy);
    EXPECT_EQ(run.status, 4) << command[0];
    EXPECT_EQ(run.err, "error: filesystem error at " + index_db(copy).string() +
                           ": index built for another folder could not be rebuilt: Read-only file system (os "
                           "error 30)\n")
        << command[0];
    EXPECT_EQ(run.out, "") << command[0];
  }
}

}  // namespace
}  // namespace vostrel::e2e
