// Opening a command's project: the project found and opened, or the failure
// as the command line's error with its exit status.
#include "cli/context.h"

#include <gtest/gtest.h>

#include "index/schema.h"
#include "support/files.h"
#include "support/in_folder.h"
#include "support/temp_dir.h"

namespace vostrel::cli::context {
namespace {

namespace fs = std::filesystem;

// Starting in p/docs with no path given, the search walks up to p. The comparison with dir/p holds
// only if the temporary folder's path is already canonical, since the opened root is made
// canonical.
TEST(ContextTest, AProjectIsOpenedFromItsCanonicalRoot) {
  test::TempDir dir;
  ASSERT_TRUE(project::Project::init(dir.path() / "p", "Demo").has_value());
  fs::create_directories(dir.path() / "p" / "docs");
  test::InFolder in(dir.path() / "p" / "docs");
  auto opened = load_project(std::nullopt, index::schema::kOneShotCacheKib);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project.root, dir.path() / "p");
}

TEST(ContextTest, FailuresAreTheCommandLinesErrors) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "p" / ".vostrel");
  // p passes the root check, holding project.json and .vostrel, but its record is not JSON, so
  // opening gets past find_project_root and fails while loading.
  test::write_file(dir.path() / "p" / "project.json", "not json");
  fs::create_directories(dir.path() / "gone");
  struct Case {
    std::string label;
    std::optional<fs::path> project;
    fs::path cwd;
    error::CliError::Kind kind;
    int status;
    std::string message_start;
  };
  // Each case pairs one OpenError kind with its command-line kind and exit status: NoProject 3, Io
  // 4, and Core 2, since this core error is a parse error.
  for (const auto& c : std::vector<Case>{
           {"no project", dir.path() / "p" / "docs", dir.path(), error::CliError::Kind::NoProject, 3,
            "no project found at " + (dir.path() / "p" / "docs").string() +
                " (and no `.vostrel/project.json` in any parent)"},
           {"unknown current folder", std::nullopt, dir.path() / "gone", error::CliError::Kind::Io, 4,
            "io error: "},
           {"unreadable record", dir.path() / "p", dir.path(), error::CliError::Kind::Core, 2,
            "parse error in "},
       }) {
    test::InFolder in(c.cwd);
    // The folder is removed only after it has been entered, so current_path fails and the open is
    // reported as Io.
    if (c.label == "unknown current folder") fs::remove(c.cwd);
    auto opened = load_project(c.project, index::schema::kOneShotCacheKib);
    ASSERT_FALSE(opened.has_value()) << c.label;
    EXPECT_EQ(opened.error().kind(), c.kind) << c.label;
    EXPECT_EQ(opened.error().exit_status(), c.status) << c.label;
    // Only prefixes are compared, since the operating-system text and the parse detail after them
    // vary.
    EXPECT_TRUE(opened.error().message().starts_with(c.message_start))
        << c.label << ": " << opened.error().message();
  }
}

}  // namespace
}  // namespace vostrel::cli::context
