/*
 * Checks the embedded template bundle through its two lookups: find resolves a path to a file or
 * folder entry, and list gives a folder's entries, which names renders with a trailing slash on
 * folders so the two kinds can be told apart.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "templates/bundle.h"

namespace vostrel::templates::bundle {
namespace {

std::vector<std::string> names(const Entry& folder) {
  std::vector<std::string> out;
  for (const auto& e : list(folder)) out.push_back(e.path + (e.is_folder ? "/" : ""));
  return out;
}

TEST(Bundle, ListsFoldersAndFilesInByteOrderOfNames) {
  auto root = find("");
  ASSERT_TRUE(root && root->is_folder);
  EXPECT_EQ(names(*root), (std::vector<std::string>{"doc/", "project/", "task/"}));

  auto docs = find("project/sample/docs");
  ASSERT_TRUE(docs && docs->is_folder);
  // Upper case sorts first; a folder sits between files by its name.
  EXPECT_EQ(names(*docs), (std::vector<std::string>{
                              "project/sample/docs/PRD.md", "project/sample/docs/architecture/",
                              "project/sample/docs/intro.md", "project/sample/docs/release-checklist.md"}));
}

TEST(Bundle, FindsFilesAndFoldersByExactPath) {
  auto file = find("task/sprint.md");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->is_folder);
  EXPECT_TRUE(file->bytes.starts_with("---\nid: {{id}}\n"));

  // Lookup is by exact stored text: a different case, a trailing or leading slash, or an
  // unresolved ".." each miss, even where a folder of that name exists.
  for (const char* missing : {"Task", "task/", "project/", "task/none.md", "/task", "project/../task"}) {
    EXPECT_FALSE(find(missing)) << missing;
  }
}

}  // namespace
}  // namespace vostrel::templates::bundle
