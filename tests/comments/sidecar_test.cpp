/*
 * Tests the per-task comment sidecar: a JSON Lines file under `.vostrel/comments/<task id>.jsonl`.
 * `read_all` parses it into comments, `read_raw` returns its bytes or nothing, and `write_all`
 * replaces it with one compact line per comment. `sidecar_path` and `sidecar_place` say where that
 * file is. Each test uses a new temporary directory as the project root, and covers the line
 * format, line-numbered parse errors, byte-order marks, links leading out of the project,
 * non-regular files, and the JSON and schema of `Comment`.
 */
#include "comments/sidecar.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "json/schema.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::comments {
namespace {

namespace stdfs = std::filesystem;

// Both helpers unwrap a parse result. Every literal passed to them in this file is a well-formed
// id or RFC 3339 time.
parser::id::EntityId eid(std::string_view text) { return *parser::id::EntityId::parse(text); }
timestamp::Timestamp ts(std::string_view text) { return *timestamp::parse_rfc3339(text); }

constexpr std::string_view kId = "018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b";

// Every comment built here shares one id, task and author, and has no `updated_at`, so only body
// and creation time vary.
Comment comment(std::string body, std::string_view created) {
  return Comment{*uuid::parse(kId), "T-001", "ana", std::move(body), ts(created), std::nullopt};
}

using vostrel::test::read_file;
using vostrel::test::write_file;

class Sidecar : public ::testing::Test {
 protected:
  stdfs::path sidecar() const { return sidecar_path(dir_.path(), eid("T-001")).value(); }
  test::TempDir dir_;
};

TEST_F(Sidecar, LivesInTheHiddenCommentsFolder) {
  EXPECT_EQ(sidecar(), dir_.path() / ".vostrel" / "comments" / "T-001.jsonl");
}

// With no sidecar, `read_all` succeeds with an empty list, and `read_raw` succeeds with an empty
// optional. That keeps "no file" apart from an empty file.
TEST_F(Sidecar, NoFileMeansNoCommentsAndNoRawBytes) {
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
  auto raw = read_raw(dir_.path(), eid("T-001"));
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->has_value());
}

// Worked case: created at 14:05:00.250+01:00, the comment is written as 13:05:00.250Z. Fractions
// keep their digits (.250, .000001). A quote, a newline and a control byte are escaped, non-ASCII
// letters stay raw, and an absent `updated_at` is left out. Keys follow field order, unlike
// `serialize()`, and reading back gives equal comments.
TEST_F(Sidecar, WritesOneCompactLinePerCommentInFieldOrder) {
  Comment first = comment("Hi \"there\"\nžluť \x01", "2024-03-09T14:05:00.250+01:00");
  Comment edited = comment("second", "2024-03-09T14:05:00Z");
  edited.updated_at = ts("2024-03-10T08:00:00.000001Z");
  auto path = write_all(dir_.path(), eid("T-001"), {first, edited});
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, sidecar());
  EXPECT_EQ(
      read_file(sidecar()),
      R"x({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"ana","body":"Hi \"there\"\nžluť \u0001","created_at":"2024-03-09T13:05:00.250Z"}
{"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"ana","body":"second","created_at":"2024-03-09T14:05:00Z","updated_at":"2024-03-10T08:00:00.000001Z"}
)x");
  auto back = read_all(dir_.path(), eid("T-001"));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, (std::vector<Comment>{first, edited}));
  auto raw = read_raw(dir_.path(), eid("T-001"));
  ASSERT_TRUE(raw && raw->has_value());
  EXPECT_EQ(**raw, read_file(sidecar()));
}

// Writing an empty list truncates the file to nothing instead of deleting it, and an empty file
// reads as no comments.
TEST_F(Sidecar, AnEmptyListLeavesAnEmptyFileThatReadsAsNoComments) {
  ASSERT_TRUE(write_all(dir_.path(), eid("T-001"), {comment("x", "2024-01-01T00:00:00Z")}));
  ASSERT_TRUE(write_all(dir_.path(), eid("T-001"), {}));
  EXPECT_EQ(read_file(sidecar()), "");
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
}

