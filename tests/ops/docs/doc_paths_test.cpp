// The path texts every operation on one document shares: a path through a
// link below the docs folder and a text that ends in a separator are
// refused alike by reads, writes, moves, deletes, previews and undos, and
// the index stays what a rebuild gives.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ops/explorer/explorer_fixture.h"

namespace vostrel::ops::explorer::testing {
namespace {

class DocPaths : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    add_doc("intro.md", "# Intro\n");
    add_doc("architecture/overview.md", "# Overview\n");
    fsys::create_directory_symlink("architecture", docs() / "alias");
  }

  void expect_refused(std::string_view name, const json& input, const std::string& message, bool previewed) {
    const std::string trace = std::string(name) + " " + input.dump();
    const auto before = files_under(root());
    std::optional<audit::AuditEntry> entry;
    auto out = execute(name, input, entry);
    ASSERT_FALSE(out) << trace;
    EXPECT_EQ(out.error().message(), message) << trace;
    EXPECT_FALSE(entry) << trace;
    EXPECT_EQ(files_under(root()), before) << trace;
    EXPECT_TRUE(index_agrees_with_rebuild()) << trace;
    if (!previewed) return;
    auto shown = preview(name, input);
    ASSERT_FALSE(shown) << trace;
    EXPECT_EQ(shown.error().message(), message) << trace;
  }
};

struct Case {
  const char* op;
  json input;
  std::string named;  // the path the refusal names, below the docs folder
  bool previewed;     // the preview resolves the same text
};

TEST_F(DocPaths, APathThroughALinkInsideDocsIsRefusedByEveryOperation) {
  const Case cases[] = {
      {"doc.read", json{{"path", "alias/overview.md"}}, "alias/overview.md", false},
      {"doc.update", json{{"path", "alias/overview.md"}, {"body", "x"}}, "alias/overview.md", true},
      {"doc.delete", json{{"path", "alias/overview.md"}}, "alias/overview.md", true},
      {"doc.create", json{{"rel_path", "alias/new.md"}}, "alias/new.md", true},
      {"doc.move", json{{"from_rel", "alias/overview.md"}, {"to_rel", "moved.md"}}, "alias/overview.md",
       true},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", "alias/copy.md"}}, "alias/copy.md", true},
      {"template.instantiate_doc",
       json{{"template_id", "readme"}, {"rel_path", "alias/n.md"}, {"title", "t"}}, "alias/n.md", false},
      {"folder.create", json{{"rel_path", "alias/sub"}}, "alias/sub", true},
  };
  for (const auto& c : cases) {
    expect_refused(
        c.op, c.input,
        "filesystem error at " + docs_text() + "/" + c.named + ": path goes through a symbolic link",
        c.previewed);
  }
  EXPECT_EQ(test::read_file(docs() / "architecture" / "overview.md"), "# Overview\n");
}

TEST_F(DocPaths, AnUndoRecordPathThroughALinkInsideDocsIsRefused) {
  const std::string through = docs_text() + "/alias/overview.md";
  const std::pair<const char*, json> cases[] = {
      {"doc.update", json{{"path", through}, {"before", "x"}}},
      {"doc.delete", json{{"path", through}, {"before", "x"}}},
      {"template.instantiate_doc", json{{"path", through}}},
  };
  for (const auto& [op, record] : cases) {
    const auto before = files_under(root());
    auto undone = undo(op, record.dump());
    ASSERT_FALSE(undone) << op;
    EXPECT_EQ(undone.error().message(),
              "filesystem error at " + through + ": path goes through a symbolic link")
        << op;
    EXPECT_EQ(files_under(root()), before) << op;
    EXPECT_TRUE(index_agrees_with_rebuild()) << op;
  }
}

TEST_F(DocPaths, ATextEndingInASeparatorNamesNoDocument) {
  const Case cases[] = {
      {"doc.create", json{{"rel_path", "a/"}}, "a/", true},
      {"doc.create", json{{"rel_path", "a/."}}, "a/.", true},
      {"doc.create", json{{"rel_path", "architecture/"}}, "architecture/", true},
      {"doc.move", json{{"from_rel", "intro.md"}, {"to_rel", "b/"}}, "b/", true},
      {"doc.move", json{{"from_rel", "intro.md/"}, {"to_rel", "b.md"}}, "intro.md/", true},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", "c/"}}, "c/", true},
      {"doc.duplicate", json{{"rel_path", "intro.md/"}, {"to_rel", "c.md"}}, "intro.md/", false},
      {"template.instantiate_doc", json{{"template_id", "readme"}, {"rel_path", "n/"}, {"title", "t"}}, "n/",
       false},
      {"doc.read", json{{"path", "intro.md/"}}, "intro.md/", false},
      {"doc.update", json{{"path", "intro.md/"}, {"body", "x"}}, "intro.md/", true},
      {"doc.delete", json{{"path", "intro.md/"}}, "intro.md/", true},
  };
  for (const auto& c : cases) {
    expect_refused(c.op, c.input, "internal error: path has no file name: " + docs_text() + "/" + c.named,
                   c.previewed);
  }
  EXPECT_FALSE(fsys::exists(docs() / "a"));
  EXPECT_EQ(test::read_file(docs() / "intro.md"), "# Intro\n");
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
