// Through the real program: reads, previews and deletes stay inside the
// project, no read hangs or takes memory without bound, racing inits leave
// one project, and a search query is bounded.
#include <sys/stat.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "e2e_tasks/support.h"
#include "ops/audit.h"
#include "support/project_index.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// The text put outside the project; tests compare it byte for byte afterwards to show that no
// command wrote through a link, and its body word "zebracorn" is what the search checks look for.
constexpr const char* kOutsideTask =
    "---\nid: T-001\ntitle: Outside secret\nstatus: todo\n---\nzebracorn body\n";

class SafetyTest : public CliTest {
 protected:
  // Puts "--project <root>" first so each command names the test project; args is taken by value,
  // so the insert leaves the caller's vector alone.
  test::ProgramResult in_project(std::vector<std::string> args) {
    args.insert(args.begin(), {"--project", root().string()});
    return cli(std::move(args));
  }

  // A folder under dir_ that the tests treat as lying outside the project root; links point at it
  // or into it.
  fsys::path outside() const { return dir_.path() / "outside"; }

  // Lists audit entries with an empty filter and counts them. A failed ASSERT inside the lambda
  // returns only from the lambda, so rows stays 0 while the failure is still reported.
  std::size_t audit_rows() {
    std::size_t rows = 0;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto entries = ops::audit::list_audit(db, ops::audit::AuditFilter{});
      ASSERT_TRUE(entries) << entries.error().message();
      rows = entries->size();
    });
    return rows;
  }

  // The exact standard-error line for a path that resolves outside the root; every refused change
  // or preview below exits 4 with it.
  std::string escapes(const fsys::path& path) const {
    return "error: filesystem error at " + path.string() + ": path escapes project root\n";
  }

  // One command with the exit status and standard-error text it must end with.
  struct Expected {
    std::vector<std::string> args;
    int status;
    std::string err;
  };

  // Runs each case against the project and checks its status and exact
  // error; nothing may reach standard output (above all, no outside text in
  // a preview).
  void expect_refused(const std::vector<Expected>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args));
      auto result = in_project(c.args);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
    }
  }
};

// The whole tasks folder is replaced by a link to outside(), so T-001.md resolves to the outside
// file.
TEST_F(SafetyTest, ATasksFolderLinkedOutsideIsNeitherReadNorDeleted) {
  init_project();
  write_file(outside() / "T-001.md", kOutsideTask);
  fsys::remove(root() / "tasks");
  fsys::create_directory_symlink(outside(), root() / "tasks");
  const fsys::path linked = root() / "tasks" / "T-001.md";

  // Changes and their previews name the escaping path with status 4, while show answers plain not
  // found with status 3 and never prints the outside text.
  expect_refused({
      {{"task", "delete", "T-001"}, 4, escapes(linked)},
      {{"task", "delete", "T-001", "--preview"}, 4, escapes(linked)},
      {{"task", "update", "T-001", "--title", "x"}, 4, escapes(linked)},
      {{"task", "update", "T-001", "--title", "x", "--preview"}, 4, escapes(linked)},
      {{"task", "show", "T-001"}, 3, "error: not found: task T-001\n"},
  });
  // The unchanged outside file and zero audit rows show that no delete or update went through.
  EXPECT_EQ(read_file(outside() / "T-001.md"), kOutsideTask);
  EXPECT_EQ(audit_rows(), 0u);
}

