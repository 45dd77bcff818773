// A project this user can read but not write (another account's project):
// the read commands and read tools answer from its index, opened for reading
// only, as on read-only media; a write fails with its file-system error, and
// an index that would have to be built or rebuilt first is refused saying
// so and why.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"
#include "index/sqlite.h"
#include "support/other_user.h"
#include "support/read_commands.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// The account that runs the program when the tests run as root, who may
// write anything.
using test::kNobody;

bool as_root() { return test::running_as_root(); }

class UnwritableProject : public ServeTest {
 protected:
  // The reader runs a copy of the program that it can reach.
  static void SetUpTestSuite() {
    if (as_root()) program_.emplace(VOSTREL_CLI_PATH);
  }

  static void TearDownTestSuite() { program_.reset(); }

  // The program the reader runs.
  static fsys::path reader_program() { return program_ ? program_->path() : fsys::path(VOSTREL_CLI_PATH); }

  void SetUp() override {
    init_project({"--starter", "sample"});
    if (as_root()) {
      // mkdtemp made the test folder for its owner alone.
      fsys::permissions(dir_.path(), fsys::perms::owner_all | fsys::perms::group_read |
                                         fsys::perms::group_exec | fsys::perms::others_read |
                                         fsys::perms::others_exec);
      fsys::create_directories(reader_home());
      ASSERT_EQ(::chown(reader_home().c_str(), kNobody.uid, kNobody.gid), 0);
    }
  }

  void TearDown() override {
    for (const auto& folder : unwritable_) set_write(folder, fsys::perm_options::add);
  }

  // Takes write permission away from everything in `folder`, when the runs
  // below are this user's own; otherwise nothing here is theirs to write.
  void make_unwritable(const fsys::path& folder) {
    if (as_root()) return;
    unwritable_.push_back(folder);
    set_write(folder, fsys::perm_options::remove);
  }

  static void set_write(const fsys::path& folder, fsys::perm_options how) {
    const auto write = fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write;
    fsys::permissions(folder, write, how);
    for (const auto& entry : fsys::recursive_directory_iterator(folder)) {
      if (!entry.is_symlink()) fsys::permissions(entry.path(), write, how);
    }
  }

  fsys::path reader_home() const { return dir_.path() / "reader"; }

  // A run by the reader, with per-user folders of its own.
  test::ProgramRun reader_run(std::vector<std::string> args) const {
    auto run = cli_run(std::move(args));
    if (as_root()) {
      run.account = kNobody;
      run.env = {{"HOME", reader_home().string()},
                 {"XDG_CONFIG_HOME", (reader_home() / "config").string()},
                 {"XDG_STATE_HOME", (reader_home() / "state").string()},
                 {"VOSTREL_SETTINGS_PATH", (reader_home() / "settings.json").string()},
                 {"VOSTREL_PLUGINS_DIR", (reader_home() / "plugins").string()},
                 {"VOSTREL_LOG_DIR", (reader_home() / "logs").string()}};
    }
    return run;
  }

  test::ProgramResult read_as_reader(std::vector<std::string> args, const fsys::path& project) const {
    args.insert(args.begin(), {"--project", project.string()});
    return test::run_program(reader_program(), reader_run(std::move(args)));
  }

  // The server run by the reader on the project with `input`.
  test::ProgramResult serve_as_reader(const std::string& input) const {
    const auto in = dir_.path() / "reader-stdin";
    write_file(in, input);
    auto run = reader_run({"--project", root().string(), "serve"});
    run.stdin_file = in;
    return test::run_program(reader_program(), run);
  }

  fsys::path index_db(const fsys::path& project) const { return project / ".vostrel" / "index.db"; }

  std::vector<fsys::path> unwritable_;
  static inline std::optional<test::ReachableProgram> program_;
};

