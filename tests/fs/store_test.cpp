/*
 * Exercises the store layer, which maps each entity kind to its folder under a project root and
 * lists, writes, rewrites, reads and deletes the markdown files there. Listings keep only the
 * exact .md extension, sorted by name bytes. Writes serialise through the parser and create a
 * missing kind folder. Rewrites go back to the path that was read but must stay inside the kind's
 * folder, and reads are bounded strict text that is then parsed. A path that leads outside the
 * root fails as an Fs error saying it escapes the project root. Small helpers build ids and tasks
 * and flatten file trees for comparison.
 */
#include "fs/store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "parser/epic.h"
#include "parser/reader.h"
#include "parser/task_writer.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::fs {
namespace {

namespace stdfs = std::filesystem;

// Dereferences without a check, so only ids known to parse may be passed.
parser::id::EntityId eid(std::string_view text) { return *parser::id::EntityId::parse(text); }

parser::task::TaskFile task(std::string_view id, std::string title) {
  // The body is fixed, so two tasks with the same id and title serialise identically.
  return parser::task::TaskFile{parser::task::TaskMetadata(eid(id), std::move(title)), "Body\n"};
}

using vostrel::test::read_file;

// Writes one byte just so the file exists; the content is never looked at.
void touch(const stdfs::path& path) { std::ofstream(path) << "x"; }

std::vector<std::string> names(const std::vector<stdfs::path>& paths) {
  std::vector<std::string> out;
  // Keeps only the last component, so listings compare without the temporary folder's path.
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

// Every entry under root, folders included, as relative paths sorted so that iteration order does
// not matter. A stray file left by a write would show up here.
std::vector<std::string> tree(const stdfs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    out.push_back(stdfs::relative(entry.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ListMdFiles, KeepsExactMdExtensionSortedByNameBytes) {
  test::TempDir dir;
  // Created in an order unlike the expected one; the listing must not depend
  // on the order the file system hands entries out.
  for (const char* name : {"b.md", "notes.txt", "c.MD", "a.md", "A.md", "T-2.md", "T-010.md", ".md",
                           ".notes.md", "README", "x.md.bak"})
    touch(dir.path() / name);
  // A folder whose name ends in .md is listed like a file, as the expected list shows.
  stdfs::create_directory(dir.path() / "archive.md");
  stdfs::create_directory(dir.path() / "sub");
  // The nested file stays out: only the folder's own entries are listed.
  touch(dir.path() / "sub" / "nested.md");

  auto listed = list_md_files(dir.path());
  ASSERT_TRUE(listed) << listed.error().message();
  // Byte order puts '.' before capitals before lower case, and "T-010" before "T-2" because '0' is
  // less than '2'. "c.MD", "x.md.bak", the bare ".md" and non-.md names are absent.
  EXPECT_EQ(names(*listed), (std::vector<std::string>{".notes.md", "A.md", "T-010.md", "T-2.md", "a.md",
                                                      "archive.md", "b.md"}));
  // Entries are full paths joined onto the folder, not bare names.
  EXPECT_EQ(listed->front(), dir.path() / ".notes.md");
}

TEST(ListMdFiles, TheSpecifiedFolderListsCapitalsFirstAndLeavesOtherExtensionsOut) {
  test::TempDir dir;
  for (const char* name : {"b.md", "A.md", "a.md", "notes.txt", "c.MD"}) touch(dir.path() / name);
  auto listed = list_md_files(dir.path());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed,
            (std::vector<stdfs::path>{dir.path() / "A.md", dir.path() / "a.md", dir.path() / "b.md"}));
}

TEST(ListMdFiles, AMissingFolderOrAFileIsAnFsErrorNamingIt) {
  test::TempDir dir;
  touch(dir.path() / "file.md");
  // A missing folder and a regular file in its place both fail, and the error path is the folder
  // as given.
  for (const stdfs::path& folder : {dir.path() / "missing", dir.path() / "file.md"}) {
    auto listed = list_md_files(folder);
    ASSERT_FALSE(listed) << folder;
    EXPECT_EQ(listed.error().kind(), error::ErrorKind::Fs);
    EXPECT_EQ(listed.error().path(), folder.string());
  }
}

TEST(ListKind, MissingOrEmptyFolderGivesAnEmptyList) {
  test::TempDir dir;
  // Unlike list_md_files, a per-kind listing treats a missing kind folder as an empty list rather
  // than an error.
  auto none = list_sprints(dir.path());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  stdfs::create_directory(dir.path() / "sprints");
  auto empty = list_sprints(dir.path());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ListKind, EachKindListsItsOwnFolderIncludingMdSubfolders) {
  test::TempDir dir;
  for (const char* folder : {"epics", "sprints", "milestones"}) stdfs::create_directory(dir.path() / folder);
  touch(dir.path() / "epics" / "EPIC-002.md");
  touch(dir.path() / "epics" / "EPIC-001.md");
  // The .md-named subfolder is included and sorts after the EPIC files, since 'E' is less than
  // 'a'.
  stdfs::create_directory(dir.path() / "epics" / "archive.md");
  touch(dir.path() / "sprints" / "SP-001.md");
  touch(dir.path() / "milestones" / "MS-001.md");

  EXPECT_EQ(names(*list_epics(dir.path())),
            (std::vector<std::string>{"EPIC-001.md", "EPIC-002.md", "archive.md"}));
  EXPECT_EQ(*list_sprints(dir.path()), std::vector<stdfs::path>{dir.path() / "sprints" / "SP-001.md"});
  EXPECT_EQ(*list_milestones(dir.path()), std::vector<stdfs::path>{dir.path() / "milestones" / "MS-001.md"});
}

TEST(WriteEntity, EpicWriteCreatesTheFolderAndWritesTheSerialisedText) {
  test::TempDir dir;
  parser::epic::EpicFile epic{parser::epic::EpicMetadata(eid("EPIC-001"), "Launch"), "Why\n"};
  // The file name comes from the epic's id, and epics/ is created under the root.
  auto written = write_epic(dir.path(), epic);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, dir.path() / "epics" / "EPIC-001.md");
  EXPECT_EQ(read_file(*written), parser::epic::serialize_epicfile(epic));
  auto back = read_epic(*written);
  ASSERT_TRUE(back) << back.error().message();
  // Reading back the written file gives an equal epic, so serialising and parsing round-trip.
  EXPECT_EQ(*back, epic);
}

// git keeps no empty folder, so a clone made before the first task lacks it.
TEST(WriteEntity, TaskWriteMakesAMissingTasksFolder) {
  test::TempDir dir;
  auto written = write_task(dir.path(), task("T-001", "First"));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, dir.path() / "tasks" / "T-001.md");
  EXPECT_EQ(read_file(*written), parser::task::serialize_taskfile(task("T-001", "First")));
}

TEST(WriteEntity, TaskWriteReplacesTheFileNamedByItsId) {
  test::TempDir dir;
  stdfs::create_directory(dir.path() / "tasks");
  ASSERT_TRUE(write_task(dir.path(), task("T-001", "First")));
  auto written = write_task(dir.path(), task("T-001", "Renamed"));
  ASSERT_TRUE(written);
  auto back = read_task(*written);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->metadata.title, "Renamed");
  // Only one task file exists after the second write: it replaced the first rather than adding a
  // sibling.
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"tasks", "tasks/T-001.md"}));
}