// The reader accepts CRLF and whitespace-only lines, an uppercase UUID without hyphens, a
// `task_id` that is not a valid id, and any offset: 16:05+02:00 equals 14:05Z. A null `updated_at`
// means absent. A line may also be a positional array. The unknown key `mood` is ignored and is
// gone after the next write.
TEST_F(Sidecar, ReadsCrlfBlankLinesOtherOffsetsAndDropsUnknownKeysOnTheNextWrite) {
  write_file(
      sidecar(),
      "\r\n"
      R"({"id":"018F3A2B4C5D7E6F8A9B0C1D2E3F4A5B","task_id":"not an id!","author":"a","body":"b","created_at":"2024-03-09T16:05:00+02:00","updated_at":null,"mood":"happy"})"
      "\r\n   \t\r\n"
      R"(["018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","T-001","c","d","2024-03-09T14:05:00Z"])"
      "\n");
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].id, *uuid::parse(kId));
  EXPECT_EQ((*all)[0].task_id, "not an id!");
  EXPECT_EQ((*all)[0].created_at, ts("2024-03-09T14:05:00Z"));
  EXPECT_FALSE((*all)[0].updated_at);
  EXPECT_EQ((*all)[1].author, "c");

  ASSERT_TRUE(write_all(dir_.path(), eid("T-001"), *all));
  EXPECT_EQ(read_file(sidecar()).find("mood"), std::string::npos);
}

TEST_F(Sidecar, ABadLineIsAParseErrorNamingItsNumberCountingBlankLines) {
  const std::string good =
      R"({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"a","body":"b","created_at":"2024-03-09T14:05:00Z"})";
  struct Case {
    std::string line;
    std::string detail;
  };
  const Case cases[] = {
      {R"({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"a","created_at":"2024-03-09T14:05:00Z"})",
       "line 5: missing field `body` at line 1 column 112"},
      {R"({"id":"x","id":"y"})", "line 5: UUID parsing failed: "},
      {R"({"body":"a","body":"b"})", "line 5: duplicate field `body` at line 1 column 18"},
      {good + " " + good, "line 5: trailing characters at line 1 column 125"},
      {R"("just text")",
       "line 5: invalid type: string \"just text\", expected struct Comment at line 1 column 11"},
      {R"(["018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","T-001"])",
       "line 5: invalid length 2, expected struct Comment with 6 elements at line 1 column 48"},
  };
  for (const Case& c : cases) {
    // Line numbering counts blank lines: the good line is 1, the blank lines are 2 and 3, the good
    // line is 4, and the bad line is 5. The column in each detail counts within that one line.
    write_file(sidecar(), good + "\n\n\r\n" + good + "\r\n" + c.line + "\n" + good + "\n");
    auto all = read_all(dir_.path(), eid("T-001"));
    ASSERT_FALSE(all) << c.line;
    EXPECT_EQ(all.error().kind(), error::ErrorKind::Parse);
    EXPECT_EQ(all.error().path(), sidecar().string());
    EXPECT_EQ(all.error().text().substr(0, c.detail.size()), c.detail) << all.error().text();
  }
}

// A sidecar saved by an editor that writes a byte-order mark: the mark is
// skipped once, at the start of the file, and the first line's columns
// count from after it; the next write leaves it out.
TEST_F(Sidecar, AByteOrderMarkAtTheStartIsSkipped) {
  // The UTF-8 byte-order mark.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string good =
      R"({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"a","body":"b","created_at":"2024-03-09T14:05:00Z"})";
  // Only the first line starts with the mark, yet both lines read as the same comment. Rewriting
  // them drops the mark.
  write_file(sidecar(), bom + good + "\r\n" + good + "\n");
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0], (*all)[1]);
  ASSERT_TRUE(write_all(dir_.path(), eid("T-001"), *all));
  EXPECT_EQ(read_file(sidecar()), good + "\n" + good + "\n");

  const struct {
    std::string text;
    std::string detail;
  } failures[] = {
      {bom + R"({"body":"a","body":"b"})" + "\n", "line 1: duplicate field `body` at line 1 column 18"},
      {good + "\n" + bom + good + "\n", "line 2: expected value at line 1 column 1"},
      {bom + bom + good + "\n", "line 1: expected value at line 1 column 1"},
  };
  for (const auto& c : failures) {
    write_file(sidecar(), c.text);
    auto bad = read_all(dir_.path(), eid("T-001"));
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error().text(), c.detail);
  }
}

