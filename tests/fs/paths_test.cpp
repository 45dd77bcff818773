/*
 * Checks the project path guard against a real temporary tree. A candidate, relative or absolute,
 * is resolved against a project root and accepted only when it stays inside, with symbolic links
 * judged by where they lead. The fixture puts a root holding tasks and docs/guides beside a
 * sibling rootx and an outside folder with a file, so escapes by dot-dot, by a name sharing the
 * root's prefix and by links can all be tried. Each refusal names the path as it was passed, with
 * invalid_argument or the resolver's own error. The narrower helpers add their own rules: a kind
 * or documents folder, no link below that folder, no NUL, and a file name for document files.
 */
#include "fs/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace vostrel::fs::paths {
namespace {

namespace stdfs = std::filesystem;

class PathGuard : public ::testing::Test {
 protected:
  // rootx starts with the same letters as root, so a plain string-prefix test would wrongly let it
  // in. outside/secret.txt is what the escaping links below point at.
  PathGuard() : root_(tmp_.path() / "root") {
    stdfs::create_directories(root_ / "tasks");
    stdfs::create_directories(root_ / "docs" / "guides");
    stdfs::create_directories(tmp_.path() / "rootx");
    stdfs::create_directories(tmp_.path() / "outside");
    std::ofstream(tmp_.path() / "outside" / "secret.txt") << "secret";
  }

  // tmp_ must be declared before root_, because members are built in declaration order and root_'s
  // initializer reads tmp_.path().
  test::TempDir tmp_;
  stdfs::path root_;
};

TEST_F(PathGuard, AcceptsCandidatesThatStayInsideAndReturnsThemNormalised) {
  struct Case {
    stdfs::path candidate;
    stdfs::path expected;
  };
  // Results are normalised lexically: dot and dot-dot names are removed, relative text is joined
  // to the root, empty text gives the root itself and a trailing slash is dropped. For example,
  // root/docs/guides/../a.md comes out as root/docs/a.md. Folders that don't exist yet
  // (new/deeper) are accepted.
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

// Each refusal names the candidate exactly as passed, not its normalised or resolved form, and its
// os_error is invalid_argument.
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
  // These links cover a folder leading out, a file leading out, a folder link that stays in the
  // root, and a dangling link whose target lies outside.
  stdfs::create_directory_symlink(tmp_.path() / "outside", root_ / "escape");
  stdfs::create_symlink(tmp_.path() / "outside" / "secret.txt", root_ / "tasks" / "T-009.md");
  stdfs::create_directory_symlink(root_ / "docs", root_ / "docs-link");
  stdfs::create_symlink(tmp_.path() / "outside" / "not-yet", root_ / "dangling");

  const stdfs::path refused[] = {"escape", "escape/secret.txt", "escape/new/file.md", "tasks/T-009.md"};
  for (const auto& candidate : refused) {
    SCOPED_TRACE(candidate);
    auto got = validate_within_root(root_, candidate);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(),
              "filesystem error at " + candidate.string() + ": path escapes project root");
  }

  // A link to something missing could later lead anywhere.
  auto dangling = validate_within_root(root_, "dangling/x.md");
  // A dangling link is not reported as an escape: the error names the link itself (root/dangling)
  // with the resolver's ENOENT.
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().message(), "filesystem error at " + (root_ / "dangling").string() +
                                            ": No such file or directory (os error 2)");

  // A link inside the project keeps its (lexical) name in the result.
  auto inside = validate_within_root(root_, "docs-link/guides/a.md");
  ASSERT_TRUE(inside.has_value()) << inside.error().message();
  // Only the link's target is checked; the returned path is not rewritten to root/docs.
  EXPECT_EQ(*inside, root_ / "docs-link" / "guides" / "a.md");
}

TEST_F(PathGuard, BaseThatCannotBeResolvedFailsNamingTheBase) {
  const stdfs::path missing = tmp_.path() / "missing";
  // The base is resolved first, so a missing base fails with its own error, naming the base,
  // whatever the candidate is.
  auto got = validate_within_root(missing, "../../etc/passwd");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            "filesystem error at " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(got.error().os_error(), std::errc::no_such_file_or_directory);
}

