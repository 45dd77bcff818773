/*
 * Tests creating and loading a project folder. It covers what init writes and in what key order,
 * canonical roots, refusal over an existing record, name and starter checks before anything is
 * created, and counters seeded by starters or by existing files. It also covers load errors that
 * name the record path and setters that save the record. snapshot() captures a whole tree, so a
 * failed init can be shown to change nothing. ScopedClock fixes the creation time, so the written
 * record can be compared byte for byte.
 */
#include "project/project.h"

#include <gtest/gtest.h>

#include <map>

#include "project/seed_counters_from_disk.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "unicode/unicode.h"

namespace vostrel::project {
namespace {

namespace stdfs = std::filesystem;

using vostrel::test::read_file;
using vostrel::test::write_file;

// Every entry below `root` with the bytes of each file ("/" for folders).
std::map<std::string, std::string> snapshot(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  if (!stdfs::exists(root)) return out;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    const std::string rel = stdfs::relative(entry.path(), root).string();
    // Folders map to "/", so a folder is never mistaken for a file; keys are paths relative to
    // root.
    out[rel] = entry.is_directory() ? "/" : read_file(entry.path());
  }
  return out;
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ProjectInit, ANewFolderGetsTheSevenFoldersTheRecordAndTheSixTemplates) {
  test::TempDir dir;
  const stdfs::path root = dir.path() / "deep" / "new";
  // The clock is fixed to a time with nanoseconds, and the saved record keeps all nine fraction
  // digits in the Z form.
  timestamp::ScopedClock clock([] { return *timestamp::parse_rfc3339("2024-03-09T14:05:00.123456789Z"); });
  // The missing parent folder "deep" is created as well.
  auto project = Project::init(root, "Demo");
  ASSERT_TRUE(project) << project.error().message();

  EXPECT_EQ(project->root, root);
  for (const char* folder : {"tasks", "docs", "sprints", "milestones", "epics", "assets", "attachments"})
    EXPECT_TRUE(stdfs::is_directory(root / folder)) << folder;
  for (const char* file : {"task/bug-report.md", "task/meeting-notes.md", "task/sprint.md",
                           "task/weekly-review.md", "doc/onboarding.md", "doc/readme.md"})
    EXPECT_TRUE(stdfs::is_regular_file(root / ".vostrel" / "templates" / file)) << file;

  const std::string text = read_file(root / "project.json");
  const std::string id = uuid::to_string(project->record.id);
  EXPECT_EQ(text, R"x({
  "id": ")x" + id + R"x(",
  "name": "Demo",
  "created_at": "2024-03-09T14:05:00.123456789Z",
  "settings": {},
  "custom_fields": [],
  "statuses": [],
  "schema_version": 2
})x");
  EXPECT_EQ(project->record.id.bytes[6] >> 4, 7);  // a version 7 UUID

  auto loaded = Project::load(root);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->record, project->record);
}

TEST(ProjectInit, TheRootIsMadeCanonical) {
  test::TempDir dir;
  stdfs::create_directories(dir.path() / "real");
  stdfs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  // The path passes through a symlink and a "..". Both are resolved, so init and a later load
  // report the real path.
  auto project = Project::init(dir.path() / "link" / "p" / ".." / "p", "Demo");
  ASSERT_TRUE(project) << project.error().message();
  EXPECT_EQ(project->root, dir.path() / "real" / "p");
  auto loaded = Project::load(dir.path() / "link" / "p");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->root, dir.path() / "real" / "p");
}

TEST(ProjectInit, AnExistingRecordFailsAndChangesNothingWithOrWithoutAStarter) {
  // Every combination of a project.json file or folder, with no starter or with "sample", must
  // fail with file_exists. Each must leave the whole tree, including notes.txt, exactly as it was.
  for (bool as_folder : {false, true}) {
    for (std::optional<std::string_view> starter :
         {std::optional<std::string_view>(), std::optional<std::string_view>("sample")}) {
      test::TempDir dir;
      const stdfs::path root = dir.path();
      if (as_folder) {
        stdfs::create_directory(root / "project.json");
      } else {
        write_file(root / "project.json", "{\"keep\": true}");
      }
      write_file(root / "notes.txt", "mine");
      const auto before = snapshot(root);
      auto project = Project::init_with_starter(root, "Demo", starter);
      ASSERT_FALSE(project);
      EXPECT_EQ(project.error().kind(), error::ErrorKind::Fs);
      EXPECT_EQ(project.error().os_error(), std::errc::file_exists);
      EXPECT_EQ(project.error().message(), "filesystem error at " + (root / "project.json").string() +
                                               ": project.json already exists at this root");
      EXPECT_EQ(snapshot(root), before) << as_folder << " " << starter.value_or("none");
    }
  }
}