// Bytes that are not UTF-8 are a filesystem error, not a parse error, and the error names the
// sidecar's path.
TEST_F(Sidecar, ASidecarThatIsNotUtf8IsAnFsError) {
  write_file(sidecar(), "\xff\xfe\n");
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind(), error::ErrorKind::Fs);
  EXPECT_EQ(all.error().path(), sidecar().string());
}

// A body with invalid UTF-8 cannot be written as JSON. `write_all` fails with a serialization
// error, and the earlier file is left byte for byte as it was.
TEST_F(Sidecar, ACommentThatCannotBeWrittenAsJsonLeavesThePreviousSidecar) {
  ASSERT_TRUE(write_all(dir_.path(), eid("T-001"), {comment("kept", "2024-01-01T00:00:00Z")}));
  const std::string before = read_file(sidecar());
  auto written = write_all(dir_.path(), eid("T-001"), {comment("bad \xff", "2024-01-01T00:00:00Z")});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), error::ErrorKind::Serde);
  EXPECT_EQ(read_file(sidecar()), before);
}

// The sidecar folder or file leading out of the project: nothing is read
// from or written to the outside file.
TEST_F(Sidecar, ALinkLeadingOutOfTheProjectIsRefusedForReadsAndWrites) {
  // Two layouts are tested. In the first, the sidecar file itself links to a file outside (T-002).
  // In the second, the whole comments folder links to a folder outside (T-001).
  const stdfs::path outside = dir_.path() / "outside";
  const std::string secret =
      R"({"id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001","author":"x","body":"secret","created_at":"2024-01-01T00:00:00Z"})";
  write_file(outside / "T-001.jsonl", secret + "\n");
  write_file(outside / "other.jsonl", secret + "\n");
  const stdfs::path project = dir_.path() / "project";
  stdfs::create_directories(project / ".vostrel" / "comments");
  stdfs::create_symlink(outside / "other.jsonl", project / ".vostrel" / "comments" / "T-002.jsonl");
  const stdfs::path linked_folder = dir_.path() / "linked";
  stdfs::create_directories(linked_folder / ".vostrel");
  stdfs::create_directory_symlink(outside, linked_folder / ".vostrel" / "comments");

  struct Case {
    stdfs::path root;
    const char* task;
  };
  for (const Case& c : {Case{project, "T-002"}, Case{linked_folder, "T-001"}}) {
    SCOPED_TRACE(c.root);
    const stdfs::path named = c.root / ".vostrel" / "comments" / (std::string(c.task) + ".jsonl");
    auto all = read_all(c.root, eid(c.task));
    ASSERT_FALSE(all);
    // In both layouts, reads and writes fail with "path escapes project root". The error from
    // `read_all` also names the sidecar's path.
    EXPECT_EQ(all.error().message(), "filesystem error at " + named.string() + ": path escapes project root");
    auto raw = read_raw(c.root, eid(c.task));
    ASSERT_FALSE(raw);
    EXPECT_EQ(raw.error().text(), "path escapes project root");
    auto written = write_all(c.root, eid(c.task), {comment("new", "2024-01-01T00:00:00Z")});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "path escapes project root");
  }
  // The outside files still hold their first content, and the outside folder still has exactly its
  // two files, so no write reached it.
  EXPECT_EQ(read_file(outside / "T-001.jsonl"), secret + "\n");
  EXPECT_EQ(read_file(outside / "other.jsonl"), secret + "\n");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(outside), stdfs::directory_iterator()), 2);
}

