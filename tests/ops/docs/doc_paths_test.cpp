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

// Each test starts from two documents, one at the top and one inside "architecture", and a link
// "alias" that leads to that folder from inside the docs folder.
class DocPaths : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    add_doc("intro.md", "# Intro\n");
    add_doc("architecture/overview.md", "# Overview\n");
    // The link target is the relative text "architecture", which resolves against the folder
    // holding the link, so "alias/overview.md" reaches the real "architecture/overview.md".
    fsys::create_directory_symlink("architecture", docs() / "alias");
  }

  // Checks that a refused call leaves no trace. Execute must fail with exactly the given message,
  // record no audit entry, and leave the file listing under the root and the index as they were.
  // When previewed is set, preview must then fail with the same message.
  void expect_refused(std::string_view name, const json& input, const std::string& message, bool previewed) {
    // Every assertion carries the op name and dumped input, so a failure in a table loop names its
    // row.
    const std::string trace = std::string(name) + " " + input.dump();
    // This snapshot of the files under the root is taken before the call; comparing it afterwards
    // catches any folder made or file written before the refusal.
    const auto before = files_under(root());
    std::optional<audit::AuditEntry> entry;
    auto out = execute(name, input, entry);
    ASSERT_FALSE(out) << trace;
    EXPECT_EQ(out.error().message(), message) << trace;
    EXPECT_FALSE(entry) << trace;
    EXPECT_EQ(files_under(root()), before) << trace;
    EXPECT_TRUE(index_agrees_with_rebuild()) << trace;
    // Some rows skip the preview check, for example doc.read, whose preview does not resolve the
    // text the same way.
    if (!previewed) return;
    auto shown = preview(name, input);
    ASSERT_FALSE(shown) << trace;
    EXPECT_EQ(shown.error().message(), message) << trace;
  }
};

// One table row gives an op name, its JSON input, the text the message should name and whether
// preview is checked too.
struct Case {
  const char* op;
  json input;
  std::string named;  // the path the refusal names, below the docs folder
  bool previewed;     // the preview resolves the same text
};

// The message names the docs folder joined with the text as the caller gave it. For
// "alias/overview.md" it reads "filesystem error at <docs>/alias/overview.md: path goes through a
// symbolic link".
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
  // The real file behind the link still holds its first body, so no row wrote, moved or deleted
  // through the link.
  EXPECT_EQ(test::read_file(docs() / "architecture" / "overview.md"), "# Overview\n");
}

// Undo records carry absolute paths rather than docs-relative ones, and the record reaches undo as
// JSON text. The message names that absolute path as it stands.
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

// Every row ends in a separator or in "/.", and the message names the full text under the docs
// folder. "architecture/" names a folder that exists, yet it is still refused as having no file
// name.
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
  // No folder "a" exists afterwards, so "a/" and "a/." are refused before any parent folder is
  // made.
  EXPECT_FALSE(fsys::exists(docs() / "a"));
  EXPECT_EQ(test::read_file(docs() / "intro.md"), "# Intro\n");
}

