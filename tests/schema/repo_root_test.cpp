// Finding the repository root from formcast's fixed start folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "schema/repo_root.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::schema::export_ {
namespace {

namespace stdfs = std::filesystem;

const std::string kMarker(kWorkspaceMarker);

TEST(RepoRoot, NearestFolderHoldingTheMarkerAsARegularFile) {
  test::TempDir dir;
  const auto repo = dir.path() / "repo";
  const auto start = repo / "src" / "tool" / "deep";
  stdfs::create_directories(start);
  test::write_file(dir.path() / kMarker, "outer");
  test::write_file(repo / kMarker, "inner");
  EXPECT_EQ(find_repo_root(start), repo);

  // A folder named like the marker does not count; the search goes on up.
  stdfs::remove(repo / kMarker);
  stdfs::create_directory(repo / kMarker);
  EXPECT_EQ(find_repo_root(start), dir.path());

  // A link to a regular file counts; a link pointing nowhere does not.
  stdfs::create_symlink(dir.path() / kMarker, start / kMarker);
  EXPECT_EQ(find_repo_root(start), start);
  stdfs::create_symlink(dir.path() / "gone", start.parent_path() / kMarker);
  EXPECT_EQ(find_repo_root(start.parent_path()), dir.path());
}

// Ancestors are taken from the path as written: ".." is a name like others
// and links are not followed.
TEST(RepoRoot, AncestorsAreLexical) {
  test::TempDir dir;
  const auto repo = dir.path() / "repo";
  stdfs::create_directories(repo / "src");
  stdfs::create_directories(dir.path() / "elsewhere" / "a");
  test::write_file(repo / kMarker, "");
  stdfs::create_directory_symlink(repo / "src", dir.path() / "elsewhere" / "a" / "link");
  // Physically inside repo/src, lexically under elsewhere/a: no marker above.
  const auto start = dir.path() / "elsewhere" / "a" / "link";
  EXPECT_EQ(find_repo_root(start), dir.path());  // three levels up
}

TEST(RepoRoot, WithoutAMarkerTheThirdAncestorElseTheParentElseTheStart) {
  // Paths under a folder that does not exist, so no marker can be found.
  struct Case {
    const char* start;
    const char* root;
  };
  const Case cases[] = {
      {"/no-such-vostrel-root/a/b/c/d", "/no-such-vostrel-root/a"},
      {"/no-such-vostrel-root/a/b", "/"},
      {"/no-such-vostrel-root/a", "/no-such-vostrel-root"},  // ancestors: /no-such-vostrel-root, /
      {"/no-such-vostrel-root", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_repo_root(c.start), stdfs::path(c.root)) << c.start;
}

TEST(RepoRoot, SchemaFolderUnderTheRoot) {
  EXPECT_EQ(schema_folder("/r"), stdfs::path("/r/docs/spec/schemas"));
}

}  // namespace
}  // namespace vostrel::schema::export_