TEST(ProjectInit, NameRulesAreCheckedBeforeAnythingIsCreated) {
  // ž is one scalar in two bytes and 😀 is one in four, so this name is 100 + 99 + 1 = 200 scalars
  // across 403 bytes; the limit counts scalars.
  const std::string name200 = repeat("ž", 100) + repeat("a", 99) + "😀";
  ASSERT_EQ(unicode::count_scalars(name200), 200u);
  struct Case {
    std::string name;
    std::optional<std::string_view> starter;
    std::string error;  // "" when accepted
  };
  // A name of a single space is accepted. Each rejected case, including an unknown starter, leaves
  // root uncreated.
  const Case cases[] = {
      {name200, std::nullopt, ""},
      {" ", std::nullopt, ""},
      {name200 + "ž", std::nullopt, "internal error: project name must be at most 200 characters"},
      {name200 + "ž", "sample", "internal error: project name must be at most 200 characters"},
      {"", std::nullopt, "internal error: project name must not be empty"},
      {"", "personal", "internal error: project name must not be empty"},
      {"bad \xff", std::nullopt, "internal error: project name must be valid UTF-8"},
      {"Demo", "nope", "internal error: unknown project starter: nope"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const stdfs::path root = dir.path() / "p";
    auto project = Project::init_with_starter(root, c.name, c.starter);
    if (c.error.empty()) {
      ASSERT_TRUE(project) << project.error().message();
      EXPECT_EQ(Project::load(root)->record.name, c.name);
    } else {
      ASSERT_FALSE(project) << c.name;
      EXPECT_EQ(project.error().message(), c.error);
      EXPECT_FALSE(stdfs::exists(root)) << c.error;
    }
  }
}

TEST(ProjectInit, StartersSeedTheCountersAndSampleGetsItsWorkflow) {
  struct Case {
    const char* starter;
    schema::Counters counters;
    std::size_t statuses;
  };
  // Counters are in task, epic, sprint, milestone order. Only sample adds statuses, five of them.
  const Case cases[] = {{"sample", {24, 3, 3, 4}, 5},
                        {"personal", {16, 3, 2, 3}, 0},
                        {"marketing", {22, 3, 2, 4}, 0},
                        {"empty", {0, 0, 0, 0}, 0}};
  for (const Case& c : cases) {
    test::TempDir dir;
    auto project = Project::init_with_starter(dir.path(), "Demo", c.starter);
    ASSERT_TRUE(project) << project.error().message();
    auto loaded = Project::load(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->record.counters, c.counters) << c.starter;
    EXPECT_EQ(loaded->record.statuses.size(), c.statuses) << c.starter;
  }
  test::TempDir dir;
  auto sample = Project::init_with_starter(dir.path(), "Demo", "sample");
  ASSERT_TRUE(sample);
  const std::string text = read_file(dir.path() / "project.json");
  // Only the review status carries label, color and icon; the others are written as an id alone.
  // counters sits just before schema_version at the end of the record.
  EXPECT_NE(text.find(R"x(  "statuses": [
    {
      "id": "todo"
    },
    {
      "id": "in-progress"
    },
    {
      "id": "blocked"
    },
    {
      "id": "review",
      "label": "In review",
      "color": "#8b5cf6",
      "icon": "rate_review"
    },
    {
      "id": "done"
    }
  ],
  "counters": {
    "task": 24,
    "epic": 3,
    "sprint": 3,
    "milestone": 4
  },
  "schema_version": 2
})x"),
            std::string::npos)
      << text;
}

TEST(ProjectInit, CountersAreSeededFromTheHighestExistingFile) {
  test::TempDir dir;
  write_file(dir.path() / "tasks" / "T-003.md", "x");
  write_file(dir.path() / "tasks" / "T-010.md", "x");
  // A "+" before the digits is accepted, so MS-+7 seeds the milestone counter to 7. Tasks take the
  // highest number, 10, not the file count.
  write_file(dir.path() / "milestones" / "MS-+7.md", "x");
  auto project = Project::init(dir.path(), "Demo");
  ASSERT_TRUE(project) << project.error().message();
  EXPECT_EQ(project->record.counters, (schema::Counters{10, 0, 0, 7}));
}

