#include <gtest/gtest.h>

#include <filesystem>

#include "ops/new_document.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vostrel::ops {
namespace {

// The check before the write can be overtaken by another writer; what that
// writer put there must survive and the caller hear "already exists".
TEST(NewDocument, NeverReplacesWhatIsAlreadyThere) {
  test::TempDir dir;
  const auto path = dir.path() / "plan.md";
  test::write_file(path, "theirs\n");

  auto refused = write_new_document(path, "mine\n", "doc already exists: plan.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "INTERNAL");
  EXPECT_EQ(refused.error().text(), "doc already exists: plan.md");
  EXPECT_EQ(test::read_file(path), "theirs\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(NewDocument, WritesAFreeName) {
  test::TempDir dir;
  const auto path = dir.path() / "plan.md";
  auto written = write_new_document(path, "mine\n", "doc already exists: plan.md");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(test::read_file(path), "mine\n");
}

}  // namespace
}  // namespace vostrel::ops
