// The atomic write and the folder functions with file-system calls failing:
// what each failure leaves, what it reports, and the no-replace fallback.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/folder.h"
#include "fs/read.h"
#include "support/faulty_file_system.h"
#include "support/files.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace vostrel::fs {
namespace {

namespace stdfs = std::filesystem;
using test::FaultyFileSystem;

// Lists the entry names of one folder, sorted so they can be compared with an exact vector. Any
// temporary file left beside the target would show up as an extra name.
std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The calls of one atomic write, in order, and what a failure of each
// leaves: the old bytes, except after the rename; the error names the
// temporary file before the rename, then the target, then the folder.
TEST(AtomicWriteFaults, EachFailingCallLeavesOldOrNewBytesNoTemporaryFileAndIsReported) {
  // One file-system call of the sequence: its name as failed_call reports it, the bytes the target
  // must hold after it fails, and which path the error must name.
  struct Step {
    const char* call;
    const char* kept;
    const char* named;  // "temp", "target" or "folder"
  };
  // The order is the order of the calls: steps[n-1] is the call the faulty system fails when given
  // n. For example, n = 5 fails the rename and the target keeps "old"; only at n = 6, the folder
  // fsync, are the new bytes already in place.
  const Step steps[] = {
      {"create", "old", "temp"}, {"write", "old", "temp"},    {"fsync", "old", "temp"},
      {"close", "old", "temp"},  {"rename", "old", "target"}, {"fsync folder", "new", "folder"},
  };
  test::TempDir tmp;
  const stdfs::path target = tmp.path() / "T-001.md";
  {
    // A run with no failure must make exactly as many calls as steps lists, so the loop below
    // fails each call once and misses none.
    FaultyFileSystem counting;
    env::ScopedFileSystem scope(counting);
    test::write_file(target, "old");
    ASSERT_TRUE(atomic::atomic_write(target, "new"));
    EXPECT_EQ(counting.calls(), std::size(steps));
  }
  // n is 1-based, matching the call numbers FaultyFileSystem counts.
  for (std::size_t n = 1; n <= std::size(steps); ++n) {
    const Step& step = steps[n - 1];
    SCOPED_TRACE(step.call);
    // Three different errno values check that the error reports the code of the failing call
    // unchanged.
    for (int error : {ENOSPC, EIO, EFBIG}) {
      // The target is reset each round, because a failure at the last step leaves "new" behind.
      test::write_file(target, "old");
      FaultyFileSystem faulty(n, error);
      Status written;
      {
        // The faulty system is installed only around the write itself.
        env::ScopedFileSystem scope(faulty);
        written = atomic::atomic_write(target, "new");
      }
      // failed_call is the call's name, a space and then more text (245 shows "mkdir " followed by
      // the path), so the prefix identifies which call failed.
      EXPECT_TRUE(faulty.failed_call().starts_with(std::string(step.call) + " ")) << faulty.failed_call();
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().os_error(), std::error_code(error, std::generic_category()));
      const std::string named = written.error().path();
      // The temporary name is not fixed; only its prefix, the target followed by ".vostrel-tmp-",
      // can be checked.
      if (std::string(step.named) == "temp") {
        EXPECT_TRUE(named.starts_with(target.string() + ".vostrel-tmp-")) << named;
      } else {
        EXPECT_EQ(named, std::string(step.named) == "target" ? target.string() : tmp.path().string());
      }
      EXPECT_EQ(test::read_file(target), step.kept);
      // Whichever call failed, the folder holds only the target, so the temporary file has been
      // removed.
      EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"T-001.md"});
    }
  }
}

// Nothing over the read bound is written, so the library never writes a
// file it could not read back: the bytes are refused before any call, not
// even a temporary file is made. Bytes at the bound, and any bytes through
// the unbounded write, get as far as the write call (failed here).
TEST(AtomicWriteBound, BytesOverTheReadBoundAreRefusedBeforeAnyCall) {
  test::TempDir tmp;
  const stdfs::path existing = tmp.path() / "doc.md";
  const stdfs::path absent = tmp.path() / "new.md";
  test::write_file(existing, "old");
  // One byte over kMarkdownLimit is the smallest size the bound must refuse.
  const std::string over(read::kMarkdownLimit + 1, 'x');
  const struct {
    Status (*write)(const stdfs::path&, std::string_view);
    const stdfs::path& target;
  } bounded[] = {{atomic::atomic_write, existing}, {atomic::atomic_create, absent}};
  for (const auto& c : bounded) {
    SCOPED_TRACE(c.target);
    FaultyFileSystem counting;
    Status written;
    {
      env::ScopedFileSystem scope(counting);
      written = c.write(c.target, over);
    }
    ASSERT_FALSE(written);
    // The error names the target, since no temporary file exists yet, and carries file_too_large.
    EXPECT_EQ(written.error().message(), "filesystem error at " + c.target.string() + ": file too large");
    EXPECT_EQ(written.error().os_error(), std::errc::file_too_large);
    // Zero calls means the size is checked before the temporary file is created.
    EXPECT_EQ(counting.calls(), 0u);
  }
  EXPECT_EQ(test::read_file(existing), "old");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.md"});

  const struct {
    Status (*write)(const stdfs::path&, std::string_view);
    std::string_view bytes;
  } reaching[] = {{atomic::atomic_write, std::string_view(over).substr(1)},
                  {atomic::atomic_write_unbounded, over}};
  for (const auto& c : reaching) {
    SCOPED_TRACE(c.bytes.size());
    // Failing call 2, the write, proves each case got past call 1, creating the temporary file,
    // and so past the bound check.
    FaultyFileSystem faulty(2, ENOSPC);
    Status written;
    {
      env::ScopedFileSystem scope(faulty);
      written = c.write(absent, c.bytes);
    }
    EXPECT_TRUE(faulty.failed_call().starts_with("write ")) << faulty.failed_call();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().os_error(), std::error_code(ENOSPC, std::generic_category()));
  }
  // The failed writes left no temporary file, and new.md was never made.
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.md"});
}

