// Template descriptions, reading one template and listing a kind.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "templates/fs.h"
#include "templates/tree.h"

namespace vostrel::templates::fs {
namespace {

namespace fsys = std::filesystem;
using templates::test::write_file;
using types::TemplateKind;
using types::TemplateMeta;

// Template text, with the label, description and variables that parse_meta should derive from it.
struct MetaCase {
  const char* name;
  std::string text;
  std::string label;
  std::optional<std::string> description;
  std::vector<std::string> variables;
};

// The label falls back to the id "t" unless the front matter has a string label; a tagged "!!str
// 5" counts as a string. The description is kept only when it is a string. Declared string
// variables come first, in order and with repeats, and placeholders not yet declared follow in
// byte order. When the front matter is unterminated, not YAML or not a mapping, the whole text is
// scanned for placeholders.
TEST(ParseMeta, Cases) {
  const MetaCase cases[] = {
      {"task template without label",
       "---\nid: {{id}}\ntitle: {{title}}\ncreated_at: {{now}}\n---\n{{summary}} {{steps}}\n",
       "t",
       std::nullopt,
       {"id", "now", "steps", "summary", "title"}},
      {"declared variables first, repeats kept, numbers skipped",
       "---\nvariables: [b, 5, b]\n---\n{{b}} {{a}}\n",
       "t",
       std::nullopt,
       {"b", "b", "a"}},
      {"string label and description",
       "---\nlabel: Bug\ndescription: Report one\n---\n",
       "Bug",
       "Report one",
       {}},
      {"tagged string label", "---\nlabel: !!str 5\n---\n", "5", std::nullopt, {}},
      {"number label and list description ignored",
       "---\nlabel: 5\ndescription: [a]\n---\n",
       "t",
       std::nullopt,
       {}},
      {"null label", "---\nlabel:\n---\n", "t", std::nullopt, {}},
      {"variables not a sequence", "---\nvariables: x\n---\n{{y}}", "t", std::nullopt, {"y"}},
      {"no front matter", "# {{title}}\n", "t", std::nullopt, {"title"}},
      {"unterminated block", "---\nlabel: X\n{{v}}\n", "t", std::nullopt, {"v"}},
      {"not YAML", "---\nlabel: [unclosed\n---\n{{v}}", "t", std::nullopt, {"v"}},
      {"not a mapping", "---\n- a\n---\n", "t", std::nullopt, {}},
      {"kind key not read", "---\nkind: doc\nlabel: L\n---\n", "L", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // id and kind always come from the arguments, so a "kind" key in the text changes nothing.
    const TemplateMeta meta = parse_meta("t", TemplateKind::Task, c.text);
    EXPECT_EQ(meta.id, "t") << c.name;
    EXPECT_EQ(meta.kind, TemplateKind::Task) << c.name;
    EXPECT_EQ(meta.label, c.label) << c.name;
    EXPECT_EQ(meta.description, c.description) << c.name;
    EXPECT_EQ(meta.variables, c.variables) << c.name;
  }
}

// dump() shows the keys in sorted order, and "description" appears only once it has a value.
TEST(TemplateMetaJson, SortedKeysAndDescriptionOnlyWhenPresent) {
  TemplateMeta meta{"bug", TemplateKind::Doc, "Bug", std::nullopt, {"a"}};
  EXPECT_EQ(types::to_json(meta).dump(), R"({"id":"bug","kind":"doc","label":"Bug","variables":["a"]})");
  meta.description = "d";
  EXPECT_EQ(types::to_json(meta).dump(),
            R"({"description":"d","id":"bug","kind":"doc","label":"Bug","variables":["a"]})");
}

// A fixture giving each test an empty project root, where put() writes into the task template
// folder.
class TemplateFolder : public ::testing::Test {
 protected:
  fsys::path dir(TemplateKind kind) const { return template_dir(tmp_.path(), kind); }
  void put(const std::string& name, const std::string& text) {
    write_file(dir(TemplateKind::Task) / name, text);
  }
  const fsys::path& root() const { return tmp_.path(); }

  vostrel::test::TempDir tmp_;
};

TEST_F(TemplateFolder, DirIsUnderDotVostrel) {
  // Each kind maps to its own folder under ".vostrel/templates".
  EXPECT_EQ(template_dir(root(), TemplateKind::Task), root() / ".vostrel" / "templates" / "task");
  EXPECT_EQ(template_dir(root(), TemplateKind::Doc), root() / ".vostrel" / "templates" / "doc");
}

// Only direct files named "<stem>.md" are listed, with a non-empty stem and lowercase ".md", and
// the stem becomes the id. They are sorted by label bytes, so "A" comes before "a" and "a" before
// "b".
TEST_F(TemplateFolder, ListsOnlyLowerCaseMdSortedByLabelBytes) {
  put("one.md", "---\nlabel: b\n---\n");
  put("two.md", "---\nlabel: A\n---\n");
  put("three.md", "---\nlabel: a\n---\n");
  put("upper.MD", "x");
  put("notes.txt", "x");
  put(".md", "x");
  put("sub/inner.md", "x");
  auto listed = list_templates(root(), TemplateKind::Task);
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> labels;
  for (const auto& meta : *listed) labels.push_back(meta.label + "=" + meta.id);
  EXPECT_EQ(labels, (std::vector<std::string>{"A=two", "a=three", "b=one"}));
}

// A project with no template folder lists nothing, and this is not an error.
TEST_F(TemplateFolder, MissingFolderListsNothing) {
  auto listed = list_templates(root(), TemplateKind::Doc);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

// One entry that cannot be read fails the whole listing with an Fs error naming that entry,
// whether the problem is bytes that are not UTF-8 or a folder named like a template.
TEST_F(TemplateFolder, OneUnreadableEntryFailsTheListing) {
  put("good.md", "ok");
  put("bad.md", "\xFF\xFE not UTF-8");
  auto listed = list_templates(root(), TemplateKind::Task);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind(), vostrel::error::ErrorKind::Fs);
  EXPECT_EQ(listed.error().path(), (dir(TemplateKind::Task) / "bad.md").string());

  fsys::remove(dir(TemplateKind::Task) / "bad.md");
  fsys::create_directories(dir(TemplateKind::Task) / "folder.md");
  listed = list_templates(root(), TemplateKind::Task);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().path(), (dir(TemplateKind::Task) / "folder.md").string());
}

// The template text comes back unchanged, and its meta is derived as parse_meta derives it with
// the id given.
TEST_F(TemplateFolder, ReadsOneTemplateWhole) {
  const std::string text = "---\nlabel: Bug\n---\n{{summary}}\n";
  put("bug.md", text);
  auto read = read_template(root(), TemplateKind::Task, "bug");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->text, text);
  EXPECT_EQ(read->meta.id, "bug");
  EXPECT_EQ(read->meta.label, "Bug");
  EXPECT_EQ(read->meta.variables, std::vector<std::string>{"summary"});