TEST_F(UnwritableProject, ReadCommandsPrintWhatTheyPrintForItsOwner) {
  const auto& commands = test::read_commands();
  std::vector<std::string> owners;
  for (auto command : commands) {
    command.insert(command.begin(), {"--project", root().string()});
    auto run = cli(command);
    ASSERT_EQ(run.status, 0) << command[2] << ": " << run.err;
    owners.push_back(test::comparable_output(run.out));
  }
  make_unwritable(root());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto run = read_as_reader(commands[i], root());
    EXPECT_EQ(run.status, 0) << commands[i][0];
    EXPECT_EQ(run.err, "") << commands[i][0];
    EXPECT_EQ(test::comparable_output(run.out), owners[i]) << commands[i][0];
  }
}

TEST_F(UnwritableProject, TheServerAnswersReadsAndRefusesWrites) {
  const std::string reads =
      request(1, "resources/list") +
      request(2, "tools/call", {{"name", "search"}, {"arguments", {{"query", "alerts"}}}});
  auto owners = serve(reads);
  ASSERT_EQ(owners.status, 0) << owners.err;
  ASSERT_EQ(owners.replies.size(), 2u);

  make_unwritable(root());
  auto served = serve_as_reader(
      reads + request(3, "tools/call", {{"name", "task.create"}, {"arguments", {{"title", "Not mine"}}}}));
  EXPECT_EQ(served.status, 0) << served.err;
  const std::string lock = (root() / ".vostrel" / "write.lock").string();
  const std::string refused = "operation `task.create` failed: {\"code\":\"FS\",\"context\":{\"path\":\"" +
                              lock + "\"},\"message\":\"filesystem error at " + lock +
                              ": Permission denied (os error 13)\"}";
  const std::string expected_reads = owners.replies[0] + "\n" + owners.replies[1] + "\n";
  ASSERT_TRUE(served.out.starts_with(expected_reads)) << served.out;
  const json refusal = json::parse(served.out.substr(expected_reads.size()), nullptr, false);
  EXPECT_EQ(refusal,
            (json{{"jsonrpc", "2.0"},
                  {"id", 3},
                  {"result", {{"content", {{{"type", "text"}, {"text", refused}}}}, {"isError", true}}}}));
  EXPECT_TRUE(served.out.ends_with("}\n"));
}

TEST_F(UnwritableProject, AWriteFailsWithItsFileSystemErrorAndChangesNothing) {
  make_unwritable(root());
  auto run = read_as_reader({"task", "create", "--title", "Not mine"}, root());
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: filesystem error at " + (root() / ".vostrel" / "write.lock").string() +
                         ": Permission denied (os error 13)\n");
  EXPECT_FALSE(fsys::exists(task("T-025")));
}