// Where the file system has no rename that refuses to replace, a hard link
// creates the file, and the temporary name still goes.
TEST(AtomicCreateFaults, WithoutANoReplaceRenameAHardLinkCreatesTheFile) {
  // Call 5 of atomic_create is the rename that refuses to replace. Both EINVAL and ENOSYS must
  // lead to the hard-link way instead of an error.
  constexpr std::size_t kRenameNoReplace = 5;
  for (int refusal : {EINVAL, ENOSYS}) {
    test::TempDir tmp;
    const stdfs::path target = tmp.path() / "project.json";
    FaultyFileSystem faulty(kRenameNoReplace, refusal);
    env::ScopedFileSystem scope(faulty);
    ASSERT_TRUE(atomic::atomic_create(target, "first"));
    EXPECT_TRUE(faulty.failed_call().starts_with("rename no-replace")) << faulty.failed_call();
    EXPECT_EQ(test::read_file(target), "first");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"project.json"});

    // The faulty system is still installed. A second create must refuse the existing name with
    // file_exists and leave "first" and no temporary file.
    auto again = atomic::atomic_create(target, "second");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().os_error(), std::errc::file_exists);
    EXPECT_EQ(test::read_file(target), "first");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"project.json"});
  }
}

TEST(AtomicCreateFaults, ATemporaryNameThatCannotGoAfterTheLinkIsReported) {
  constexpr std::size_t kRenameNoReplace = 5;
  // Call 7 removes the temporary name after the link has made the target.
  constexpr std::size_t kUnlinkAfterLink = 7;
  test::TempDir tmp;
  const stdfs::path target = tmp.path() / "project.json";
  FaultyFileSystem faulty(kRenameNoReplace, EINVAL);
  faulty.also_fail(kUnlinkAfterLink, EIO);
  env::ScopedFileSystem scope(faulty);
  auto created = atomic::atomic_create(target, "first");
  ASSERT_FALSE(created);
  // The create is reported as failed, naming the target, even though the target already holds the
  // new bytes.
  EXPECT_EQ(created.error().path(), target.string());
  EXPECT_EQ(created.error().os_error(), std::errc::io_error);
  EXPECT_EQ(test::read_file(target), "first");
}

TEST(FolderFaults, CreateFolderMakesEachMissingLevelOutermostFirst) {
  test::TempDir tmp;
  const stdfs::path folder = tmp.path() / "a" / "b" / "c";
  {
    FaultyFileSystem counting;
    env::ScopedFileSystem scope(counting);
    // Only a, b and c are missing, so three calls are made, one mkdir each. A trailing separator
    // makes no difference.
    ASSERT_TRUE(create_folder(folder / ""));
    EXPECT_EQ(counting.calls(), 3u);
    ASSERT_TRUE(create_folder(folder));
    // The second call finds every level present and makes no call.
    EXPECT_EQ(counting.calls(), 3u);  // nothing left to make
  }
  EXPECT_TRUE(stdfs::is_directory(folder));

  stdfs::remove_all(tmp.path() / "a");
  // Call 2 is the mkdir of a/b, so a is made and the failure stops everything below it.
  FaultyFileSystem faulty(2, ENOSPC);
  env::ScopedFileSystem scope(faulty);
  auto made = create_folder(folder);
  ASSERT_FALSE(made);
  // The error names the folder asked for, not the level that failed; failed_call shows the level.
  EXPECT_EQ(made.error().path(), folder.string());
  EXPECT_EQ(made.error().os_error(), std::errc::no_space_on_device);
  EXPECT_EQ(faulty.failed_call(), "mkdir " + (tmp.path() / "a" / "b").string());
  EXPECT_TRUE(stdfs::is_directory(tmp.path() / "a"));
  EXPECT_FALSE(stdfs::exists(tmp.path() / "a" / "b"));
}

TEST(FolderFaults, CreateFolderRefusesAFileInTheWay) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "a.md", "x");
  // A file is in the way both at the path itself and as one of its parents. Either case gives
  // ENOTDIR naming the requested path.
  for (const stdfs::path& folder : {tmp.path() / "a.md", tmp.path() / "a.md" / "sub"}) {
    auto made = create_folder(folder);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(),
              "filesystem error at " + folder.string() + ": Not a directory (os error 20)");
  }
}

