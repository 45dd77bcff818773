/*
 * Tests atomic_write, atomic_create, the temporary-name checks and unshare against real files in a
 * temporary folder. The helpers read a file whole, list a folder's names in sorted order, rebuild
 * the temporary name a write would use and set the umask for one scope. ScopedTempNameSource
 * replaces the random part of temporary names, so a test can predict the temporary path or plant
 * something there in advance.
 */
#include "fs/atomic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "support/temp_dir.h"

namespace vostrel::fs::atomic {
namespace {

namespace stdfs = std::filesystem;

// Binary mode keeps the bytes exactly as written, so an empty file reads back as "" and no line
// endings are changed.
std::string read_all(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sorting makes the result independent of directory_iterator order, so it can be compared with a
// fixed vector.
std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary name a write of `target` makes when the random part is `r`.
stdfs::path temp_name(const stdfs::path& target, std::uint64_t r) {
  // For example target dir/T-001.md, pid 42 and r 0xabcdef give
  // dir/T-001.md.vostrel-tmp-42-0000000000abcdef: {:016x} pads with zeros to sixteen lowercase hex
  // digits.
  return target.parent_path() /
         fmt::format("{}.vostrel-tmp-{}-{:016x}", target.filename().string(), ::getpid(), r);
}

// Sets the umask for one test.
class ScopedUmask {
 public:
  // ::umask returns the mask it replaces; the destructor puts that mask back so later tests run
  // with the process's usual mask.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Each write replaces the whole file. The empty write leaves a file of size zero rather than
// removing it, and only the target's name is left in the folder afterwards.
TEST(AtomicWrite, CreatesReplacesAndTruncatesLeavingNoTemporaryFile) {
  test::TempDir tmp;
  const stdfs::path target = tmp.path() / "T-001.md";
  ASSERT_TRUE(atomic_write(target, "first\n").has_value());
  EXPECT_EQ(read_all(target), "first\n");
  ASSERT_TRUE(atomic_write(target, "second").has_value());
  EXPECT_EQ(read_all(target), "second");
  ASSERT_TRUE(atomic_write(target, "").has_value());
  EXPECT_EQ(stdfs::file_size(target), 0u);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"T-001.md"});
}

// A dangling symlink counts as taken just like the regular file. Because the link is not followed,
// its missing target is never created and the first content stays.
TEST(AtomicCreate, CreatesOnlyWhereNothingIsAndNeverReplaces) {
  test::TempDir tmp;
  const stdfs::path target = tmp.path() / "project.json";
  ASSERT_TRUE(atomic_create(target, "first").has_value());
  EXPECT_EQ(read_all(target), "first");
  stdfs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
  for (const stdfs::path& taken : {target, tmp.path() / "dangling"}) {
    SCOPED_TRACE(taken);
    auto again = atomic_create(taken, "second");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(),
              "filesystem error at " + taken.string() + ": File exists (os error 17)");
    EXPECT_EQ(again.error().os_error(), std::errc::file_exists);
  }
  EXPECT_EQ(read_all(target), "first");
  EXPECT_FALSE(stdfs::exists(tmp.path() / "missing"));
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"dangling", "project.json"}));
}

