#include "fs/listed_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vostrel::fs {
namespace {

// The paths below a listed folder that listings show, as a document and as
// a folder: the names the walks skip decide both.
TEST(ListedNames, APathIsListedWhenNoNameOfItIsHiddenAndADocumentEndsInMd) {
  const struct {
    std::string rel;
    bool document;
    bool folder;
  } cases[] = {
      {"a.md", true, true},
      {"notes/x.y.md", true, true},
      {"v1.2/notes..md", true, true},
      {"\u00fcber.md", true, true},
      {"", false, true},
      {"notes", false, true},
      {"noext", false, true},
      {"UP.MD", false, true},
      {"a.Md", false, true},
      {"a.md.bak", false, true},
      {"a.md/", false, true},
      {".hidden.md", false, false},
      {".md", false, false},
      {".dir/x.md", false, false},
      {"notes/.git/HEAD", false, false},
      {"notes/.git/objects", false, false},
      {"notes/.git", false, false},
      {"./a.md", false, false},
      {"../a.md", false, false},
      {"bad\xFF.md", false, true},
  };
  for (const auto& c : cases) {
    const std::filesystem::path rel(c.rel);
    EXPECT_EQ(is_listed_markdown_path(rel), c.document) << c.rel;
    EXPECT_EQ(is_listed_folder_path(rel), c.folder) << c.rel;
  }
}

}  // namespace
}  // namespace vostrel::fs
