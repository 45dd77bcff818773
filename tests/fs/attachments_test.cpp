/*
 * Tests the attachment helpers: sanitize_filename trims a name and applies its refusals in a fixed
 * order, and sanitize_new_filename adds one more rule after them. The fixture gives a project
 * folder holding project.json, a task id and a uuid. store_attachment_bytes writes to
 * attachments/<task>/<uuid>__<name> under the root, and attachment_rel_path gives the same path in
 * relative form. read_attachment_by_rel and task_folder_place refuse any path that would leave the
 * project root, whether through ".." or through symlinks.
 */
#include "fs/attachments.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace vostrel::fs::attachments {
namespace {

namespace stdfs = std::filesystem;

// Order shows in the cases: " .env" is trimmed first and then hits the leading-dot rule, ".." hits
// that rule before the '..' rule, and a tab or newline inside the name is not trimmed, so it
// counts as a control character while DEL (0x7F) passes.
TEST(SanitizeFilename, TrimsAndRefusesInTheFixedOrder) {
  struct Case {
    std::string name;
    std::string result;  // the sanitised name, or the error message
  };
  const Case cases[] = {
      {"  report.pdf ", "report.pdf"},
      {"\xC2\xA0notes.txt\t", "notes.txt"},  // Unicode white space (U+00A0)
      {"r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80.txt", "r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80.txt"},
      {"Mixed Case\x7F.TXT", "Mixed Case\x7F.TXT"},  // DEL is allowed
      {"a.b.c", "a.b.c"},
      {"", "internal error: attachment filename empty"},
      {" \t\n ", "internal error: attachment filename empty"},
      {" .env", "internal error: attachment filename cannot start with '.'"},
      {"..", "internal error: attachment filename cannot start with '.'"},
      {"a/b", "internal error: attachment filename must not contain path separators"},
      {"a\\b", "internal error: attachment filename must not contain path separators"},
      {"a..b", "internal error: attachment filename must not contain '..'"},
      {"a\tb", "internal error: attachment filename contains control characters"},
      {"a\nb", "internal error: attachment filename contains control characters"},
      {std::string("a\0b", 3), "internal error: attachment filename contains control characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = sanitize_filename(c.name);
    EXPECT_EQ(got ? *got : got.error().message(), c.result);
  }
}

// A name being attached now also keeps clear of the temporary files' mark,
// checked after the other rules; a name stored before that rule still passes
// sanitize_filename, so its file can be found and removed.
TEST(SanitizeNewFilename, RefusesTheTemporaryMarkAfterTheOtherRules) {
  struct Case {
    std::string name;
    std::string result;  // the sanitised name, or the error message
  };
  // "build.vostrel-tmp" passes because the mark needs its trailing dash. For ".vostrel-tmp-1" and
  // "a/b.vostrel-tmp-1" the earlier dot and separator rules report first.
  const Case cases[] = {
      {" report.pdf ", "report.pdf"},
      {"build.vostrel-tmp", "build.vostrel-tmp"},
      {"build.vostrel-tmp-1-0123456789abcdef",
       "internal error: attachment filename must not contain '.vostrel-tmp-'"},
      {"a.vostrel-tmp-", "internal error: attachment filename must not contain '.vostrel-tmp-'"},
      {".vostrel-tmp-1", "internal error: attachment filename cannot start with '.'"},
      {"a/b.vostrel-tmp-1", "internal error: attachment filename must not contain path separators"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = sanitize_new_filename(c.name);
    EXPECT_EQ(got ? *got : got.error().message(), c.result);
  }
  // The older check accepts the name the new one refuses, so a file stored under it can still be
  // reached.
  auto stored = sanitize_filename("build.vostrel-tmp-1-0123456789abcdef");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(*stored, "build.vostrel-tmp-1-0123456789abcdef");
}

class AttachmentFiles : public ::testing::Test {
 protected:
  // Both parses are dereferenced directly, since the literals are valid. project.json holds "{}"
  // so tests can read a known file at the root.
  AttachmentFiles()
      : task_(*parser::id::EntityId::parse("T-007")),
        id_(*uuid::parse("0190a5b2-7c3d-7e4f-8a1b-2c3d4e5f6a7b")) {
    std::ofstream(tmp_.path() / "project.json") << "{}";
  }

  test::TempDir tmp_;
  parser::id::EntityId task_;
  uuid::Uuid id_;
};

TEST_F(AttachmentFiles, StoredFileAndRelativeFormAgree) {
  EXPECT_EQ(attachment_rel_path(task_, id_, "notes.txt"),
            "attachments/T-007/0190a5b2-7c3d-7e4f-8a1b-2c3d4e5f6a7b__notes.txt");
  // The name is trimmed before it is used, and the absolute path of the stored file is returned.
  auto stored = store_attachment_bytes(tmp_.path(), task_, id_, "  notes.txt ", "hello");
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_EQ(*stored, tmp_.path() / attachment_rel_path(task_, id_, "notes.txt"));
  EXPECT_EQ(read_attachment_by_rel(tmp_.path(), attachment_rel_path(task_, id_, "notes.txt")), "hello");
  // Storing again replaces the bytes.
  ASSERT_TRUE(store_attachment_bytes(tmp_.path(), task_, id_, "notes.txt", "bye").has_value());
  // lexically_relative turns the returned absolute path back into the relative form the reader
  // takes.
  EXPECT_EQ(read_attachment_by_rel(tmp_.path(), stored->lexically_relative(tmp_.path())), "bye");
}

TEST_F(AttachmentFiles, BadNamesAreRefusedBeforeAnythingIsWritten) {
  auto stored = store_attachment_bytes(tmp_.path(), task_, id_, "sub/x", "x");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message(), "internal error: attachment filename must not contain path separators");
  // The name is checked before any folder is made, so not even attachments exists afterwards.
  EXPECT_FALSE(stdfs::exists(tmp_.path() / "attachments"));
}

TEST_F(AttachmentFiles, ReadingStaysInsideTheProject) {
  // This resolves to project.json inside the root even though no attachments folder exists here,
  // so ".." that stays inside is accepted.
  EXPECT_EQ(read_attachment_by_rel(tmp_.path(), "attachments/T-007/../../project.json"), "{}");
  auto up = read_attachment_by_rel(tmp_.path(), "../project.json");
  ASSERT_FALSE(up.has_value());
  // text() gives only the cause, without the "filesystem error at" prefix and path that message()
  // adds.
  EXPECT_EQ(up.error().text(), "path escapes project root");
  auto missing = read_attachment_by_rel(tmp_.path(), "attachments/none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "filesystem error at " +
                                           (tmp_.path() / "attachments" / "none").string() +
                                           ": No such file or directory (os error 2)");
}

TEST_F(AttachmentFiles, AnAttachmentsFolderLinkedOutsideIsRefused) {
  test::TempDir outside;
  // The attachments folder itself is a link out of the project, so the store is refused and
  // nothing is written to the outside folder.
  stdfs::create_directory_symlink(outside.path(), tmp_.path() / "attachments");
  auto stored = store_attachment_bytes(tmp_.path(), task_, id_, "notes.txt", "x");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().text(), "path escapes project root");
  EXPECT_TRUE(stdfs::is_empty(outside.path()));
}

TEST_F(AttachmentFiles, ReadingThroughALinkLeadingOutIsRefused) {
  test::TempDir outside;
  std::ofstream(outside.path() / "secret.txt") << "secret";
  const stdfs::path folder = tmp_.path() / "attachments" / "T-007";
  stdfs::create_directories(folder);
  // Three ways out: a file link to an outside file, a link to a device, and a task folder that
  // links out. Each is refused, and the message names the path as given under the root.
  stdfs::create_symlink(outside.path() / "secret.txt", folder / "a__secret.txt");
  stdfs::create_symlink("/dev/zero", folder / "a__zero.bin");
  stdfs::create_directory_symlink(outside.path(), tmp_.path() / "attachments" / "T-008");
  for (const char* rel :
       {"attachments/T-007/a__secret.txt", "attachments/T-007/a__zero.bin", "attachments/T-008/secret.txt"}) {
    SCOPED_TRACE(rel);
    auto read = read_attachment_by_rel(tmp_.path(), rel);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(),
              "filesystem error at " + (tmp_.path() / rel).string() + ": path escapes project root");
  }
}

