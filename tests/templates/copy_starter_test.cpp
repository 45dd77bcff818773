/*
 * Tests copying a named project starter out of the embedded bundle into a project root under a
 * fixed clock. copy_project_starter fills the templates' date placeholders from one clock reading,
 * creates missing folders, skips any path that already exists and refuses unknown names before it
 * writes. copy_dir_recursive places one bundle folder's entries relative to a base path.
 * files_below, read_file and write_file read and set up the tree on disk.
 */
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "templates/starter.h"
#include "templates/tree.h"

namespace vostrel::templates::starter {
namespace {

using namespace std::chrono;
using templates::test::files_below;
using templates::test::read_file;
using templates::test::write_file;

// A fixed instant that includes a half second; the expected files show that written timestamps
// keep its time of day but only in whole seconds.
const timestamp::Timestamp kNow = sys_days{2024y / March / 9} + 23h + 59min + 30s + 500ms;

// The highest number among "<prefix>-<n>.md" in `names`, as the project
// counters are seeded from them.
std::uint64_t highest(const std::map<std::string, std::string>& files, const std::string& folder,
                      const std::string& prefix) {
  std::uint64_t best = 0;
  std::string lead = folder + "/" + prefix + "-";
  for (const auto& [path, bytes] : files) {
    if (path.starts_with(lead) && path.ends_with(".md")) {
      // With lead "tasks/T-", the path "tasks/T-024.md" leaves "024.md", and stoull stops at the
      // dot, giving 24.
      best = std::max<std::uint64_t>(best, std::stoull(path.substr(lead.size())));
    }
  }
  return best;
}

// The expected shape of one starter: its file count, the highest number of each counted kind, and
// how many files lie under docs/.
struct StarterCase {
  const char* name;
  std::size_t files;
  std::uint64_t tasks, epics, sprints, milestones;
  std::size_t docs;
};

TEST(CopyProjectStarter, WritesEveryFileWithItsSeedDatesFilled) {
  const StarterCase cases[] = {
      {"sample", 39, 24, 3, 3, 4, 5},
      {"personal", 27, 16, 3, 2, 3, 3},
      {"marketing", 35, 22, 3, 2, 4, 4},
  };
  timestamp::ScopedClock clock([] { return kNow; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vostrel::test::TempDir dir;
    auto root = dir.path() / "new" / "project";  // created by the copy
    ASSERT_TRUE(copy_project_starter(root, c.name));
    auto files = files_below(root);
    EXPECT_EQ(files.size(), c.files);
    EXPECT_EQ(highest(files, "tasks", "T"), c.tasks);
    EXPECT_EQ(highest(files, "epics", "EPIC"), c.epics);
    EXPECT_EQ(highest(files, "sprints", "SP"), c.sprints);
    EXPECT_EQ(highest(files, "milestones", "MS"), c.milestones);
    std::size_t docs = 0;
    for (const auto& [path, bytes] : files) {
      if (path.starts_with("docs/")) ++docs;
      // No placeholder braces may survive in any file, so every placeholder in the starter must
      // have been filled.
      EXPECT_EQ(bytes.find("{{"), std::string::npos) << path;
      EXPECT_EQ(bytes.find("}}"), std::string::npos) << path;
    }
    EXPECT_EQ(docs, c.docs);
    // The starter brings content files only; the copy writes no project.json.
    EXPECT_FALSE(files.contains("project.json"));
  }
}

TEST(CopyProjectStarter, FillsSeedDatesRelativeToTheCopyInstant) {
  timestamp::ScopedClock clock([] { return kNow; });
  vostrel::test::TempDir dir;
  ASSERT_TRUE(copy_project_starter(dir.path(), "sample"));
  // The dates and timestamps are offsets from kNow, so this exact text holds only while the clock
  // is fixed.
  EXPECT_EQ(read_file(dir.path() / "sprints" / "SP-002.md"), R"x(---
id: SP-002
name: Sprint 12
description: Alerts and incidents. Tell people when something breaks and show what happened.
start_date: 2024-03-02
end_date: 2024-03-15
status: active
created_at: 2024-02-26T23:59:30Z
updated_at: 2024-03-08T23:59:30Z
---

# Sprint 12

**Goal:** when a monitor goes down, the owner gets an email within a minute and can
read the whole incident on the monitor's page.

## Commitments

- Email alerts (done) and the incident timeline (in review)
- Slack alerts, the first piece of the Public Beta
- The staging cluster, then the scheduler load test
- A pricing decision so the billing work can start in Sprint 13

## Notes

Nightly backups (T-013) are blocked until the cloud account upgrade goes through.
Tomás follows up with the provider every morning.
)x");
}

TEST(CopyProjectStarter, ReadsTheClockOnce) {
  int reads = 0;
  // Each read returns one day later than the read before, so a second reading would show up as a
  // different date in some file.
  timestamp::ScopedClock clock([&reads] {
    ++reads;
    return kNow + days(reads);  // a clock read twice would give two instants
  });
  vostrel::test::TempDir dir;
  ASSERT_TRUE(copy_project_starter(dir.path(), "sample"));
  EXPECT_EQ(reads, 1);
  // "{{ts-30}}" in two different files gives the same text.
  std::string first = read_file(dir.path() / "tasks" / "T-001.md");
  std::string second = read_file(dir.path() / "epics" / "EPIC-001.md");
  // Thirty days before kNow at its time of day; finding it in both files shows they were filled
  // from the same reading.
  std::string created = "created_at: 2024-02-09T23:59:30Z\n";
  EXPECT_NE(first.find(created), std::string::npos);
  EXPECT_NE(second.find(created), std::string::npos);
}

TEST(CopyProjectStarter, NeverOverwritesAnExistingFile) {
  vostrel::test::TempDir dir;
  const std::string mine = "---\nid: T-001\ntitle: Mine\n---\nmy own words\n";
  write_file(dir.path() / "tasks" / "T-001.md", mine);
  write_file(dir.path() / "docs" / "intro.md", "# My intro\n");
  // A dangling link where a starter file would go: the copy must leave it alone and must not
  // create its target through it.
  std::filesystem::create_symlink("nowhere", dir.path() / "tasks" / "T-002.md");

  ASSERT_TRUE(copy_project_starter(dir.path(), "sample"));
  EXPECT_EQ(read_file(dir.path() / "tasks" / "T-001.md"), mine);
  EXPECT_EQ(read_file(dir.path() / "docs" / "intro.md"), "# My intro\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "tasks" / "T-002.md"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
  // 36 of the 39 starter files written; the two files kept, the link not followed.
  EXPECT_EQ(files_below(dir.path()).size(), 36u + 2u);

  // Running it again changes nothing.
  auto before = files_below(dir.path());
  // A second run finds every path present and writes nothing.
  ASSERT_TRUE(copy_project_starter(dir.path(), "sample"));
  EXPECT_EQ(files_below(dir.path()), before);
}

TEST(CopyProjectStarter, EmptyCopiesNothing) {
  vostrel::test::TempDir dir;
  auto root = dir.path() / "absent";
  // The empty starter succeeds without creating even the root folder.
  ASSERT_TRUE(copy_project_starter(root, "empty"));
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(CopyProjectStarter, RefusesUnknownStartersBeforeWriting) {
  // Only exact starter names pass: other casing, the empty name, paths inside or beside a starter,
  // and the project folder itself are all refused.
  const char* names[] = {"Sample",  "SAMPLE",      "",
                         "none",    "sample/docs", "../sample",
                         "sample/", "project",     "sample/tasks/T-001.md"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    vostrel::test::TempDir dir;
    auto root = dir.path() / "absent";
    auto result = copy_project_starter(root, name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), error::ErrorKind::Internal);
    EXPECT_EQ(result.error().text(), std::string("unknown project starter: ") + name);
    // The refusal comes before any write, so the root is never created.
    EXPECT_FALSE(std::filesystem::exists(root));
  }
}

TEST(CopyProjectStarter, StopsAtAFolderThatCannotBeCreated) {
  vostrel::test::TempDir dir;
  write_file(dir.path() / "tasks", "a file where the tasks folder goes");
  auto result = copy_project_starter(dir.path(), "sample");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), error::ErrorKind::Fs);
  // The error names the path that blocked the copy, here the file standing where the folder should
  // be.
  EXPECT_EQ(result.error().path(), (dir.path() / "tasks").string());
  // Entries before "tasks" in name order were copied; the file stays.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sprints" / "SP-003.md"));
  EXPECT_EQ(read_file(dir.path() / "tasks"), "a file where the tasks folder goes");
}

TEST(CopyDirRecursive, PlacesEntriesRelativeToTheBase) {
  timestamp::ScopedClock clock([] { return kNow; });
  vostrel::test::TempDir dir;
  auto folder = bundle::find("project/sample/docs");
  ASSERT_TRUE(folder);
  // With base "project/sample", the entry "project/sample/docs/architecture/overview.md" lands at
  // "docs/architecture/overview.md" under the target.
  ASSERT_TRUE(copy_dir_recursive(*folder, "project/sample", dir.path(), kNow));
  auto files = files_below(dir.path());
  EXPECT_EQ(files.size(), 5u);
  EXPECT_TRUE(files.contains("docs/architecture/overview.md"));

  // A folder that does not lie under the given base is refused as an internal error.
  auto outside = copy_dir_recursive(*folder, "project/marketing", dir.path(), kNow);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind(), error::ErrorKind::Internal);
}

}  // namespace
}  // namespace vostrel::templates::starter