  // A missing template is an Fs error carrying the path it looked for.
  auto missing = read_template(root(), TemplateKind::Task, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), vostrel::error::ErrorKind::Fs);
  EXPECT_EQ(missing.error().path(), (dir(TemplateKind::Task) / "nope.md").string());
}

// The same error covers parent steps, either separator, a leading dot, and "link", whose "link.md"
// exists but is a symlink to a file outside the folder.
TEST_F(TemplateFolder, IdsThatCouldLeaveTheFolderAreRefused) {
  put("ok.md", "x");
  write_file(root() / "secret.md", "secret");
  fsys::create_symlink(root() / "secret.md", dir(TemplateKind::Task) / "link.md");
  for (const char* id : {"../x", "../../secret", "a/b", ".hidden", "..", "a\\b", "link"}) {
    auto read = read_template(root(), TemplateKind::Task, id);
    ASSERT_FALSE(read) << id;
    EXPECT_EQ(read.error().kind(), vostrel::error::ErrorKind::Fs) << id;
    EXPECT_EQ(read.error().text(), "path escapes project root") << id;
  }
}

// When the kind folder itself is a symlink out of the project, both listing and reading fail, even
// though the target holds a valid template.
TEST_F(TemplateFolder, AKindFolderLeadingOutOfTheProjectIsNotRead) {
  vostrel::test::TempDir outside;
  write_file(outside.path() / "bug.md", "---\nlabel: Bug\n---\n");
  fsys::create_directories(dir(TemplateKind::Task).parent_path());
  fsys::create_directory_symlink(outside.path(), dir(TemplateKind::Task));
  auto listed = list_templates(root(), TemplateKind::Task);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "path escapes project root");
  auto read = read_template(root(), TemplateKind::Task, "bug");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "path escapes project root");
}

}  // namespace
}  // namespace vostrel::templates::fs
