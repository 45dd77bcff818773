// The formcast program, run as a copy whose fixed start folder lies in a
// sandbox: its modes, messages and exit statuses. One scenario, since every
// step works on the same fixed folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "schema/bundle.h"
#include "schema/repo_root.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace vostrel::schema::export_ {
namespace {

namespace stdfs = std::filesystem;

// Printed after a blank line at the end of each drift report on standard error.
const char* const kHint = "run `cmake --build build --target formcast && build/formcast` to regenerate.\n";

// Runs the sandbox copy of the program with the given arguments and working folder. It can also
// set a limit on the size of files the process may write.
test::ProgramResult formcast(std::vector<std::string> args, const stdfs::path& cwd = "/",
                             std::optional<std::uint64_t> file_size_limit = std::nullopt) {
  test::ProgramRun run;
  run.args = std::move(args);
  run.cwd = cwd;
  run.file_size_limit = file_size_limit;
  return test::run_program(VOSTREL_FORMCAST_SANDBOX_PATH, run);
}

class FormcastProgram : public ::testing::Test {
 protected:
  // The fixed folder is removed both before and after the test, so each run starts empty and
  // leaves nothing behind. Errors are ignored because the folder may not exist.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  void clear() {
    std::error_code ignored;
    stdfs::remove_all(sandbox_, ignored);
  }

  const stdfs::path sandbox_ = VOSTREL_FORMCAST_SANDBOX_DIR;
};

TEST_F(FormcastProgram, WritesChecksAndReportsDrift) {
  const Bundle bundle = build_bundle();
  const std::string types = std::to_string(bundle.types.size());
  const std::string ops = std::to_string(bundle.operations.size());
  ASSERT_EQ(types, "45");
  // The line that check mode prints on standard output when every stored file matches.
  const std::string in_sync = "schemas in sync: 45 types, " + ops + " operations\n";

  // No marker anywhere above the start folder (…/repo/src/formcast): the root
  // is its third ancestor, the sandbox itself.
  const auto out = sandbox_ / "docs" / "spec" / "schemas";
  const std::string wrote =
      "wrote 45 type schemas + " + ops + " operation schemas + openapi.json to " + out.string() + "\n";

  {
    SCOPED_TRACE("check with no stored bundle: every file drifts, nothing is created");
    stdfs::create_directories(sandbox_);
    // Check mode exits with 1 and writes only to standard error. The report is the drift error
    // indented under a heading, then the hint. No folder may be created.
    auto run = formcast({"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string head = "schema drift detected:\n  internal error: schema drift in " +
                             std::to_string(45 + bundle.operations.size() + 1) +
                             " file(s): " + (out / "types" / "ActivityItem.schema.json").string() + ", ";
    EXPECT_TRUE(run.err.starts_with(head)) << run.err;
    EXPECT_TRUE(run.err.ends_with(", " + (out / "openapi.json").string() + "\n\n" + kHint)) << run.err;
    EXPECT_FALSE(stdfs::exists(sandbox_ / "docs"));
  }
  {
    SCOPED_TRACE("write with a file where the output folder should be");
    // A plain file at the output path makes creating the folder fail. The error names that path,
    // and the file is left as it was.
    test::write_file(out, "in the way");
    auto run = formcast({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "failed to create " + out.string() + ": Not a directory (os error 20)\n");
    EXPECT_EQ(test::read_file(out), "in the way");
    stdfs::remove(out);
  }
  {
    SCOPED_TRACE("write, then check, from any folder");
    test::TempDir elsewhere;
    // The output folder is found from the program's own start folder, so running it from another
    // working folder writes nothing there.
    auto run = formcast({}, elsewhere.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, wrote);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(check_in_sync(out, bundle));
    run = formcast({"--check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, in_sync);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(stdfs::is_empty(elsewhere.path()));
  }
  {
    SCOPED_TRACE("only the exact flag selects check mode; other arguments are ignored");
    struct Case {
      std::vector<std::string> args;
      bool check;
    };
    // Check mode is chosen only when some argument equals "--check" exactly, at any position and
    // even if repeated. Any other argument is ignored, and the program does a write.
    const Case cases[] = {
        {{"-v", "--check", "extra"}, true},
        {{"--check", "--check"}, true},
        {{"--CHECK"}, false},
        {{"--check=1"}, false},
        {{"-c"}, false},
        {{"check"}, false},
        {{"--help"}, false},
    };
    for (const auto& c : cases) {
      auto run = formcast(c.args);
      EXPECT_EQ(run.status, 0) << c.args[0];
      EXPECT_EQ(run.out, c.check ? in_sync : wrote) << c.args[0];
      EXPECT_EQ(run.err, "") << c.args[0];
    }
  }
  {
    SCOPED_TRACE("one edited file is reported alone, and a write repairs it");
    const auto edited = out / "types" / "Counters.schema.json";
    const std::string original = test::read_file(edited);
    // A single trailing space makes the file drift alone, and running the program again without
    // the flag restores the original bytes.
    test::write_file(edited, original + " ");
    auto run = formcast({"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "schema drift detected:\n  internal error: schema drift in 1 file(s): " +
                           edited.string() + "\n\n" + kHint);
    EXPECT_EQ(formcast({}).status, 0);
    EXPECT_EQ(test::read_file(edited), original);
  }
  {
    SCOPED_TRACE("a stored file that cannot be read ends the check with its error");
    const auto blocked = out / "types" / "TaskStatus.schema.json";
    stdfs::remove(blocked);
    // A directory in place of a type file turns check mode into a filesystem error under the drift
    // heading. A write fails with the same error, prefixed with "write failed: ".
    stdfs::create_directory(blocked);
    auto run = formcast({"--check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "schema drift detected:\n  filesystem error at " + blocked.string() +
                           ": Is a directory (os error 21)\n\n" + kHint);
    SCOPED_TRACE("and makes a write fail after the files before it");
    run = formcast({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "write failed: filesystem error at " + blocked.string() + ": Is a directory (os error 21)\n");
  }
  {
    SCOPED_TRACE("with the marker in the sandbox's repo folder, that folder is the root");
    const auto repo = sandbox_ / "repo";
    // Once the marker file exists in repo, that folder becomes the root, and the output moves to
    // its schema folder.
    test::write_file(repo / kWorkspaceMarker, "");
    auto run = formcast({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "wrote 45 type schemas + " + ops + " operation schemas + openapi.json to " +
                           schema_folder(repo).string() + "\n");
    EXPECT_TRUE(check_in_sync(schema_folder(repo), bundle));
  }
  {
    SCOPED_TRACE("a file-size limit on the process is a write failure, not a signal death");
    // With a 1024-byte limit, writing a larger file must fail with a filesystem error and exit
    // status 1, rather than the process being killed.
    auto run = formcast({}, "/", 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(
        run.err.starts_with("write failed: filesystem error at " + schema_folder(sandbox_ / "repo").string()))
        << run.err;
    EXPECT_TRUE(run.err.ends_with(": File too large (os error 27)\n")) << run.err;
  }
}

}  // namespace
}  // namespace vostrel::schema::export_