// Where to look whether a task's attachment folder place is taken: a link
// at the task folder's own name is given to be looked at (never followed),
// whether it leads out of the project or to nothing; an attachments folder
// leading out is refused as the task folder's guard refuses it.
TEST_F(AttachmentFiles, ThePlaceOfALinkedTaskFolderIsGivenButNotThatOfALinkedAttachmentsFolder) {
  test::TempDir outside;
  const stdfs::path attachments = tmp_.path() / "attachments";
  stdfs::create_directories(attachments);
  // T-008 links out of the project, T-009 links to a missing target and T-007 does not exist; each
  // still gets attachments/<task> as its place.
  stdfs::create_directory_symlink(outside.path(), attachments / "T-008");
  stdfs::create_directory_symlink(tmp_.path() / "gone", attachments / "T-009");
  for (const char* task : {"T-007", "T-008", "T-009"}) {
    SCOPED_TRACE(task);
    auto place = task_folder_place(tmp_.path(), *parser::id::EntityId::parse(task));
    ASSERT_TRUE(place.has_value()) << place.error().message();
    EXPECT_EQ(*place, attachments / task);
  }

  test::TempDir linked;
  // Here the attachments folder itself links out, so even the place of a task that does not exist
  // is refused.
  stdfs::create_directory_symlink(outside.path(), linked.path() / "attachments");
  auto refused = task_folder_place(linked.path(), task_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "filesystem error at " +
                                           (linked.path() / "attachments" / "T-007").string() +
                                           ": path escapes project root");
}

TEST_F(AttachmentFiles, AnAttachmentThatIsNotARegularFileIsAnFsError) {
  const stdfs::path folder = tmp_.path() / "attachments" / "T-007";
  // A folder and a FIFO stand where attachments would be: the FIFO gives the text "not a regular
  // file", while the folder gives is_a_directory as its os error.
  stdfs::create_directories(folder / "a__dir");
  ASSERT_EQ(::mkfifo((folder / "a__fifo").c_str(), 0600), 0);
  auto fifo = read_attachment_by_rel(tmp_.path(), "attachments/T-007/a__fifo");
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error().text(), "not a regular file");
  auto dir = read_attachment_by_rel(tmp_.path(), "attachments/T-007/a__dir");
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().os_error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace vostrel::fs::attachments