TEST(WriteEntity, RewriteGoesBackToThePathThatWasReadWhateverTheIdSays) {
  test::TempDir dir;
  stdfs::create_directories(dir.path() / "tasks");
  const stdfs::path read_from = dir.path() / "tasks" / "old-name.md";
  // The file name does not match the id T-001, yet the write lands at read_from and no T-001.md
  // appears.
  auto written = write_task_at(dir.path(), read_from, task("T-001", "Moved id"));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, read_from);
  EXPECT_EQ(read_file(read_from), parser::task::serialize_taskfile(task("T-001", "Moved id")));
  EXPECT_FALSE(stdfs::exists(dir.path() / "tasks" / "T-001.md"));

  parser::epic::EpicFile epic{parser::epic::EpicMetadata(eid("EPIC-009"), "E"), ""};
  // Here the epics folder does not exist yet and the id EPIC-009 differs from the name. The write
  // still succeeds at the given path.
  auto epic_written = write_epic_at(dir.path(), dir.path() / "epics" / "EPIC-001.md", epic);
  ASSERT_TRUE(epic_written) << epic_written.error().message();
  EXPECT_EQ(*epic_written, dir.path() / "epics" / "EPIC-001.md");
}

TEST(WriteEntity, RewriteRefusesAPathOutsideTheKindsFolder) {
  test::TempDir dir;
  stdfs::create_directories(dir.path() / "tasks");
  stdfs::create_directories(dir.path() / "epics");
  // Three ways out: another kind's folder, a ".." step leaving tasks/, and a relative path above
  // the root. Each is refused, naming the path as given.
  for (const stdfs::path& target : {dir.path() / "epics" / "EPIC-001.md",
                                    dir.path() / "tasks" / ".." / "x.md", stdfs::path("../../outside.md")}) {
    auto written = write_task_at(dir.path(), target, task("T-001", "x"));
    ASSERT_FALSE(written) << target;
    EXPECT_EQ(written.error().message(),
              "filesystem error at " + target.string() + ": path escapes project root");
  }
  // The refused writes created nothing.
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"epics", "tasks"}));
}