// With the random part fixed at 0xabcdef, the failure can be checked by its exact text. It names
// the temporary file, since creating that file inside the missing folder is the step that fails,
// and nothing is created in the folder above it.
TEST(AtomicWrite, MissingFolderFailsNamingTheTemporaryPathAndLeavesNothing) {
  test::TempDir tmp;
  ScopedTempNameSource names([] { return 0xabcdefULL; });
  const stdfs::path target = tmp.path() / "missing" / "T-001.md";
  auto written = atomic_write(target, "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(),
            fmt::format("filesystem error at {}/missing/T-001.md.vostrel-tmp-{}-0000000000abcdef: "
                        "No such file or directory (os error 2)",
                        tmp.path().string(), ::getpid()));
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

// The file is first given mode 0600, yet after the write its mode is 0666 less the umask: 0644
// under 022 and 0640 under 027. The old file's permissions are therefore not carried over.
TEST(AtomicWrite, ReplacedFileGetsNewFilePermissionsLessTheUmask) {
  test::TempDir tmp;
  const stdfs::path target = tmp.path() / "project.json";
  for (mode_t mask : {mode_t{022}, mode_t{027}}) {
    ScopedUmask umask(mask);
    // The unnamed stream creates or truncates the file and closes at the end of the statement, so
    // "old" is on disk before chmod runs.
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(atomic_write(target, "new").has_value());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
}

// A symlink at the target is replaced by a regular file holding the new bytes, while the file it
// pointed to keeps "keep".
TEST(AtomicWrite, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  test::TempDir tmp;
  const stdfs::path victim = tmp.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  const stdfs::path target = tmp.path() / "T-001.md";
  stdfs::create_symlink(victim, target);
  ASSERT_TRUE(atomic_write(target, "new").has_value());
  EXPECT_FALSE(stdfs::is_symlink(target));
  EXPECT_TRUE(stdfs::is_regular_file(target));
  EXPECT_EQ(read_all(target), "new");
  EXPECT_EQ(read_all(victim), "keep");
}

// A link to the victim is planted at the temporary name for r = 1, and the name source then gives
// 1, 2, 3 and so on.
TEST(AtomicWrite, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  test::TempDir tmp;
  const stdfs::path victim = tmp.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  const stdfs::path target = tmp.path() / "T-001.md";
  stdfs::create_symlink(victim, temp_name(target, 1));
  std::uint64_t next = 1;
  ScopedTempNameSource names([&] { return next++; });

  ASSERT_TRUE(atomic_write(target, "new").has_value());
  // Two random parts were drawn: 1 hit the planted link and 2 was used.
  EXPECT_EQ(next, 3u);  // the planted name was skipped for a fresh one
  EXPECT_EQ(read_all(target), "new");
  EXPECT_EQ(read_all(victim), "keep");
  EXPECT_TRUE(stdfs::is_symlink(temp_name(target, 1)));  // not ours: left alone
}

// Each bad path is refused with an internal error before anything is touched; the empty path shows
// nothing after the colon.
TEST(AtomicWrite, PathsWithoutParentOrFileNameAreRefused) {
  const std::pair<stdfs::path, std::string> cases[] = {
      {"", "internal error: path has no parent: "},
      {"/", "internal error: path has no parent: /"},
      {"/tmp/..", "internal error: path has no file name: /tmp/.."},
      {"..", "internal error: path has no file name: .."},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    auto written = atomic_write(path, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), message);
  }
}

// Exactly the names the writes give their temporary files are temporary
// names, so a clean-up that goes by the name never takes a user's file.
TEST(TempName, MatchesOnlyTheWritersOwnNames) {
  // The random parts cover all zeros, a mix of digits and all ones, so the sixteen-digit hex field
  // is matched at both extremes. A target that already looks like a temporary name still yields a
  // match.
  for (std::uint64_t r : {std::uint64_t{0}, std::uint64_t{0xfedcba9876543210}, ~std::uint64_t{0}}) {
    for (const char* target : {"T-001.md", "a.b.md", ".hidden.md", "x.vostrel-tmp-1-0123456789abcdef"}) {
      const std::string name = temp_name(target, r).filename().string();
      EXPECT_TRUE(is_temp_name(name)) << name;
    }
  }
  // Each name here breaks the form in exactly one way: no target part, empty or non-digit pid,
  // underscore for dash, uppercase or non-hex digits, fifteen or seventeen digits, text after the
  // digits, or a capital V in the mark.
  for (const char* name : {"T-001.md", "T-001.md.vostrel-tmp-", ".vostrel-tmp-12-0123456789abcdef",
                           "a.md.vostrel-tmp--0123456789abcdef", "a.md.vostrel-tmp-12-0123456789ABCDEF",
                           "a.md.vostrel-tmp-12-0123456789abcde", "a.md.vostrel-tmp-12-0123456789abcdef0",
                           "a.md.vostrel-tmp-1x-0123456789abcdef", "a.md.vostrel-tmp-12_0123456789abcdef",
                           "a.md.vostrel-tmp-12-0123456789abcdeg", "a.md.vostrel-tmp-12-0123456789abcdef.md",
                           "a.md.Vostrel-tmp-12-0123456789abcdef"}) {
    EXPECT_FALSE(is_temp_name(name)) << name;
  }
}

// A temporary name belongs to the one target whose writes give it, so the
// sweep of the project root takes the record's and no other file's.
TEST(TempName, OfATargetMatchesOnlyThatTargetsOwnNames) {
  for (std::uint64_t r : {std::uint64_t{0}, ~std::uint64_t{0}}) {
    const std::string name = temp_name("project.json", r).filename().string();
    EXPECT_TRUE(is_temp_name_of(name, "project.json")) << name;
  }
  // Refused: the target itself, uppercase hex, another target's temporary name (project.json.bak
  // and notes.md), a longer name that ends in the target, a temporary name of a temporary name,
  // and an empty target.
  const std::pair<const char*, const char*> others[] = {
      {"project.json", "project.json"},
      {"project.json.vostrel-tmp-12-0123456789ABCDEF", "project.json"},
      {"project.json.bak.vostrel-tmp-12-0123456789abcdef", "project.json"},
      {"xproject.json.vostrel-tmp-12-0123456789abcdef", "project.json"},
      {"project.json.vostrel-tmp-12-0123456789abcdef.vostrel-tmp-1-0123456789abcdef", "project.json"},
      {"notes.md.vostrel-tmp-12-0123456789abcdef", "project.json"},
      {".vostrel-tmp-12-0123456789abcdef", ""},
  };
  for (const auto& [name, target] : others) EXPECT_FALSE(is_temp_name_of(name, target)) << name;
}

// A bare name has an empty parent path, unlike the refused "" it still has a file name, and it is
// written in the current folder. The folder is restored before the asserts so that a failing
// assert cannot leave the process in the temporary folder.
TEST(AtomicWrite, ASingleRelativeNameIsWrittenInTheCurrentFolder) {
  test::TempDir tmp;
  const stdfs::path previous = stdfs::current_path();
  stdfs::current_path(tmp.path());
  auto written = atomic_write("note.md", "here");
  stdfs::current_path(previous);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read_all(tmp.path() / "note.md"), "here");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"note.md"});
}

