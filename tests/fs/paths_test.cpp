#include "fs/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace vostrel::fs::paths {
namespace {

namespace stdfs = std::filesystem;

class PathGuard : public ::testing::Test {
 protected:
  PathGuard() : root_(tmp_.path() / "root") {
    stdfs::create_directories(root_ / "tasks");
    stdfs::create_directories(root_ / "docs" / "guides");
    stdfs::create_directories(tmp_.path() / "rootx");
    stdfs::create_directories(tmp_.path() / "outside");
    std::ofstream(tmp_.path() / "outside" / "secret.txt") << "secret";
  }

  test::TempDir tmp_;
  stdfs::path root_;
};

TEST_F(PathGuard, AcceptsCandidatesThatStayInsideAndReturnsThemNormalised) {
  struct Case {
    stdfs::path candidate;
    stdfs::path expected;
  };
  const Case cases[] = {
      {"tasks/../tasks/T-001.md", root_ / "tasks" / "T-001.md"},
      {"./tasks/./T-001.md", root_ / "tasks" / "T-001.md"},
      {root_ / "docs" / "guides" / ".." / "a.md", root_ / "docs" / "a.md"},
      {root_ / "tasks" / "new" / "deeper" / "x.md", root_ / "tasks" / "new" / "deeper" / "x.md"},
      {root_, root_},
      {"", root_},
      {"tasks/", root_ / "tasks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    auto got = validate_within_root(root_, c.candidate);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(PathGuard, RefusesCandidatesThatLeaveNamingThemAsPassed) {
  const stdfs::path cases[] = {
      "../T-001.md",
      "tasks/../../outside/secret.txt",
      tmp_.path() / "outside" / "secret.txt",
      tmp_.path() / "rootx" / "a.md",  // a sibling whose name begins with the base's
      root_ / ".." / "rootx",
      "/",
  };
  for (const auto& candidate : cases) {
    SCOPED_TRACE(candidate);
    auto got = validate_within_root(root_, candidate);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(),
              "filesystem error at " + candidate.string() + ": path escapes project root");
    EXPECT_EQ(got.error().os_error(), std::errc::invalid_argument);
    EXPECT_EQ(got.error().path(), candidate.string());
  }
}

TEST_F(PathGuard, SymbolicLinksThatLeadOutAreRefusedAndThoseThatStayInAccepted) {
  stdfs::create_directory_symlink(tmp_.path() / "outside", root_ / "escape");
  stdfs::create_symlink(tmp_.path() / "outside" / "secret.txt", root_ / "tasks" / "T-009.md");
  stdfs::create_directory_symlink(root_ / "docs", root_ / "docs-link");
  stdfs::create_symlink(tmp_.path() / "outside" / "not-yet", root_ / "dangling");

  const stdfs::path refused[] = {"escape", "escape/secret.txt", "escape/new/file.md",
                                 "tasks/T-009.md"};
  for (const auto& candidate : refused) {
    SCOPED_TRACE(candidate);
    auto got = validate_within_root(root_, candidate);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(),
              "filesystem error at " + candidate.string() + ": path escapes project root");
  }

  // A link to something missing could later lead anywhere.
  auto dangling = validate_within_root(root_, "dangling/x.md");
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().message(), "filesystem error at " + (root_ / "dangling").string() +
                                            ": No such file or directory (os error 2)");

  // A link inside the project keeps its (lexical) name in the result.
  auto inside = validate_within_root(root_, "docs-link/guides/a.md");
  ASSERT_TRUE(inside.has_value()) << inside.error().message();
  EXPECT_EQ(*inside, root_ / "docs-link" / "guides" / "a.md");
}

TEST_F(PathGuard, BaseThatCannotBeResolvedFailsNamingTheBase) {
  const stdfs::path missing = tmp_.path() / "missing";
  auto got = validate_within_root(missing, "../../etc/passwd");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "filesystem error at " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(got.error().os_error(), std::errc::no_such_file_or_directory);
}

TEST_F(PathGuard, ARootReachedThroughALinkFailsForAbsoluteCandidates) {
  const stdfs::path linked = tmp_.path() / "linked-root";
  stdfs::create_directory_symlink(root_, linked);
  auto got = validate_within_root(linked, linked / "tasks" / "T-001.md");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "path escapes project root");
  // Relative candidates join the resolved base and pass.
  EXPECT_EQ(validate_within_root(linked, "tasks/T-001.md"), root_ / "tasks" / "T-001.md");
}

TEST_F(PathGuard, DocPathIsGuardedByTheDocumentsFolder) {
  EXPECT_EQ(doc_path(root_, ""), root_ / "docs");
  EXPECT_EQ(doc_path(root_, "guides/setup.md"), root_ / "docs" / "guides" / "setup.md");
  EXPECT_EQ(doc_path(root_, root_ / "docs" / "a.md"), root_ / "docs" / "a.md");

  auto up = doc_path(root_, "../tasks/T-001.md");
  ASSERT_FALSE(up.has_value());
  EXPECT_EQ(up.error().path(), (root_ / "docs" / "../tasks/T-001.md").string());
  EXPECT_EQ(up.error().text(), "path escapes project root");

  auto absolute = doc_path(root_, root_ / "tasks" / "T-001.md");
  ASSERT_FALSE(absolute.has_value());
  EXPECT_EQ(absolute.error().path(), (root_ / "tasks" / "T-001.md").string());
}

TEST(EntityPaths, AreTheKindFolderAndTheIdWithMd) {
  const auto id = parser::id::EntityId::parse("T-007");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(task_path("/p", *id), stdfs::path("/p/tasks/T-007.md"));
  EXPECT_EQ(epic_path("/p", *id), stdfs::path("/p/epics/T-007.md"));
  EXPECT_EQ(sprint_path("/p", *id), stdfs::path("/p/sprints/T-007.md"));
  EXPECT_EQ(milestone_path("/p", *id), stdfs::path("/p/milestones/T-007.md"));
}

}  // namespace
}  // namespace vostrel::fs::paths