TEST_F(PathGuard, ARootReachedThroughALinkFailsForAbsoluteCandidates) {
  const stdfs::path linked = tmp_.path() / "linked-root";
  stdfs::create_directory_symlink(root_, linked);
  // The absolute candidate is spelled through the link name, and it is refused even though the
  // link leads into the root.
  auto got = validate_within_root(linked, linked / "tasks" / "T-001.md");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "path escapes project root");
  // Relative candidates join the resolved base and pass.
  EXPECT_EQ(validate_within_root(linked, "tasks/T-001.md"), root_ / "tasks" / "T-001.md");
}

TEST_F(PathGuard, DocPathIsGuardedByTheDocumentsFolder) {
  // doc_path joins its text to root/docs. Empty text gives the documents folder itself, and an
  // absolute path already inside docs is accepted as is.
  EXPECT_EQ(doc_path(root_, ""), root_ / "docs");
  EXPECT_EQ(doc_path(root_, "guides/setup.md"), root_ / "docs" / "guides" / "setup.md");
  EXPECT_EQ(doc_path(root_, root_ / "docs" / "a.md"), root_ / "docs" / "a.md");

  auto up = doc_path(root_, "../tasks/T-001.md");
  ASSERT_FALSE(up.has_value());
  // The error names docs joined with the raw text, without normalising it.
  EXPECT_EQ(up.error().path(), (root_ / "docs" / "../tasks/T-001.md").string());
  EXPECT_EQ(up.error().text(), "path escapes project root");

  auto absolute = doc_path(root_, root_ / "tasks" / "T-001.md");
  ASSERT_FALSE(absolute.has_value());
  // Here the error names the absolute candidate as given. It lies inside the root but outside
  // docs, and that is enough to refuse it.
  EXPECT_EQ(absolute.error().path(), (root_ / "tasks" / "T-001.md").string());

  // A documents folder that a clone lacks (git keeps no empty folder) is
  // no obstacle: writers make it, readers find nothing.
  stdfs::remove_all(root_ / "docs");
  EXPECT_EQ(doc_path(root_, ""), root_ / "docs");
  EXPECT_EQ(doc_path(root_, "guides/setup.md"), root_ / "docs" / "guides" / "setup.md");
}

// Test helper: the text is assumed to parse as an EntityId.
parser::id::EntityId eid(const char* text) { return parser::id::EntityId::parse(text).value(); }

TEST_F(PathGuard, EntityPathsAreTheKindFolderAndTheIdWithMd) {
  // One id is used for every kind, which shows the helpers take the id as it is and add only the
  // kind folder and ".md".
  const auto id = eid("T-007");
  EXPECT_EQ(task_path(root_, id), root_ / "tasks" / "T-007.md");
  // A kind folder that does not exist yet is no obstacle.
  EXPECT_EQ(epic_path(root_, id), root_ / "epics" / "T-007.md");
  EXPECT_EQ(sprint_path(root_, id), root_ / "sprints" / "T-007.md");
  EXPECT_EQ(milestone_path(root_, id), root_ / "milestones" / "T-007.md");
}