TEST(FolderFaults, RemoveTreeRemovesLinksWithoutFollowingThem) {
  test::TempDir tmp;
  test::write_file(tmp.path() / "outside" / "keep.md", "keep");
  const stdfs::path folder = tmp.path() / "docs" / "guides";
  test::write_file(folder / "a.md", "a");
  test::write_file(folder / "deep" / "b.md", "b");
  // A link inside the tree points at a folder outside it. Removing the tree must remove the link
  // and leave outside/keep.md.
  stdfs::create_directory_symlink(tmp.path() / "outside", folder / "link");
  ASSERT_TRUE(remove_tree(folder));
  // symlink_status doesn't follow links, so this checks that nothing at all is left at the path,
  // links included.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(folder)));
  EXPECT_EQ(test::read_file(tmp.path() / "outside" / "keep.md"), "keep");
}

TEST(FolderFaults, RemoveTreeStopsAtTheFirstFailureKeepingTheRest) {
  test::TempDir tmp;
  const stdfs::path folder = tmp.path() / "guides";
  test::write_file(folder / "a.md", "a");
  test::write_file(folder / "b.md", "b");
  // Call 1 removes one file and call 2 fails with EIO; nothing after it runs.
  FaultyFileSystem faulty(2, EIO);
  env::ScopedFileSystem scope(faulty);
  auto removed = remove_tree(folder);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().os_error(), std::errc::io_error);
  EXPECT_EQ(names_in(folder).size(), 1u);  // one file went before the failure
}

TEST(FolderFaults, RemoveTreeOfTheDeepestChainNeedsLittleStack) {
  test::TempDir tmp;
  const stdfs::path folder = tmp.path() / "docs";
  test::write_file(test::make_deep_chain(folder) / "x.md", "x");
  // The deepest chain is removed on a small stack. The test passes only if remove_tree's stack use
  // stays within that stack at that depth.
  test::run_on_small_stack([&] { EXPECT_TRUE(remove_tree(folder)); });
  EXPECT_FALSE(stdfs::exists(folder));
}

// The calls of giving a shared name its own copy, and what a failure of
// each leaves: the shared file at both names and no temporary file, or,
// once renamed, the copy; the error names the temporary file, then the
// name, then the folder.
TEST(UnshareFaults, EachFailingCallLeavesTheSharedFileOrTheCopyAndNoTemporaryFile) {
  // copied is whether the name has its own file afterwards, seen as the original's link count
  // dropping from 2 to 1.
  struct Step {
    const char* call;
    bool copied;
    const char* named;  // "temp", "target" or "folder"
  };
  const Step steps[] = {
      {"create", false, "temp"}, {"write", false, "temp"},    {"fsync", false, "temp"},
      {"close", false, "temp"},  {"rename", false, "target"}, {"fsync folder", true, "folder"},
  };
  test::TempDir tmp;
  const stdfs::path original = tmp.path() / "original.db";
  const stdfs::path target = tmp.path() / "index.db";
  // Resets the shared state: the target becomes a hard link to the original, so both names read
  // "pages".
  const auto share = [&] {
    stdfs::remove(target);
    test::write_file(original, "pages");
    stdfs::create_hard_link(original, target);
  };
  {
    share();
    FaultyFileSystem counting;
    env::ScopedFileSystem scope(counting);
    // A run with no failure must make exactly as many calls as steps lists, as in the atomic-write
    // test.
    ASSERT_TRUE(atomic::unshare(target));
    EXPECT_EQ(counting.calls(), std::size(steps));
  }
  for (std::size_t n = 1; n <= std::size(steps); ++n) {
    const Step& step = steps[n - 1];
    SCOPED_TRACE(step.call);
    share();
    FaultyFileSystem faulty(n, EIO);
    // unshare returns Result<bool>; only its failures are checked here.
    Result<bool> copied;
    {
      env::ScopedFileSystem scope(faulty);
      copied = atomic::unshare(target);
    }
    EXPECT_TRUE(faulty.failed_call().starts_with(std::string(step.call) + " ")) << faulty.failed_call();
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().os_error(), std::error_code(EIO, std::generic_category()));
    const std::string named = copied.error().path();
    if (std::string(step.named) == "temp") {
      EXPECT_TRUE(named.starts_with(target.string() + ".vostrel-tmp-")) << named;
    } else {
      EXPECT_EQ(named, std::string(step.named) == "target" ? target.string() : tmp.path().string());
    }
    // A count of 2 means the target still shares the original's file. A count of 1 means the
    // rename already put the copy in its place.
    EXPECT_EQ(stdfs::hard_link_count(original), step.copied ? 1u : 2u);
    // The target reads "pages" in both cases, because the copy holds the same bytes as the shared
    // file.
    EXPECT_EQ(test::read_file(target), "pages");
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"index.db", "original.db"}));
  }
}

}  // namespace
}  // namespace vostrel::fs
