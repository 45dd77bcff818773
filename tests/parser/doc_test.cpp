/*
 * Checks how a document's title and metadata are read. The title is a string title from the front
 * matter, or failing that the first top-level "# " heading. Front matter that reads as a task
 * gives metadata. Broken front matter is a Parse error carrying the path the caller passed.
 */
#include <gtest/gtest.h>

#include "parser/doc.h"

namespace vostrel::parser::doc {
namespace {

// The "#" must be followed by a space, so a tab does not count. Leading indentation and trailing
// spaces and CR are trimmed, and empty headings are skipped. A "##" line does not count, and code
// fences are not recognised.
TEST(ExtractFirstHeading, OnlyTopLevelHashSpaceLinesCount) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"# Release notes\ntext\n", "Release notes"},
      {"## Sub\n# Guide\n", "Guide"},
      {"#Guide\n", std::nullopt},
      {"#\tGuide\n", std::nullopt},
      {"    #   Guide  \r\n", "Guide"},
      {"# \n#  \n# Real\n", "Real"},
      {"```\n# In code\n```\n", "In code"},
      {"no heading\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, heading] : cases) EXPECT_EQ(extract_first_heading(text), heading) << text;
}

TEST(DocReader, WithoutFrontMatterTheWholeTextIsTheBody) {
  auto doc = parse_doc_str("# Release notes\n\nText\n", "docs/a.md");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->title, "Release notes");
  EXPECT_EQ(doc->body, "# Release notes\n\nText\n");
  EXPECT_FALSE(doc->metadata);
}

// A numeric title falls back to the heading, while a tagged scalar keeps its text. An empty quoted
// string is still a title. None of these has an id, so there is no metadata.
TEST(DocReader, TitleComesFromFrontMatterStringsOnly) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"---\ntitle: Plan\n---\n# Heading\n", "Plan"},        {"---\ntitle: ''\n---\n# Heading\n", ""},
      {"---\ntitle: !x Tagged\n---\n# Heading\n", "Tagged"}, {"---\ntitle: 5\n---\n# Heading\n", "Heading"},
      {"---\nother: 1\n---\nno heading\n", std::nullopt},
  };
  for (const auto& [text, title] : cases) {
    auto doc = parse_doc_str(text, "docs/a.md");
    ASSERT_TRUE(doc) << text;
    EXPECT_EQ(doc->title, title) << text;
    EXPECT_FALSE(doc->metadata) << text;
  }
}

TEST(DocReader, TaskFrontMatterGivesMetadata) {
  auto doc = parse_doc_str("---\nid: T-001\ntitle: Spec\n---\nBody\n", "docs/a.md");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->metadata);
  EXPECT_EQ(doc->metadata->id.str(), "T-001");
  EXPECT_EQ(doc->metadata->status.slug, "todo");
  EXPECT_EQ(doc->metadata->priority, task::TaskPriority::Medium);
  EXPECT_EQ(doc->title, "Spec");
  EXPECT_EQ(doc->body, "Body\n");
}

TEST(DocReader, BrokenFrontMatterIsAParseError) {
  // These cover an unterminated block, an unclosed flow sequence, a root sequence and a repeated
  // key.
  for (const char* text :
       {"---\ntitle: x\n", "---\ntitle: [x\n---\n", "---\n- a\n---\n", "---\na: 1\na: 2\n---\n"}) {
    auto doc = parse_doc_str(text, "docs/a.md");
    ASSERT_FALSE(doc) << text;
    EXPECT_EQ(doc.error().kind(), error::ErrorKind::Parse);
    EXPECT_EQ(doc.error().path(), "docs/a.md");
  }
  EXPECT_EQ(parse_doc_str("---\ntitle: x\n", "d.md").error().text(),
            "frontmatter block is not terminated by ---");
}

}  // namespace
}  // namespace vostrel::parser::doc