TEST(DeleteEntity, RemovesTheFileAndAMissingFileIsAnFsErrorNamingThePath) {
  test::TempDir dir;
  stdfs::create_directories(dir.path() / "milestones");
  touch(dir.path() / "milestones" / "MS-001.md");
  // Deleting removes only the file; the milestones folder stays.
  ASSERT_TRUE(delete_milestone(dir.path(), eid("MS-001")));
  EXPECT_FALSE(stdfs::exists(dir.path() / "milestones" / "MS-001.md"));
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "milestones"));

  // Unlike remove_if_present, deleting an absent entity is an error. It names tasks/T-404.md with
  // no_such_file_or_directory.
  auto missing = delete_task(dir.path(), eid("T-404"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(missing.error().path(), (dir.path() / "tasks" / "T-404.md").string());
  EXPECT_EQ(missing.error().os_error(), std::errc::no_such_file_or_directory);
}

TEST(DeleteEntity, ALinkLeadingOutIsRefusedAndNothingIsRemoved) {
  test::TempDir dir;
  const stdfs::path root = dir.path() / "project";
  const stdfs::path outside = dir.path() / "outside";
  stdfs::create_directories(root / "milestones");
  stdfs::create_directories(outside);
  touch(outside / "T-001.md");
  touch(outside / "MS-001.md");
  // tasks is a link to a folder outside the root, and the milestone file is itself a link out.
  // Both deletes must be refused by the guard.
  stdfs::create_directory_symlink(outside, root / "tasks");
  stdfs::create_symlink(outside / "MS-001.md", root / "milestones" / "MS-001.md");

  auto task_deleted = delete_task(root, eid("T-001"));
  ASSERT_FALSE(task_deleted);
  EXPECT_EQ(task_deleted.error().message(),
            "filesystem error at " + (root / "tasks" / "T-001.md").string() + ": path escapes project root");
  auto milestone_deleted = delete_milestone(root, eid("MS-001"));
  ASSERT_FALSE(milestone_deleted);
  EXPECT_EQ(milestone_deleted.error().text(), "path escapes project root");
  EXPECT_TRUE(stdfs::exists(outside / "T-001.md"));
  // The refused link is left in place.
  EXPECT_TRUE(stdfs::is_symlink(root / "milestones" / "MS-001.md"));
  // A file link inside a real kind folder is still listed under its in-root path.
  EXPECT_EQ(list_milestones(root), std::vector<stdfs::path>{root / "milestones" / "MS-001.md"});
  // A kind folder leading out is not listed either.
  stdfs::create_directory_symlink(outside, root / "epics");
  auto epics = list_epics(root);
  // When the kind folder itself leads out, listing fails instead of returning entries.
  ASSERT_FALSE(epics);
  EXPECT_EQ(epics.error().text(), "path escapes project root");
}

TEST(ReadEntity, ReadsBoundedStrictTextThenParsesNamingThePath) {
  test::TempDir dir;
  const stdfs::path good = dir.path() / "T-001.md";
  std::ofstream(good) << "---\nid: T-001\ntitle: x\n---\nbody";
  auto file = read_task(good);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->body, "body");
  // The 0xFF byte in the title fails the strict text read, so parsing is never reached.
  std::ofstream(dir.path() / "bad.md") << "---\nid: T-001\ntitle: \xFF\n---\n";
  std::ofstream(dir.path() / "nofm.md") << "no front matter";

  struct Case {
    Result<std::string> got;  // the error message
    std::string expected;
  };
  // Success becomes "read" and failure its message, so both outcomes compare as one string.
  auto message = [](const auto& result) -> Result<std::string> {
    if (result) return "read";
    return result.error().message();
  };
  const std::string at = "filesystem error at " + dir.path().string();
  // Read failures are filesystem errors naming the path. Only a file that reads fine but lacks
  // front matter gives a parse error, which shows the read comes before the parse.
  const Case cases[] = {
      {message(read_task(dir.path() / "T-404.md")), at + "/T-404.md: No such file or directory (os error 2)"},
      {message(read_sprint(dir.path() / "SP-1.md")), at + "/SP-1.md: No such file or directory (os error 2)"},
      {message(read_task(dir.path() / "bad.md")), at + "/bad.md: stream did not contain valid UTF-8"},
      {message(read_doc(dir.path() / "bad.md")), at + "/bad.md: stream did not contain valid UTF-8"},
      {message(read_epic(dir.path())), at + ": Is a directory (os error 21)"},
      {message(read_milestone(dir.path() / "nofm.md")),
       "parse error in " + (dir.path() / "nofm.md").string() + ": missing frontmatter"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace vostrel::fs
