/*
 * Tests id allocation per entity kind. It covers id formatting, allocation that raises and saves
 * the kind's counter in the project record, skipping numbers whose file already exists, refusal at
 * the counter's maximum, and unique ids across processes. The fixture creates a project in a
 * temporary folder before each test. saved() reloads the record from disk, so assertions see what
 * was written rather than what is in memory.
 */
#include "project/counters.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace vostrel::project::counters {
namespace {

namespace stdfs = std::filesystem;

// Creates the parent folders and a one-byte file; only the file's existence matters to the
// allocator.
void touch(const stdfs::path& path) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

class Counters : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Project::init(root(), "Demo")); }
  const stdfs::path& root() const { return dir_.path(); }
  schema::Counters saved() const { return Project::load(root())->record.counters; }

  test::TempDir dir_;
};

TEST(EntityKinds, IdsArePrefixedAndPaddedToThreeDigits) {
  // Numbers below 1000 are zero-padded to three digits, while 1234 keeps all four.
  EXPECT_EQ(format_id(EntityKind::Task, 7), "T-007");
  EXPECT_EQ(format_id(EntityKind::Task, 1234), "T-1234");
  EXPECT_EQ(format_id(EntityKind::Epic, 1), "EPIC-001");
  EXPECT_EQ(format_id(EntityKind::Sprint, 10), "SP-010");
  EXPECT_EQ(format_id(EntityKind::Milestone, 100), "MS-100");
  EXPECT_EQ(folder_name(EntityKind::Milestone), "milestones");
}

TEST_F(Counters, AllocationRaisesAndSavesTheKindsCounter) {
  auto first = allocate_id(root(), EntityKind::Task);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->id.str(), "T-001");
  EXPECT_EQ(first->number, 1u);
  auto epic = allocate_id(root(), EntityKind::Epic);
  ASSERT_TRUE(epic);
  EXPECT_EQ(epic->id.str(), "EPIC-001");
  // Counters are listed as task, epic, sprint, milestone. Only task and epic moved, and the
  // returned project carries the record exactly as it was saved.
  EXPECT_EQ(saved(), (schema::Counters{1, 1, 0, 0}));
  EXPECT_EQ(epic->project.record.counters, saved());
  EXPECT_TRUE(stdfs::exists(root() / ".vostrel" / "counters.lock"));
}

TEST_F(Counters, ExistingFilesAreSkippedSoACreateNeverReplaces) {
  touch(root() / "tasks" / "T-001.md");
  touch(root() / "tasks" / "T-002.md");
  stdfs::create_symlink(root() / "missing", root() / "tasks" / "T-003.md");  // dangling, still taken
  auto preview = peek_id(root(), EntityKind::Task);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->id.str(), "T-004");
  EXPECT_EQ(saved().task, 0u);  // a preview saves nothing

  // The preview walked past T-001 to T-003 because those paths exist. Allocation returns the same
  // T-004 and saves 4 as the counter, not 1.
  auto allocated = allocate_id(root(), EntityKind::Task);
  ASSERT_TRUE(allocated);
  EXPECT_EQ(allocated->id, preview->id);
  EXPECT_EQ(saved().task, 4u);
}

TEST_F(Counters, AnExhaustedCounterIsRefusedAndNothingIsSaved) {
  auto project = Project::load(root());
  // Stores the largest possible value, so the next number would overflow.
  project->record.counters.sprint = UINT64_MAX;
  ASSERT_TRUE(project->save());
  auto allocated = allocate_id(root(), EntityKind::Sprint);
  ASSERT_FALSE(allocated);
  EXPECT_EQ(allocated.error().message(), "internal error: sprints counter exhausted");
  EXPECT_EQ(saved().sprint, UINT64_MAX);
}

TEST(CountersWithoutProject, AMissingRecordIsTheLoadError) {
  test::TempDir dir;
  auto allocated = allocate_id(dir.path(), EntityKind::Task);
  ASSERT_FALSE(allocated);
  // With no project.json in the folder, the load error names that path.
  EXPECT_EQ(allocated.error().path(), (dir.path() / "project.json").string());
}

// Two processes allocating task ids at the same time, round after round:
// every id is handed out once, and the counter ends at the total.
TEST_F(Counters, TwoProcessesNeverReceiveTheSameNumber) {
  // Two children per round run at once. With 25 ids each over 4 rounds, the test expects 2 * 25 *
  // 4 = 200 distinct ids and a final saved counter of 200.
  constexpr int kPerChild = 25;
  constexpr int kRounds = 4;
  std::set<std::string> seen;
  for (int round = 0; round < kRounds; ++round) {
    int pipes[2][2];
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(::pipe(pipes[c]), 0);
      // Each forked child uses the fixture's root, so the two children share only the on-disk
      // project.
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(pipes[c][0]);
        std::string out;
        int status = 0;
        for (int i = 0; i < kPerChild; ++i) {
          auto allocated = allocate_id(root(), EntityKind::Task);
          if (!allocated) {
            status = 1;
            break;
          }
          out += allocated->id.str() + "\n";
        }
        // The child's exit code is 0 on success, 1 when an allocation failed and 2 when the pipe
        // write was short. _exit skips atexit handlers and the stdio flushing inherited from the
        // test process.
        const ssize_t written = ::write(pipes[c][1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? status : 2);
      }
      ::close(pipes[c][1]);
    }
    // The parent closed each write end right after its fork, before the next fork. So the second
    // child holds no write end of the first pipe, and each read loop reaches EOF once its own
    // child exits.
    for (int c = 0; c < 2; ++c) {
      std::string text;
      char buffer[4096];
      for (ssize_t n; (n = ::read(pipes[c][0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
      ::close(pipes[c][0]);
      int status = 0;
      ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << c << " status " << status;
      std::size_t start = 0;
      for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        const std::string id = text.substr(start, lf - start);
        // The set spans every round and both children, so any repeated id fails the test.
        EXPECT_TRUE(seen.insert(id).second) << "handed out twice: " << id;
      }
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kPerChild * kRounds));
  EXPECT_EQ(saved().task, static_cast<std::uint64_t>(2 * kPerChild * kRounds));
}

}  // namespace
}  // namespace vostrel::project::counters