// The file at `path`, as stat sees it.
struct stat stat_of(const stdfs::path& path) {
  // lstat describes a symlink itself rather than its target, so link cases in the tests below
  // compare the link's own inode.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A second name (a hard link, as `cp -al` makes) in another folder gets a
// file of its own holding every byte, with the original's permissions; the
// first name keeps the original file, which is not written.
TEST(Unshare, ANameSharedWithAnotherFolderGetsItsOwnCopyAndTheOtherKeepsTheOriginal) {
  test::TempDir tmp;
  stdfs::create_directories(tmp.path() / "a");
  stdfs::create_directories(tmp.path() / "b");
  const stdfs::path original = tmp.path() / "a" / "index.db";
  const stdfs::path shared = tmp.path() / "b" / "index.db";
  std::string bytes;
  // The loop stops once the content reaches 5 << 19 = 2,621,440 bytes, so the copy has several
  // megabytes to carry.
  for (int i = 0; bytes.size() < (std::size_t{5} << 19); ++i) bytes += fmt::format("page {}\n", i);
  { std::ofstream(original, std::ios::binary) << bytes; }
  ASSERT_EQ(::chmod(original.c_str(), 0640), 0);
  // Both names now share one inode whose link count is 2.
  stdfs::create_hard_link(original, shared);
  const struct stat before = stat_of(original);

  auto copied = unshare(shared);
  ASSERT_TRUE(copied.has_value()) << copied.error().message();
  // true means a private copy was made under the shared name.
  EXPECT_TRUE(*copied);
  const struct stat own = stat_of(shared);
  const struct stat kept = stat_of(original);
  // The shared name now has a new inode with one link, the mode 0640 and every byte. The original
  // keeps its inode and its modification time, so it was not written, and its link count falls
  // back to 1.
  EXPECT_NE(own.st_ino, before.st_ino);
  EXPECT_EQ(own.st_nlink, 1u);
  EXPECT_EQ(own.st_mode & 07777, 0640u);
  EXPECT_EQ(read_all(shared), bytes);
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(kept.st_nlink, 1u);
  EXPECT_EQ(kept.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(kept.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_all(original), bytes);
  EXPECT_EQ(names_in(tmp.path() / "b"), std::vector<std::string>{"index.db"});

  // Now the one name of its file: nothing more to do.
  auto again = unshare(shared);
  ASSERT_TRUE(again.has_value());
  // false means the file already had one name and was left as it is.
  EXPECT_FALSE(*again);
  EXPECT_EQ(stat_of(shared).st_ino, own.st_ino);
}

// In each case unshare returns false and changes nothing. The symlink case leads to a file with
// two names, yet that file is not copied: linked keeps a link count of 2.
TEST(Unshare, LeavesAloneWhatHasOneNameIsMissingOrIsNoRegularFile) {
  test::TempDir tmp;
  const stdfs::path linked = tmp.path() / "linked.db";
  { std::ofstream(linked) << "shared"; }
  stdfs::create_hard_link(linked, tmp.path() / "second-name.db");
  const struct {
    const char* what;
    void (*plant)(const stdfs::path& at, const stdfs::path& linked);
  } cases[] = {
      {"nothing", [](const stdfs::path&, const stdfs::path&) {}},
      {"a file of one name", [](const stdfs::path& at, const stdfs::path&) { std::ofstream(at) << "mine"; }},
      {"a link to a file of two names",
       [](const stdfs::path& at, const stdfs::path& to) { stdfs::create_symlink(to, at); }},
      {"a folder", [](const stdfs::path& at, const stdfs::path&) { stdfs::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const stdfs::path at = tmp.path() / "index.db";
    // Clears whatever the previous case left at index.db, folder or link included, before the next
    // one is planted.
    stdfs::remove_all(at);
    c.plant(at, linked);
    const std::vector<std::string> names = names_in(tmp.path());
    struct stat before {};
    // In the "nothing" case there is no entry, so the inode check below is skipped.
    const bool present = ::lstat(at.c_str(), &before) == 0;

    auto copied = unshare(at);
    ASSERT_TRUE(copied.has_value()) << copied.error().message();
    EXPECT_FALSE(*copied);
    EXPECT_EQ(names_in(tmp.path()), names);
    if (present) {
      EXPECT_EQ(stat_of(at).st_ino, before.st_ino);
    }
    EXPECT_EQ(stat_of(linked).st_nlink, 2u);
  }
}

}  // namespace
}  // namespace vostrel::fs::atomic
