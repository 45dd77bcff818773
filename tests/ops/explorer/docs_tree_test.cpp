// "docs.tree": tree shape and order, titles, the listed folder, refusals and
// the published schemas.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/env.h"
#include "ops/explorer/docs_tree.h"
#include "ops/explorer/docs_walk.h"
#include "ops/explorer/explorer_fixture.h"
#include "ops/explorer/tree_fixture.h"
#include "support/faulty_file_system.h"

namespace vostrel::ops::explorer::testing {
namespace {

// The extra temporary folder lies outside the project and serves as the target of the fixture
// links that lead out of it.
class DocsTree : public ExplorerFixture {
 protected:
  test::TempDir outside_;
};

// Folders first, each group by lower-cased name (equal names in listing
// order); hidden entries, other extensions, ".MD", the link back to an
// ancestor and the links leading out of the project are all left out.
TEST_F(DocsTree, FixtureTreeHasTheExactShapeAndOrder) {
  // This order follows from byte order: lower-cased, "émile" and "ünder" start with the byte 0xC3,
  // which sorts after "zeta" and "x".
  write_tree_fixture(docs(), outside_.path());
  auto out = run("docs.tree", json::object());
  ASSERT_TRUE(out) << out.error().message();
  // Folders come before documents even where the name sorts later ("empty" before "Alpha.md").
  // "Alpha.md" and "alpha.md" lower-case alike and keep listing order. A document with no
  // qualifying heading gets a null title.
  EXPECT_EQ(
      out->dump(),
      R"x([{"children":[{"children":[{"children":[],"kind":"doc","name":"x.md","rel_path":"a/deep/x.md","title":null},)x"
      R"x({"children":[],"kind":"doc","name":"Ünder.md","rel_path":"a/deep/Ünder.md","title":"Ü"}],"kind":"folder","name":"deep","rel_path":"a/deep","title":null},)x"
      R"x({"children":[],"kind":"doc","name":"notes.md","rel_path":"a/notes.md","title":"Notes"}],"kind":"folder","name":"a","rel_path":"a","title":null},)x"
      R"x({"children":[{"children":[],"kind":"doc","name":"Beta.md","rel_path":"B/Beta.md","title":"Beta"}],"kind":"folder","name":"B","rel_path":"B","title":null},)x"
      R"x({"children":[],"kind":"folder","name":"empty","rel_path":"empty","title":null},)x"
      R"x({"children":[],"kind":"doc","name":"Alpha.md","rel_path":"Alpha.md","title":"First"},)x"
      R"x({"children":[],"kind":"doc","name":"alpha.md","rel_path":"alpha.md","title":"agenda"},)x"
      R"x({"children":[],"kind":"doc","name":"b.md","rel_path":"b.md","title":"Bee"},)x"
      R"x({"children":[],"kind":"doc","name":"Zeta.md","rel_path":"Zeta.md","title":null},)x"
      R"x({"children":[],"kind":"doc","name":"Émile.md","rel_path":"Émile.md","title":"Été"}])x");
}

// Every rel_path is relative to the folder asked for, so "a/deep/x.md" is listed as "x.md".
TEST_F(DocsTree, RelPathsAreRelativeToTheListedFolder) {
  write_tree_fixture(docs(), outside_.path());
  struct Case {
    json input;
    std::string expected;
  };
  const std::string deep =
      R"x([{"children":[],"kind":"doc","name":"x.md","rel_path":"x.md","title":null},)x"
      R"x({"children":[],"kind":"doc","name":"Ünder.md","rel_path":"Ünder.md","title":"Ü"}])x";
  const std::vector<Case> cases = {
      {json{{"root_rel", "a/deep"}}, deep},
      {json{{"root_rel", "B/../a/./deep"}}, deep},
      {json::array({docs_text() + "/a/deep"}), deep},
      {json{{"root_rel", "B"}},
       R"x([{"children":[],"kind":"doc","name":"Beta.md","rel_path":"Beta.md","title":"Beta"}])x"},
      {json{{"root_rel", "empty"}}, "[]"},
      {json{{"root_rel", "missing/folder"}}, "[]"},
  };
  for (const auto& c : cases) {
    auto out = run("docs.tree", c.input);
    ASSERT_TRUE(out) << c.input << ": " << out.error().message();
    EXPECT_EQ(out->dump(), c.expected) << c.input;
  }
}

// A link inside the docs folder to a folder inside it is followed, so "r.md" is listed twice, once
// under "alias" and once under "real".
TEST_F(DocsTree, AFolderReachedThroughALinkInsideTheDocsFolderIsListed) {
  test::write_file(docs() / "real" / "r.md", "# R\n");
  std::filesystem::create_directory_symlink("real", docs() / "alias");
  auto out = run("docs.tree", json::object());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(
      out->dump(),
      R"x([{"children":[{"children":[],"kind":"doc","name":"r.md","rel_path":"alias/r.md","title":"R"}],"kind":"folder","name":"alias","rel_path":"alias","title":null},)x"
      R"x({"children":[{"children":[],"kind":"doc","name":"r.md","rel_path":"real/r.md","title":"R"}],"kind":"folder","name":"real","rel_path":"real","title":null}])x");
}

TEST_F(DocsTree, InputForms) {
  test::write_file(docs() / "b.md", "# B\n");
  const std::string whole = R"x([{"children":[],"kind":"doc","name":"b.md","rel_path":"b.md","title":"B"}])x";
  // Each of these inputs lists the whole docs folder: an empty object, an empty array, a null or
  // empty root_rel, an array holding null, and an unknown key.
  for (const char* accepted :
       {R"({})", R"([])", R"({"root_rel": null})", R"([null])", R"({"other": 1})", R"({"root_rel": ""})"}) {
    auto out = run("docs.tree", json::parse(accepted));
    ASSERT_TRUE(out) << accepted << ": " << out.error().message();
    EXPECT_EQ(out->dump(), whole) << accepted;
  }
  // The input may be an object or an array of at most one element. Any other top-level type, a
  // non-string root_rel or a longer array is refused with the deserializer's message.
  const std::pair<const char*, const char*> refused[] = {
      {R"(null)", "serialization error: invalid type: null, expected struct DocsTreeInput"},
      {R"(5)", "serialization error: invalid type: integer `5`, expected struct DocsTreeInput"},
      {R"("a")", "serialization error: invalid type: string \"a\", expected struct DocsTreeInput"},
      {R"({"root_rel": 5})", "serialization error: invalid type: integer `5`, expected a string"},
      {R"(["a", "b"])", "serialization error: invalid length 2, expected fewer elements in array"},
  };
  for (const auto& [input, message] : refused) {
    auto out = run("docs.tree", json::parse(input));
    ASSERT_FALSE(out) << input;
    EXPECT_EQ(out.error().message(), message) << input;
  }
}

TEST_F(DocsTree, PathsLeavingTheDocsFolderAndUnlistableFoldersAreRefused) {
  write_tree_fixture(docs(), outside_.path());
  const std::string d = docs_text();
  // "out" resolves outside the project, as its message shows, and is refused like ".." even though
  // it is named inside the docs folder.
  const std::pair<std::string, std::string> cases[] = {
      {"..", "filesystem error at " + d + "/..: path escapes project root"},
      {"../x", "filesystem error at " + d + "/../x: path escapes project root"},
      {"/etc", "filesystem error at /etc: path escapes project root"},
      {"out", "filesystem error at " + d + "/out: path escapes project root"},
      {"out/deeper", "filesystem error at " + d + "/out/deeper: path escapes project root"},
      {"b.md", "filesystem error at " + d + "/b.md: Not a directory (os error 20)"},
  };
  for (const auto& [rel, message] : cases) {
    auto out = run("docs.tree", json{{"root_rel", rel}});
    ASSERT_FALSE(out) << rel;
    EXPECT_EQ(out.error().message(), message) << rel;
  }
}

// As with an empty one (git keeps no empty folder, so a clone may lack it):
// nothing listed, and a path leaving it still refused.
TEST_F(DocsTree, WithoutADocsFolder) {
  // std::filesystem::remove deletes only an empty folder, and the docs folder is empty at this
  // point; the last line confirms the folder is gone.
  std::filesystem::remove(docs());
  for (const json& input : {json::object(), json{{"root_rel", "guides"}}}) {
    auto out = run("docs.tree", input);
    ASSERT_TRUE(out) << input << ": " << out.error().message();
    EXPECT_EQ(out->dump(), "[]");
  }
  auto up = run("docs.tree", json{{"root_rel", "../tasks"}});
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().message(),
            "filesystem error at " + docs_text() + "/../tasks: path escapes project root");
  // Listing neither creates the docs folder nor leaves it behind.
  EXPECT_FALSE(std::filesystem::exists(docs()));
}

TEST_F(DocsTree, AnUnreadableSubFolderFailsTheWholeTree) {
  test::write_file(docs() / "ok.md", "# Ok\n");
  std::filesystem::create_directories(docs() / "locked");
  // Reads of "locked" fail with EACCES only while the scoped guard is in force, which lasts to the
  // end of the test.
  test::FaultyFileSystem faulty;
  faulty.fail_reads_of(docs() / "locked", EACCES);
  const vostrel::fs::env::ScopedFileSystem in_force(faulty);
  auto out = run("docs.tree", json::object());
  // The readable "ok.md" is not returned on its own: one unreadable folder fails the whole call.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "filesystem error at " + docs_text() + "/locked: Permission denied (os error 13)");
}

// Every tree built from a walk is nested as deep as the folders: a chain
// deeper than the walk allows fails both trees instead of recursing on.
TEST_F(DocsTree, FoldersNestedDeeperThanTheWalkAllowsFailBothTrees) {
  // The loop builds 256 "d" parts, one plus 255, so "x.md" sits exactly at the deepest depth the
  // walk allows.
  std::string rel = "d";
  for (int level = 2; level <= 256; ++level) rel += "/d";
  test::write_file(docs() / rel / "x.md", "# X\n");
  // "explorer.tree" is held to the same limit, so both trees are nested as deep as the folders.
  for (const char* name : {"docs.tree", "explorer.tree"}) {
    auto out = run(name, json::object());
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_NE(out->dump().find(rel + "/x.md"), std::string::npos) << name;
  }
  // Adding an empty 257th folder is enough to fail the walk, and the message names that folder.
  fsys::create_directories(docs() / rel / "d");
  for (const char* name : {"docs.tree", "explorer.tree"}) {
    auto out = run(name, json::object());
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().message(), "filesystem error at " + (docs() / rel / "d").string() +
                                         ": folders nested deeper than 256 levels")
        << name;
  }
}