TEST_F(UnwritableProject, ReadsTheCommittedWalOfTheOwnerWhoKeepsTheIndexOpen) {
  auto owner = index::sqlite::Database::open(index_db(root()).string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(owner.has_value()) << owner.error().message();
  ASSERT_TRUE(owner->exec("PRAGMA wal_autocheckpoint = 0; DELETE FROM tasks WHERE id = 'T-001'").has_value());
  ASSERT_GT(fsys::file_size(index_db(root()).string() + "-wal"), 0u);

  make_unwritable(root());
  auto run = read_as_reader({"status"}, root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(json::parse(run.out)["task_count"], 23);
}

TEST_F(UnwritableProject, AnIndexThatWouldHaveToBeBuiltOrRebuiltIsRefusedSayingWhy) {
  const std::string denied = "Permission denied (os error 13)";
  const fsys::path copy = dir_.path() / "copy";
  fsys::copy(root(), copy,
             fsys::copy_options::recursive);  // its index names the files of the original
  for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(index_db(root()).string() + suffix);
  make_unwritable(root());
  make_unwritable(copy);

  auto missing = read_as_reader({"status"}, root());
  EXPECT_EQ(missing.status, 4);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "error: filesystem error at " + index_db(root()).string() +
                             ": index could not be built: " + denied + "\n");
  auto served = serve_as_reader(request(1, "ping"));
  EXPECT_EQ(served.status, 1);
  EXPECT_EQ(served.err,
            "error: mcp server error: internal error: failed to load project: filesystem "
            "error at " +
                index_db(root()).string() + ": index could not be built: " + denied + "\n");
  EXPECT_FALSE(fsys::exists(index_db(root())));

  auto moved = read_as_reader({"task", "list"}, copy);
  EXPECT_EQ(moved.status, 4);
  EXPECT_EQ(moved.out, "");
  EXPECT_EQ(moved.err, "error: filesystem error at " + index_db(copy).string() +
                           ": index built for another folder could not be rebuilt: " + denied + "\n");
}

// A project whose index a snapshot shares through hard links: the reader,
// who can write neither, copies nothing and writes nothing; the project is
// read from the shared index as it is, and the snapshot, whose index was
// built for the project's folder, is refused as any such copy is.
TEST_F(UnwritableProject, AnIndexSharedWithASnapshotIsReadWhereItIsAndNeverCopied) {
  const fsys::path snapshot = dir_.path() / "snapshot";
  fsys::copy(root(), snapshot, fsys::copy_options::recursive | fsys::copy_options::create_hard_links);
  make_unwritable(root());
  make_unwritable(snapshot);

  auto read = read_as_reader({"status"}, root());
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(json::parse(read.out, nullptr, false)["task_count"], 24);
  auto refused = read_as_reader({"status"}, snapshot);
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "error: filesystem error at " + index_db(snapshot).string() +
                             ": index built for another folder could not be rebuilt: Permission denied (os "
                             "error 13)\n");
  EXPECT_EQ(fsys::hard_link_count(index_db(root())), 2u);
}

// An index that a version without the record of its folder left, which
// the reader cannot migrate or record anything in: read as it is, rows or
// none, nothing written; only an index that names another folder is
// refused, as a copy of an emptied project's index names the folder it
// was built for.
TEST_F(UnwritableProject, AnIndexFromBeforeTheFolderRecordIsReadAsItIs) {
  const struct {
    const char* name;
    std::vector<std::string> starter;
    bool older;      // as a version without the record left it
    bool copied;     // read in a copy of the project, its index recorded for the original
    int task_count;  // -1: refused
  } cases[] = {
      {"older, with its tasks", {"--starter", "sample"}, true, false, 24},
      {"older, without any file", {}, true, false, 0},
      {"older, without any file, copied", {}, true, true, 0},
      {"recorded for the original, without any file, copied", {}, false, true, -1},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fsys::path original = dir_.path() / ("case-" + std::to_string(++made));
    std::vector<std::string> init{"init", original.string(), "--name", "Case"};
    init.insert(init.end(), c.starter.begin(), c.starter.end());
    ASSERT_EQ(cli(init).status, 0);
    if (c.older) {
      auto db = index::sqlite::Database::open(index_db(original).string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(db.has_value()) << db.error().message();
      ASSERT_TRUE(
          db->exec("DROP TABLE built_for; DELETE FROM schema_version WHERE version = 14").has_value());
    }
    const fsys::path project = c.copied ? dir_.path() / ("copy-" + std::to_string(made)) : original;
    if (c.copied) fsys::copy(original, project, fsys::copy_options::recursive);
    const std::string index_before = read_file(index_db(project));
    make_unwritable(project);

    auto run = read_as_reader({"status"}, project);
    if (c.task_count < 0) {
      EXPECT_EQ(run.status, 4);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "error: filesystem error at " + index_db(project).string() +
                             ": index built for another folder could not be rebuilt: Permission denied (os "
                             "error 13)\n");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(json::parse(run.out, nullptr, false)["task_count"], c.task_count);
    }
    EXPECT_EQ(read_file(index_db(project)), index_before);
  }
}

}  // namespace
}  // namespace vostrel::e2e