TEST_F(SafetyTest, ATaskFileLinkedOutsideIsNeitherShownNorPreviewedNorDeleted) {
  init_project();
  write_file(outside() / "secret.md", kOutsideTask);
  // One link leads to the outside file and one to a system file, so each file, not only the
  // folder, is tested.
  fsys::create_symlink(outside() / "secret.md", task("T-050"));
  fsys::create_symlink("/etc/passwd", task("T-060"));

  expect_refused({
      {{"task", "show", "T-050"}, 3, "error: not found: task T-050\n"},
      {{"task", "update", "T-050", "--title", "x", "--preview"}, 4, escapes(task("T-050"))},
      {{"task", "update", "T-050", "--title", "x"}, 4, escapes(task("T-050"))},
      {{"task", "delete", "T-060", "--preview"}, 4, escapes(task("T-060"))},
      {{"task", "delete", "T-050"}, 4, escapes(task("T-050"))},
      {{"task", "delete", "T-060"}, 4, escapes(task("T-060"))},
  });
  EXPECT_EQ(read_file(outside() / "secret.md"), kOutsideTask);
  // The links themselves survive, so the refused deletes removed neither the link nor its target.
  EXPECT_TRUE(fsys::is_symlink(task("T-050")));
  EXPECT_TRUE(fsys::is_symlink(task("T-060")));
  EXPECT_EQ(audit_rows(), 0u);
}

// A device, a FIFO or a file over the bound in the place of a task file or
// of project.json: an FS error naming the path, never a hang or a crash.
TEST_F(SafetyTest, SpecialAndOversizedFilesAreFsErrorsNotHangsOrCrashes) {
  init_project();
  // Opening a FIFO for reading blocks until a writer appears, so only a refusal as "not a regular
  // file" keeps these commands from hanging.
  ASSERT_EQ(::mkfifo(task("T-001").c_str(), 0600), 0);
  write_file(task("T-002"), "");
  // (64 << 20) + 1 = 67108865 bytes, one byte past the 67108864 named in the expected error.
  fsys::resize_file(task("T-002"), (std::uintmax_t{64} << 20) + 1);  // sparse
  // /dev/zero never ends; it lies outside the root, so delete reports an escape rather than
  // reading it.
  fsys::create_symlink("/dev/zero", task("T-003"));
  const std::string not_regular =
      "error: filesystem error at " + task("T-001").string() + ": not a regular file\n";
  expect_refused({
      {{"task", "show", "T-001"}, 3, "error: not found: task T-001\n"},
      {{"task", "update", "T-001", "--title", "x"}, 4, not_regular},
      {{"task", "delete", "T-001", "--preview"}, 4, not_regular},
      {{"task", "show", "T-002"}, 3, "error: not found: task T-002\n"},
      {{"task", "update", "T-002", "--title", "x"},
       4,
       "error: filesystem error at " + task("T-002").string() + ": file too large (over 67108864 bytes)\n"},
      {{"task", "show", "T-003"}, 3, "error: not found: task T-003\n"},
      {{"task", "delete", "T-003"}, 4, escapes(task("T-003"))},
  });

  // The same checks on the project record: a link to /dev/zero first, then a FIFO.
  const fsys::path record = root() / "project.json";
  const std::string record_error = "error: filesystem error at " + record.string() + ": not a regular file\n";
  fsys::rename(record, dir_.path() / "project.json.kept");
  fsys::create_symlink("/dev/zero", record);
  // Even showing the nonexistent T-004 fails with the record's error and status 4, so the record
  // is read before any task lookup.
  expect_refused({{{"status"}, 4, record_error}, {{"task", "show", "T-004"}, 4, record_error}});
  // The link must go first, because mkfifo fails on an existing path.
  fsys::remove(record);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  expect_refused({{{"status"}, 4, record_error}});
}