// The first line that qualifies as a "# " heading wins, even between "---" lines. "##", "#tight",
// a bare "#" and "# " with nothing after it do not qualify. Surrounding whitespace, a no-break
// space and a trailing CR are trimmed. Text that is not valid UTF-8 yields no title.
TEST(ExtractTitle, FirstQualifyingLine) {
  test::TempDir dir;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"# Intro\nbody\n# Later\n", "Intro"},
      {"---\n# agenda\n---\n# Heading\n", "agenda"},
      {"## Two\n#tight\n#\n# \n", std::nullopt},
      {"\t #  Spaced\u00A0 \r\n", "Spaced"},
      {"", std::nullopt},
      {"no heading", std::nullopt},
      {std::string("# Bad \xFF\n"), std::nullopt},
  };
  int n = 0;
  for (const auto& [text, title] : cases) {
    const auto path = dir.path() / (std::to_string(n++) + ".md");
    test::write_file(path, text);
    EXPECT_EQ(extract_title(path), title) << text;
  }
  // A missing file and a folder both yield no title, not an error.
  EXPECT_EQ(extract_title(dir.path() / "missing.md"), std::nullopt);
  EXPECT_EQ(extract_title(dir.path()), std::nullopt);
}

// The op is read-only. In the output schema, title is the only field left out of "required".
TEST(DocsTreeSchemas, InputAndOutputDocuments) {
  DocsTreeOp op;
  EXPECT_EQ(op.side_effect_class(), runner::SideEffectClass::ReadOnly);
  EXPECT_EQ(
      op.input_schema().dump(),
      R"x({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"root_rel":{"default":null,"type":["string","null"]}},"title":"DocsTreeInput","type":"object"})x");
  EXPECT_EQ(
      op.output_schema().dump(),
      R"x({"$defs":{"DocNodeKind":{"enum":["folder","doc"],"type":"string"},)x"
      R"x("DocTreeNode":{"description":"A node in the docs tree returned by `docs.tree`.","properties":{)x"
      R"x("children":{"items":{"$ref":"#/$defs/DocTreeNode"},"type":"array"},"kind":{"$ref":"#/$defs/DocNodeKind"},)x"
      R"x("name":{"type":"string"},"rel_path":{"type":"string"},"title":{"type":["string","null"]}},)x"
      R"x("required":["name","rel_path","kind","children"],"type":"object"}},)x"
      R"x("$schema":"https://json-schema.org/draft/2020-12/schema","items":{"$ref":"#/$defs/DocTreeNode"},"title":"Array_of_DocTreeNode","type":"array"})x");
}

}  // namespace
}  // namespace vostrel::ops::explorer::testing
