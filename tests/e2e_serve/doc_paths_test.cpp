// Documents and folders made through the server go only where the listing
// of documents shows them: no client can plant a repository's `.git` files
// (whose config git would run) or a document nobody can list.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "serve_support.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

// Every entry under `folder`, relative to it, sorted.
std::vector<std::string> entries_under(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    out.push_back(entry.path().lexically_relative(folder).string());
  }
  // Sorted because recursive_directory_iterator visits entries in no fixed order, so listings
  // taken before and after can be compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ServeTest, NoCallPlantsAGitFolderOrAnUnlistedDocument) {
  write_file(root() / "docs" / "notes" / "intro.md", "# Intro\n");
  std::filesystem::create_directories(root() / "docs" / "drafts");
  // Hidden segments, .git folders, a missing or upper-case extension and moves or copies into such
  // places; refused holds the destination as given, which for moves and duplicates is to_rel, not
  // the source.
  const struct {
    std::string name;
    json arguments;
    std::string refused;  // the destination as given
  } calls[] = {
      {"folder.create", {{"rel_path", "notes/.git/objects"}}, "notes/.git/objects"},
      {"folder.create", {{"rel_path", "notes/.git/refs/heads"}}, "notes/.git/refs/heads"},
      {"doc.create",
       {{"rel_path", "notes/.git/HEAD"}, {"body", "ref: refs/heads/main\n"}},
       "notes/.git/HEAD"},
      {"doc.create",
       {{"rel_path", "notes/.git/config"},
        {"body", "[core]\n\trepositoryformatversion = 0\n\tfsmonitor = \"touch PWNED; false\"\n"}},
       "notes/.git/config"},
      {"doc.create", {{"rel_path", "noext"}}, "noext"},
      {"doc.create", {{"rel_path", ".hidden.md"}}, ".hidden.md"},
      {"doc.create", {{"rel_path", "UP.MD"}}, "UP.MD"},
      {"doc.create", {{"rel_path", ".dir/x.md"}}, ".dir/x.md"},
      {"doc.move", {{"from_rel", "notes/intro.md"}, {"to_rel", "notes/.git/config"}}, "notes/.git/config"},
      {"doc.duplicate", {{"rel_path", "notes/intro.md"}, {"to_rel", "notes/intro"}}, "notes/intro"},
      {"folder.move", {{"from_rel", "drafts"}, {"to_rel", ".hidden"}}, ".hidden"},
      {"folder.move", {{"from_rel", "drafts"}, {"to_rel", "notes/.git"}, {"preview", true}}, "notes/.git"},
  };
  // All calls go in one input with ids from 1, so a single server run answers every one of them in
  // order.
  std::string input;
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    input += request(i + 1, "tools/call", {{"name", calls[i].name}, {"arguments", calls[i].arguments}});
  }
  // The docs tree is taken before serving, to show afterwards that no call changed it.
  const auto docs_before = entries_under(root() / "docs");
  auto served = serve(input);
  ASSERT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), std::size(calls)) << served.out;
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    const json message = {{"code", "INTERNAL"},
                          {"context", json::object()},
                          {"message", "internal error: not a document path: " + calls[i].refused}};
    // Dumps are compared: the default nlohmann object keeps its keys sorted, so both sides print
    // in the same order and any difference in text or flags fails.
    const json expected = {
        {"content",
         {{{"text", "operation `" + calls[i].name + "` failed: " + message.dump()}, {"type", "text"}}}},
        {"isError", true}};
    EXPECT_EQ(json::parse(served.replies[i])["result"].dump(), expected.dump()) << calls[i].arguments;
  }
  // The tree is unchanged, so the drafts folder was neither moved nor previewed away, and no .git
  // folder exists under notes.
  EXPECT_EQ(entries_under(root() / "docs"), docs_before);
  EXPECT_FALSE(std::filesystem::exists(root() / "docs" / "notes" / ".git"));
  EXPECT_EQ(read_file(root() / "docs" / "notes" / "intro.md"), "# Intro\n");
}

}  // namespace
}  // namespace vostrel::e2e
