#include "fs/read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fs/env.h"
#include "fs/paths.h"
#include "support/faulty_file_system.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::fs::read {
namespace {

namespace stdfs = std::filesystem;

class BoundedRead : public ::testing::Test {
 protected:
  stdfs::path at(const char* name) const { return tmp_.path() / name; }
  test::TempDir tmp_;
};

TEST_F(BoundedRead, ReadsARegularFileUpToAndIncludingTheLimit) {
  const std::string bytes("a\0b\xff\n", 5);
  test::write_file(at("f.bin"), bytes);
  EXPECT_EQ(read_file(at("f.bin"), 5), bytes);
  EXPECT_EQ(read_file(at("f.bin"), kMarkdownLimit), bytes);
  test::write_file(at("empty"), "");
  EXPECT_EQ(read_file(at("empty"), 0), "");
}

// Everything that is not a regular file of bounded size fails at once,
// naming the path as given.
TEST_F(BoundedRead, RefusesWhatIsNotABoundedRegularFile) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  stdfs::create_directory(at("folder"));
  stdfs::create_symlink("/dev/zero", at("zero"));
  stdfs::create_symlink(at("fifo"), at("fifo-link"));
  test::write_file(at("six"), "123456");
  // A sparse file: its size is real, its blocks are not.
  test::write_file(at("sparse"), "");
  stdfs::resize_file(at("sparse"), kMarkdownLimit + 1);
  // The kernel reports no size for it, so only reading finds its end.
  const stdfs::path no_size = "/proc/self/status";

  struct Case {
    stdfs::path path;
    std::size_t limit;
    std::string message;
  };
  const Case cases[] = {
      {at("fifo"), kMarkdownLimit, "not a regular file"},
      {at("fifo-link"), kMarkdownLimit, "not a regular file"},
      {"/dev/zero", kJsonRecordLimit, "not a regular file"},
      {at("zero"), kJsonRecordLimit, "not a regular file"},
      {at("folder"), kMarkdownLimit, "Is a directory (os error 21)"},
      {at("missing"), kMarkdownLimit, "No such file or directory (os error 2)"},
      {at("six"), 5, "file too large (over 5 bytes)"},
      {at("sparse"), kMarkdownLimit, "file too large (over 67108864 bytes)"},
      {no_size, 4, "file too large (over 4 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = read_file(c.path, c.limit);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), error::ErrorKind::Fs);
    EXPECT_EQ(got.error().message(), "filesystem error at " + c.path.string() + ": " + c.message);
  }
  EXPECT_EQ(read_file(at("sparse"), kMarkdownLimit).error().os_error(), std::errc::file_too_large);
  EXPECT_EQ(read_file(at("fifo"), 1).error().os_error(), std::errc::invalid_argument);
}

TEST_F(BoundedRead, TextReadRefusesInvalidUtf8) {
  test::write_file(at("ok.md"), "caf\xc3\xa9");
  EXPECT_EQ(read_text_file(at("ok.md"), kMarkdownLimit), "caf\xc3\xa9");
  test::write_file(at("bad.md"), "caf\xe9");
  auto bad = read_text_file(at("bad.md"), kMarkdownLimit);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "filesystem error at " + at("bad.md").string() + ": stream did not contain valid UTF-8");
  EXPECT_EQ(bad.error().os_error(), std::errc::illegal_byte_sequence);
  // The bound holds for text as well.
  EXPECT_EQ(read_text_file(at("ok.md"), 2).error().text(), "file too large (over 2 bytes)");
}

// The reader follows links; whether a link may be followed is decided by the
// path guard that every caller passes its path through first.
TEST_F(BoundedRead, ALinkLeadingOutIsStoppedByTheGuardBeforeTheRead) {
  const stdfs::path root = at("project");
  stdfs::create_directories(root / "tasks");
  test::write_file(at("secret.md"), "secret");
  stdfs::create_symlink(at("secret.md"), root / "tasks" / "T-001.md");
  EXPECT_EQ(read_file(root / "tasks" / "T-001.md", kMarkdownLimit), "secret");
  auto guarded = paths::task_path(root, parser::id::EntityId::parse("T-001").value());
  ASSERT_FALSE(guarded.has_value());
  EXPECT_EQ(guarded.error().text(), "path escapes project root");
}

// The file is opened through the file system in force, so a test can fail
// a read that permissions cannot (they do not bind root).
TEST_F(BoundedRead, AnOpeningTheFileSystemRefusesFailsTheRead) {
  test::write_file(at("f.md"), "text");
  test::FaultyFileSystem faulty;
  faulty.fail_reads_of(at("f.md"), EIO);
  const env::ScopedFileSystem in_force(faulty);
  auto refused = read_text_file(at("f.md"), kMarkdownLimit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "filesystem error at " + at("f.md").string() + ": Input/output error (os error 5)");
  EXPECT_EQ(faulty.calls(), 0u);
}

}  // namespace
}  // namespace vostrel::fs::read