// Every way a kind folder or an entity file can lead out of the project,
// for reads and deletes as much as for writes.
TEST_F(PathGuard, EntityPathsRefuseAFolderOrFileThatLeadsOut) {
  const stdfs::path outside = tmp_.path() / "outside";
  std::ofstream(outside / "T-001.md") << "---\nid: T-001\ntitle: x\n---\n";
  stdfs::remove(root_ / "tasks");
  // The tasks folder itself becomes a link out, so even T-404, which has no file, is refused.
  stdfs::create_directory_symlink(outside, root_ / "tasks");
  stdfs::create_directories(root_ / "epics");
  stdfs::create_symlink(outside / "secret.txt", root_ / "epics" / "EPIC-001.md");
  stdfs::create_directories(root_ / "sprints");
  // This relative link is resolved from root/sprints: ../ reaches root and ../../ reaches tmp, so
  // it leads to tmp/outside/secret.txt.
  stdfs::create_symlink("../../outside/secret.txt", root_ / "sprints" / "SP-001.md");

  struct Case {
    Result<stdfs::path> got;
    stdfs::path named;
  };
  // Each case lists the call's result and the path its error must name. within_folder names its
  // candidate as passed, and doc_path names docs joined with the text.
  const Case cases[] = {
      {task_path(root_, eid("T-001")), root_ / "tasks" / "T-001.md"},
      {task_path(root_, eid("T-404")), root_ / "tasks" / "T-404.md"},
      {epic_path(root_, eid("EPIC-001")), root_ / "epics" / "EPIC-001.md"},
      {sprint_path(root_, eid("SP-001")), root_ / "sprints" / "SP-001.md"},
      {within_folder(root_, "epics", "epics/EPIC-001.md"), "epics/EPIC-001.md"},
      {doc_path(root_, "../tasks/T-001.md"), root_ / "docs" / "../tasks/T-001.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    ASSERT_FALSE(c.got.has_value()) << *c.got;
    EXPECT_EQ(c.got.error().text(), "path escapes project root");
    EXPECT_EQ(c.got.error().path(), c.named.string());
  }
}

TEST_F(PathGuard, LinksThatStayInsideTheirFolderAreAccepted) {
  std::ofstream(root_ / "tasks" / "T-001.md") << "x";
  // A relative link from T-002.md to T-001.md in the same folder resolves inside tasks, and the
  // result keeps the link's own name.
  stdfs::create_symlink("T-001.md", root_ / "tasks" / "T-002.md");
  EXPECT_EQ(task_path(root_, eid("T-002")), root_ / "tasks" / "T-002.md");
  EXPECT_EQ(within_folder(root_, "tasks", "tasks/sub/../T-001.md"), root_ / "tasks" / "T-001.md");
}

// Whether the folder is there or not yet (a clone lacks an empty one).
TEST_F(PathGuard, WithinFolderRefusesAnotherFolderOfTheProject) {
  struct Case {
    const char* folder;
    stdfs::path candidate;
    stdfs::path named;
  };
  // The cases are a docs file offered to tasks, a root-level file given as relative text, a
  // sibling tasksx sharing the folder's prefix, and docs/.. which lexically leaves docs.
  const Case cases[] = {
      {"tasks", root_ / "docs" / "a.md", root_ / "docs" / "a.md"},
      {"tasks", "project.json", root_ / "project.json"},
      {"tasks", root_ / "tasksx" / "T-001.md", root_ / "tasksx" / "T-001.md"},
      {"docs", root_ / "docs" / ".." / "tasks" / "T-001.md", root_ / "docs" / ".." / "tasks" / "T-001.md"},
  };
  // Each case runs once with the folder present and once with it removed, and the error must be
  // the same both times.
  for (const bool there : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.folder) + (there ? " there: " : " missing: ") + c.candidate.string());
      if (there) {
        stdfs::create_directories(root_ / c.folder);
      } else {
        stdfs::remove_all(root_ / c.folder);
      }
      auto got = within_folder(root_, c.folder, c.candidate);
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().text(), "path escapes project root");
      EXPECT_EQ(got.error().path(), c.named.string());
    }
  }
}

TEST_F(PathGuard, ProjectFolderRefusesOnlyAFolderThatLeadsOut) {
  stdfs::create_directory_symlink(tmp_.path() / "outside", root_ / "epics");
  stdfs::create_directory_symlink(root_ / "docs", root_ / "milestones");
  EXPECT_EQ(project_folder(root_, "tasks"), root_ / "tasks");
  EXPECT_EQ(project_folder(root_, "sprints"), root_ / "sprints");  // missing
  EXPECT_EQ(project_folder(root_, "milestones"), root_ / "milestones");
  auto out = project_folder(root_, "epics");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(),
            "filesystem error at " + (root_ / "epics").string() + ": path escapes project root");
}