// A document or folder goes only where the listing of documents shows it:
// a destination with a dot-named part (".git" above all) or, for a document,
// a file name not ending in ".md" is refused before anything is made, by
// execute and preview alike, naming the text as the caller gave it.
TEST_F(DocPaths, ADestinationTheListingWouldNotShowIsRefused) {
  test::write_file(docs() / ".drafts" / "draft.md", "# Draft\n");
  const Case cases[] = {
      {"doc.create", json{{"rel_path", "noext"}}, "noext", true},
      {"doc.create", json{{"rel_path", ".hidden.md"}}, ".hidden.md", true},
      {"doc.create", json{{"rel_path", "UP.MD"}}, "UP.MD", true},
      {"doc.create", json{{"rel_path", "notes.md.bak"}}, "notes.md.bak", true},
      {"doc.create", json{{"rel_path", ".dir/x.md"}}, ".dir/x.md", true},
      {"doc.create", json{{"rel_path", "notes/.git/HEAD"}}, "notes/.git/HEAD", true},
      {"doc.create", json{{"rel_path", "notes/.git/config.md"}}, "notes/.git/config.md", true},
      {"doc.create", json{{"rel_path", "a/../.x/y.md"}}, "a/../.x/y.md", true},
      {"doc.create", json{{"rel_path", "architecture"}}, "architecture", true},
      {"doc.create", json{{"rel_path", ""}}, "", true},
      {"doc.move", json{{"from_rel", "intro.md"}, {"to_rel", "intro"}}, "intro", true},
      {"doc.move", json{{"from_rel", "intro.md"}, {"to_rel", ".intro.md"}}, ".intro.md", true},
      {"doc.move", json{{"from_rel", "intro.md"}, {"to_rel", ".git/hooks/pre-commit"}},
       ".git/hooks/pre-commit", true},
      {"doc.move", json{{"from_rel", "missing.md"}, {"to_rel", "Intro.MD"}}, "Intro.MD", true},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", "intro.txt"}}, "intro.txt", true},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", ".copies/intro.md"}}, ".copies/intro.md",
       true},
      {"doc.duplicate", json{{"rel_path", ".drafts/draft.md"}}, ".drafts/draft copy.md", true},
      {"template.instantiate_doc", json{{"template_id", "readme"}, {"rel_path", "readme"}, {"title", "t"}},
       "readme", false},
      {"template.instantiate_doc",
       json{{"template_id", "readme"}, {"rel_path", "notes/.git/config.md"}, {"title", "t"}},
       "notes/.git/config.md", false},
      {"folder.create", json{{"rel_path", "notes/.git/objects"}}, "notes/.git/objects", true},
      {"folder.create", json{{"rel_path", ".hidden"}}, ".hidden", true},
      {"folder.create", json{{"rel_path", ".drafts"}}, ".drafts", true},
      {"folder.move", json{{"from_rel", "architecture"}, {"to_rel", ".hidden"}}, ".hidden", true},
      {"folder.move", json{{"from_rel", "architecture"}, {"to_rel", "notes/.git"}}, "notes/.git", true},
  };
  for (const auto& c : cases) {
    expect_refused(c.op, c.input, "internal error: not a document path: " + c.named, c.previewed);
  }
  // No row created "notes", so none of the nested destinations made a parent folder before being
  // refused.
  EXPECT_FALSE(fsys::exists(docs() / "notes"));
  EXPECT_EQ(test::read_file(docs() / "intro.md"), "# Intro\n");
}

// What the listing shows is still made: every document an accepted call
// reports is in the index, as a rebuild lists it. A document already in a
// hidden place, or under a name the listing skips, can still be moved away
// from there or copied out.
TEST_F(DocPaths, ADestinationTheListingShowsIsAccepted) {
  test::write_file(docs() / ".drafts" / "draft.md", "# Draft\n");
  test::write_file(docs() / "README", "plain\n");
  // Rows are run in order against one shared tree, and the last row moves "architecture" away.
  const struct {
    const char* op;
    json input;
    std::string document;  // the document made, below the docs folder; empty for a folder
  } cases[] = {
      {"doc.create", json{{"rel_path", "notes/x.y.md"}}, "notes/x.y.md"},
      {"doc.create", json{{"rel_path", "v1.2/notes..md"}}, "v1.2/notes..md"},
      {"doc.create", json{{"rel_path", "./a/../\u00fcber.md"}}, "\u00fcber.md"},
      {"doc.create", json{{"rel_path", docs_text() + "/abs.md"}}, "abs.md"},
      {"doc.move", json{{"from_rel", ".drafts/draft.md"}, {"to_rel", "draft.md"}}, "draft.md"},
      {"doc.duplicate", json{{"rel_path", "README"}}, "README copy.md"},
      {"doc.duplicate", json{{"rel_path", "intro.md"}, {"to_rel", "copies/intro.md"}}, "copies/intro.md"},
      {"template.instantiate_doc",
       json{{"template_id", "readme"}, {"rel_path", "t/readme.md"}, {"title", "t"}}, "t/readme.md"},
      {"folder.create", json{{"rel_path", "notes/git.d"}}, ""},
      {"folder.move", json{{"from_rel", "architecture"}, {"to_rel", "arch.old"}}, "arch.old/overview.md"},
  };
  for (const auto& c : cases) {
    const std::string trace = std::string(c.op) + " " + c.input.dump();
    // Preview must accept each row before execute runs it.
    ASSERT_TRUE(preview(c.op, c.input)) << trace;
    std::optional<audit::AuditEntry> entry;
    auto out = execute(c.op, c.input, entry);
    // gtest evaluates the streamed message only when the assertion fails, so error() is never read
    // from a successful result.
    ASSERT_TRUE(out) << trace << ": " << out.error().message();
    if (!c.document.empty()) {
      // The query binds the absolute path, and exactly one row means the document is indexed once,
      // under its resolved name.
      EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE path = ?1", (docs() / c.document).string()), 1)
          << trace;
    }
    EXPECT_TRUE(index_agrees_with_rebuild()) << trace;
  }
  // A dot inside a folder name ("git.d") is allowed, because only parts that start with a dot are
  // refused.
  EXPECT_TRUE(fsys::is_directory(docs() / "notes" / "git.d"));
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