// Where to look whether a task's sidecar place is taken: a link at the
// sidecar's own name is given to be looked at (never followed), whether it
// leads out of the project or to nothing; a comments folder leading out is
// refused as the sidecar's guard refuses it.
TEST_F(Sidecar, ThePlaceOfALinkedSidecarIsGivenButNotThatOfALinkedFolder) {
  // A missing sidecar (T-001), a link leading out (T-002) and a link to a file that does not exist
  // (T-003) all get their own path back. Only a comments folder that leads out is refused.
  const stdfs::path outside = dir_.path() / "outside";
  write_file(outside / "other.jsonl", "x\n");
  const stdfs::path project = dir_.path() / "project";
  const stdfs::path comments = project / ".vostrel" / "comments";
  stdfs::create_directories(comments);
  stdfs::create_symlink(outside / "other.jsonl", comments / "T-002.jsonl");
  stdfs::create_symlink(project / "gone.jsonl", comments / "T-003.jsonl");
  for (const char* task : {"T-001", "T-002", "T-003"}) {
    SCOPED_TRACE(task);
    auto place = sidecar_place(project, eid(task));
    ASSERT_TRUE(place) << place.error().message();
    EXPECT_EQ(*place, comments / (std::string(task) + ".jsonl"));
  }

  const stdfs::path linked_folder = dir_.path() / "linked";
  stdfs::create_directories(linked_folder / ".vostrel");
  stdfs::create_directory_symlink(outside, linked_folder / ".vostrel" / "comments");
  auto refused = sidecar_place(linked_folder, eid("T-001"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "filesystem error at " + (linked_folder / ".vostrel" / "comments" / "T-001.jsonl").string() +
                ": path escapes project root");
}

// A FIFO at the sidecar's name fails with "not a regular file" on both reads instead of blocking,
// since opening a FIFO for reading waits for a writer.
TEST_F(Sidecar, ASidecarThatIsNotARegularFileIsAnFsErrorNotAHang) {
  stdfs::create_directories(sidecar().parent_path());
  ASSERT_EQ(::mkfifo(sidecar().c_str(), 0600), 0);
  auto all = read_all(dir_.path(), eid("T-001"));
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message(), "filesystem error at " + sidecar().string() + ": not a regular file");
  auto raw = read_raw(dir_.path(), eid("T-001"));
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().text(), "not a regular file");
}

// `serialize()` returns an `nlohmann::json` object, whose keys dump in sorted order, unlike the
// field order of the sidecar lines. An absent `updated_at` is left out of it.
TEST(CommentJson, SerializeSortsKeysAndOmitsAnAbsentUpdatedAt) {
  Comment c = comment("b", "2024-03-09T14:05:00.250Z");
  EXPECT_EQ(
      c.serialize().dump(),
      R"x({"author":"ana","body":"b","created_at":"2024-03-09T14:05:00.250Z","id":"018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b","task_id":"T-001"})x");
  c.updated_at = ts("2024-03-09T15:00:00Z");
  EXPECT_EQ(c.serialize()["updated_at"], "2024-03-09T15:00:00Z");
}

// Every field but `updated_at` is required. `updated_at` accepts a string or null, `id` is a UUID
// string, and `task_id` points to a shared `EntityId` definition of type string.
TEST(CommentJson, SchemaRequiresAllButUpdatedAtWhichIsNullable) {
  const nlohmann::json doc = json::schema_document(json::record_of<Comment>());
  EXPECT_EQ(doc["title"], "Comment");
  EXPECT_EQ(doc["required"], nlohmann::json({"id", "task_id", "author", "body", "created_at"}));
  EXPECT_EQ(doc["properties"]["id"], nlohmann::json({{"type", "string"}, {"format", "uuid"}}));
  EXPECT_EQ(doc["properties"]["task_id"], nlohmann::json({{"$ref", "#/$defs/EntityId"}}));
  EXPECT_EQ(doc["properties"]["updated_at"],
            nlohmann::json({{"type", {"string", "null"}}, {"format", "date-time"}}));
  EXPECT_EQ(doc["$defs"]["EntityId"]["type"], "string");
}

}  // namespace
}  // namespace vostrel::comments