TEST(SeedCounters, MaxForAcceptsOnlyThePrefixedDecimalStem) {
  struct Case {
    std::vector<const char*> files;
    std::uint64_t expected;
  };
  // The stem after the kind's prefix must be decimal digits, optionally after one "+", and the
  // file must end in .md; leading zeros are ignored. A number past 2^64 - 1 is skipped rather than
  // wrapped, so that case yields 2. "T-5.md.md" leaves the stem "5.md", which is not decimal. A
  // lower-case prefix or another kind's prefix does not count.
  const Case cases[] = {
      {{"T-7.md"}, 7},
      {{"T-007.md"}, 7},
      {{"T-+7.md"}, 7},
      {{"T-001.md", "T-024.md", "T-3.md"}, 24},
      {{"notes.md", "T-.md", "T-12a.md", "t-3.md", "T-3.txt", "T--3.md", "T-+.md", "T-++3.md", "EPIC-9.md"},
       0},
      {{"T-18446744073709551615.md"}, 18446744073709551615ull},
      {{"T-18446744073709551616.md", "T-2.md"}, 2},
      {{"T-5.md.md"}, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const char* file : c.files) write_file(dir.path() / "tasks" / file, "x");
    EXPECT_EQ(seed_counters_from_disk::max_for(dir.path(), EntityKind::Task, "tasks"), c.expected)
        << c.files[0];
  }
  test::TempDir dir;
  EXPECT_EQ(seed_counters_from_disk::max_for(dir.path(), EntityKind::Task, "tasks"), 0u);
  stdfs::create_directories(dir.path() / "epics" / "EPIC-12.md");  // a folder counts too
  EXPECT_EQ(seed_counters_from_disk::max_for(dir.path(), EntityKind::Epic, "epics"), 12u);
  // A kind folder that leads out of the project seeds nothing.
  test::TempDir outside;
  write_file(outside.path() / "SP-40.md", "x");
  stdfs::create_directory_symlink(outside.path(), dir.path() / "sprints");
  EXPECT_EQ(seed_counters_from_disk::max_for(dir.path(), EntityKind::Sprint, "sprints"), 0u);
}

TEST(ProjectLoad, MissingOrMalformedRecordsNameTheRecordPath) {
  test::TempDir dir;
  const stdfs::path path = dir.path() / "project.json";
  auto missing = Project::load(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(missing.error().path(), path.string());

  // A record cut off before its closing brace is a Parse error. It names the record and carries
  // the reader's position.
  write_file(path,
             "{\n  \"id\": \"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b\",\n  \"name\": \"x\",\n"
             "  \"created_at\": \"2024-03-09T14:05:00Z\"\n");
  auto broken = Project::load(dir.path());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), error::ErrorKind::Parse);
  EXPECT_EQ(broken.error().path(), path.string());
  EXPECT_EQ(broken.error().text(), "EOF while parsing an object at line 5 column 0");

  // A complete record whose name holds a byte that is invalid in UTF-8 also fails as a Parse
  // error.
  write_file(path,
             "{\n  \"id\": \"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b\",\n  \"name\": \"bad \xff\",\n"
             "  \"created_at\": \"2024-03-09T14:05:00Z\"\n}");
  auto not_utf8 = Project::load(dir.path());
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind(), error::ErrorKind::Parse);
}

TEST(ProjectSetters, ReplaceSaveAndValidStatusIds) {
  test::TempDir dir;
  auto project = Project::init(dir.path(), "Demo");
  ASSERT_TRUE(project);
  // With no statuses saved, the valid ids are the four built-in ones.
  EXPECT_EQ(project->valid_status_ids(),
            (std::unordered_set<std::string>{"todo", "in-progress", "blocked", "done"}));

  ASSERT_TRUE(project->set_statuses({{"todo", {}, {}, {}}, {"done", "Done", {}, {}}, {"todo", {}, {}, {}}}));
  EXPECT_EQ(project->valid_status_ids(), (std::unordered_set<std::string>{"todo", "done"}));
  ASSERT_TRUE(project->set_custom_fields({{"f", "F", schema::CustomFieldKind::Checkbox, {}, false}}));
  ASSERT_TRUE(project->set_image("assets/project-image.png"));
  auto loaded = Project::load(dir.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->record, project->record);
  EXPECT_NE(read_file(dir.path() / "project.json").find("\"image\""), std::string::npos);

  // Clearing the image removes the key from the file rather than writing null.
  ASSERT_TRUE(project->set_image(std::nullopt));
  EXPECT_EQ(read_file(dir.path() / "project.json").find("\"image\""), std::string::npos);
}

TEST(ProjectSave, ASaveErrorKeepsTheNewValueInMemoryAndTheOldFile) {
  test::TempDir dir;
  auto project = Project::init(dir.path() / "p", "Demo");
  ASSERT_TRUE(project);
  const std::string before = read_file(dir.path() / "p" / "project.json");
  // A name with invalid UTF-8 cannot be serialised, so the next save fails with a Serde error. The
  // setter keeps its new image in memory, while the file keeps its old bytes.
  project->record.name = "bad \xff";
  auto saved = project->set_image("assets/project-image.png");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), error::ErrorKind::Serde);
  EXPECT_EQ(project->record.image, "assets/project-image.png");
  EXPECT_EQ(read_file(dir.path() / "p" / "project.json"), before);
}

}  // namespace
}  // namespace vostrel::project