// The operating system reads a path only up to a NUL, so a text holding one
// would name another file: refused before anything is looked at.
TEST_F(PathGuard, APathHoldingANulIsRefusedAsItIs) {
  using namespace std::string_literals;
  std::ofstream(root_ / "docs" / "a.md") << "x";
  struct Case {
    Result<stdfs::path> got;
    stdfs::path named;
  };
  const stdfs::path docs = root_ / "docs";
  // Each error names the full text, NUL and what follows included. The refusal is an escape with
  // invalid_argument, even where the text before the NUL would have stayed inside.
  const Case cases[] = {
      {validate_within_root(root_, "docs/a.md\0.bak"s), "docs/a.md\0.bak"s},
      {validate_within_root(root_, root_ / "..\0"s), root_ / "..\0"s},
      {within_folder(root_, "docs", docs / "a.md\0x"s), docs / "a.md\0x"s},
      {within_folder(root_, "tasks", "tasks/\0"s), "tasks/\0"s},
      {doc_path(root_, "..\0"s), docs / "..\0"s},
      {doc_path(root_, "guides\0/a.md"s), docs / "guides\0/a.md"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    ASSERT_FALSE(c.got.has_value()) << *c.got;
    EXPECT_EQ(c.got.error().message(),
              "filesystem error at " + c.named.string() + ": path escapes project root");
    EXPECT_EQ(c.got.error().os_error(), std::errc::invalid_argument);
  }
}

// A rebuild of the index never follows a link below a folder, so a path
// through one (its last name aside) would key rows the rebuild never lists.
TEST_F(PathGuard, WithinFolderRefusesAPathThroughALinkBelowTheFolder) {
  const stdfs::path docs = root_ / "docs";
  std::ofstream(docs / "guides" / "a.md") << "x";
  // alias is a link inside docs to guides, and sub is a link inside tasks to done. Both stay
  // inside their folder, yet a path through either is refused.
  stdfs::create_directory_symlink("guides", docs / "alias");
  stdfs::create_directories(root_ / "tasks" / "done");
  stdfs::create_directory_symlink("done", root_ / "tasks" / "sub");
  const std::pair<std::string_view, stdfs::path> refused[] = {
      {"docs", docs / "alias" / "a.md"},
      {"docs", docs / "alias" / "new" / "b.md"},
      {"docs", docs / "guides" / ".." / "alias" / "a.md"},
      {"tasks", root_ / "tasks" / "sub" / "a.md"},
  };
  for (const auto& [folder, candidate] : refused) {
    SCOPED_TRACE(candidate);
    auto got = within_folder(root_, folder, candidate);
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().message(),
              "filesystem error at " + candidate.string() + ": path goes through a symbolic link");
    // This is a refusal distinct from an escape: it has its own message and also carries
    // invalid_argument.
    EXPECT_EQ(got.error().os_error(), std::errc::invalid_argument);
  }
  EXPECT_EQ(doc_path(root_, "alias/a.md").error().text(), "path goes through a symbolic link");
  // The last name may be a link: it is the entry acted on, as a rebuild sees it.
  EXPECT_EQ(within_folder(root_, "docs", docs / "alias"), docs / "alias");
  EXPECT_EQ(doc_path(root_, "guides/a.md"), docs / "guides" / "a.md");
  // Without a folder, a link inside the project is no obstacle.
  EXPECT_EQ(validate_within_root(root_, "docs/alias/a.md"), docs / "alias" / "a.md");
}