// init over a folder whose tasks folder leads outside: nothing from it is
// indexed, counted or shown, and nothing is written through it.
TEST_F(SafetyTest, InitOverALinkedTasksFolderIndexesNothingFromIt) {
  write_file(outside() / "T-001.md", kOutsideTask);
  write_file(outside() / "T-041.md", "---\nid: T-041\ntitle: Also outside\n---\nzebracorn\n");
  fsys::create_directories(root());
  fsys::create_directory_symlink(outside(), root() / "tasks");
  write_file(root() / "docs" / "inside.md", "# Inside\n\nzebracorn inside\n");

  // Init over a folder that already has a linked tasks folder succeeds, and it indexes the one
  // inside document and no tasks.
  auto result = cli({"init", root().string(), "--name", "Demo"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["indexed"], json({{"docs", 1}, {"tasks", 0}}));
  EXPECT_FALSE(json::parse(read_file(root() / "project.json")).contains("counters"));

  EXPECT_EQ(cli_json({"task", "list"}), json::array());
  // The single hit is the inside document; the outside bodies holding the same word are not
  // indexed.
  const json hits = cli_json({"search", "zebracorn"});
  ASSERT_EQ(hits.size(), 1u) << hits.dump();
  EXPECT_EQ(hits[0]["kind"], "doc");
  EXPECT_EQ(cli_json({"status"})["task_count"], 0);

  const std::string record = read_file(root() / "project.json");
  // Creating a task would write through the link, so it is refused naming the tasks folder, and
  // the record stays byte for byte the same.
  auto created = in_project({"task", "create", "--title", "New"});
  EXPECT_EQ(created.status, 4);
  EXPECT_EQ(created.err, escapes(root() / "tasks"));
  EXPECT_EQ(read_file(root() / "project.json"), record);
  EXPECT_EQ(read_file(outside() / "T-001.md"), kOutsideTask);
  // Exactly the two files written above remain outside, so nothing new was placed there.
  EXPECT_EQ(std::distance(fsys::directory_iterator(outside()), fsys::directory_iterator()), 2);
}

TEST_F(SafetyTest, OfEightRacingInitsExactlyOneSucceeds) {
  constexpr int kRuns = 8;
  std::vector<test::ProgramResult> results(kRuns);
  // Each thread waits at the latch until all eight have arrived, so the inits start together.
  std::latch start(kRuns);
  {
    // The jthreads join when this block ends, so every result is filled in before it is read
    // below.
    std::vector<std::jthread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] {
        start.arrive_and_wait();
        // Each thread writes only its own slot i, so the vector needs no lock.
        results[i] = cli({"init", root().string(), "--name", "Race " + std::to_string(i)});
      });
    }
  }
  const std::string loser_err = "error: filesystem error at " + (root() / "project.json").string() +
                                ": project.json already exists at this root\n";
  int winners = 0;
  std::string winner_id;
  for (const auto& result : results) {
    if (result.status == 0) {
      ++winners;
      // The winner's id is kept so the check below can show that no loser overwrote the record
      // afterwards.
      winner_id = json::parse(result.out)["id"];
    } else {
      EXPECT_EQ(result.status, 4);
      EXPECT_EQ(result.err, loser_err);
      EXPECT_EQ(result.out, "");
    }
  }
  ASSERT_EQ(winners, 1);
  EXPECT_EQ(json::parse(read_file(root() / "project.json"))["id"], winner_id);
  EXPECT_EQ(cli_json({"status"})["task_count"], 0);
}

TEST_F(SafetyTest, AnOverlongSearchQueryIsRefusedAtOnce) {
  init_project();
  // The loop adds 10 bytes per pass and stops at 120 * 1024 = 122880 bytes, after 12288 copies of
  // one term.
  std::string repeated;
  while (repeated.size() < 120 * 1024) repeated += "zebracorn ";
  std::string many_terms;
  // 257 distinct terms come to only 1175 bytes (10 of 3 bytes, 90 of 4 and 157 of 5), so this
  // query is refused for its term count, not its length.
  for (int i = 0; i < 257; ++i) many_terms += "w" + std::to_string(i) + " ";
  // A single 16 KiB term must still be accepted and simply find nothing.
  const std::string at_the_bound(16 * 1024, 'a');

  // Both queries are tried through search and through task list --query; each must fail with
  // status 1 and print nothing.
  for (const std::string& query : {repeated, many_terms}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"search", query},
                                          std::vector<std::string>{"task", "list", "--query", query}}) {
      auto result = in_project(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "error: search error: query too long\n");
      EXPECT_EQ(result.out, "");
    }
  }
  EXPECT_EQ(cli_json({"search", at_the_bound}), json::array());
}

}  // namespace
}  // namespace vostrel::e2e