// A kind folder that is itself a link inside the project: a rebuild lists
// its files under the folder's own name, and the guard refuses every path
// through it, so no operation ever keys a row of its own there.
TEST_F(PathGuard, AKindFolderThatIsALinkInsideTheProjectIsRefused) {
  // The kind folder is made a relative link to a sibling inside the root. It is still refused as
  // an escape, not with the through-a-link message.
  stdfs::rename(root_ / "tasks", root_ / "real-tasks");
  stdfs::create_directory_symlink("real-tasks", root_ / "tasks");
  auto got = task_path(root_, eid("T-001"));
  ASSERT_FALSE(got.has_value()) << *got;
  EXPECT_EQ(got.error().message(),
            "filesystem error at " + (root_ / "tasks" / "T-001.md").string() + ": path escapes project root");
}

TEST_F(PathGuard, DocFilePathRefusesATextThatNamesAFolder) {
  const stdfs::path docs = root_ / "docs";
  // A text without an extension such as "a" is accepted; only a missing file name is refused.
  EXPECT_EQ(doc_file_path(root_, "guides/a.md"), docs / "guides" / "a.md");
  EXPECT_EQ(doc_file_path(root_, "a"), docs / "a");
  // Each of these texts ends in a separator or a dot name, so the path has no plain file name. The
  // error is an internal error naming docs joined with the text.
  for (const char* rel : {"a/", "guides/", "a/.", "a//", "./"}) {
    SCOPED_TRACE(rel);
    auto got = doc_file_path(root_, rel);
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().message(), "internal error: path has no file name: " + (docs / rel).string());
  }
  // The guard's own refusals come first.
  EXPECT_EQ(doc_file_path(root_, "../x/").error().text(), "path escapes project root");
}

TEST_F(PathGuard, IsWithinComparesWholeNames) {
  struct Case {
    stdfs::path path;
    stdfs::path base;
    bool within;
  };
  // Names are compared whole: /a/bc is not within /a/b although the string begins with it. A
  // trailing slash on the base doesn't matter, and a relative path is never within an absolute
  // base.
  const Case cases[] = {
      {"/a/b/c.md", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a/b", "/a/b/", true},
      {"/a/bc", "/a/b", false},    {"/a", "/a/b", false},  {"a/b", "/a/b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " in " + c.base.string());
    EXPECT_EQ(is_within(c.path, c.base), c.within);
  }
}

TEST_F(PathGuard, ResolvesWithinJudgesALinkByWhereItLeads) {
  stdfs::create_directory_symlink(tmp_.path() / "outside", root_ / "escape");
  stdfs::create_directory_symlink(root_ / "docs" / "guides", root_ / "tasks" / "guides");
  stdfs::create_symlink(tmp_.path() / "missing", root_ / "dangling");
  // The base passed to resolves_within is already resolved, while the path is resolved by the call
  // itself.
  auto root = real_path(root_);
  ASSERT_TRUE(root.has_value()) << root.error().message();

  // tasks/guides leads into docs/guides, so it counts as inside docs and not inside tasks, where
  // its name sits.
  EXPECT_TRUE(resolves_within(root_ / "tasks" / "guides", *root / "docs"));
  EXPECT_FALSE(resolves_within(root_ / "tasks" / "guides", *root / "tasks"));
  EXPECT_FALSE(resolves_within(root_ / "escape", *root));
  // A dangling link resolves nowhere, so it is never within the base. real_path below shows the
  // ENOENT it hits.
  EXPECT_FALSE(resolves_within(root_ / "dangling", *root));

  auto dangling = real_path(root_ / "dangling");
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().message(), "filesystem error at " + (root_ / "dangling").string() +
                                            ": No such file or directory (os error 2)");
}

TEST(PlainName, OnlyANameThatStaysDirectlyInsideAFolderIsPlain) {
  struct Case {
    std::string_view name;
    bool plain;
  };
  // A plain name has no separator of either kind and does not start with a dot. Two dots inside it
  // also disqualify it ("a..b"), but a trailing single dot ("x.") does not.
  const Case cases[] = {
      {"dark", true},  {"a.b-c_d", true}, {"x.", true},    {".hidden", false}, {"..", false},
      {"a..b", false}, {"a/b", false},    {"a\\b", false}, {"/abs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_plain_name(c.name), c.plain);
  }
}

}  // namespace
}  // namespace vostrel::fs::paths
