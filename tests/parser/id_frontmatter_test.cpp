/*
 * Checks two front-matter building blocks with tables of cases. EntityId::parse accepts ids made
 * of letters, digits, '-' and '_' and reports the first rule an input breaks. frontmatter::split
 * sorts a text into a front-matter block, no block, or an unterminated block. Each loop streams
 * the input on failure, so the failing row is named.
 */
#include <gtest/gtest.h>

#include "parser/frontmatter.h"
#include "parser/id.h"

namespace vostrel::parser {
namespace {

using frontmatter::SplitKind;

// Each accepted id must come back unchanged through str(), fmt formatting and JSON conversion. The
// 64-character row sits exactly on the length limit, and the dashed hex row shows that ids may
// start with a digit.
TEST(EntityIdParse, AcceptsLettersDigitsDashUnderscoreUpTo64) {
  for (const std::string& text : {std::string("T-001"), std::string("a_B-9"), std::string(64, 'x'),
                                  std::string("0192d2a4-7b1c-7cc3-8f00-123456789abc")}) {
    auto id = id::EntityId::parse(text);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id->str(), text);
    EXPECT_EQ(fmt::format("{}", *id), text);
    EXPECT_EQ(nlohmann::json(*id), nlohmann::json(text));
  }
}

// The rows show the order the rules are checked in: empty, then length, then a leading dot, then
// the character set. "." plus 70 letters breaks both the length rule and the dot rule but reports
// length. ".hidden" also breaks the character rule but reports the dot rule.
TEST(EntityIdParse, ReportsTheFirstFailingRule) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "internal error: invalid id: id must not be empty"},
      {std::string(65, 'a'), "internal error: invalid id: id must be at most 64 characters"},
      {"." + std::string(70, 'a'), "internal error: invalid id: id must be at most 64 characters"},
      {".hidden", "internal error: invalid id: id must not start with '.'"},
      {"T-001.md", "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"a b", "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"a/../x", "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
      {"caf\xC3\xA9", "internal error: invalid id: id may only contain letters, digits, '-' and '_'"},
  };
  for (const auto& c : cases) {
    auto id = id::EntityId::parse(c.text);
    ASSERT_FALSE(id) << c.text;
    // These failures are of the Internal kind, and message() carries the "internal error: "
    // prefix. text(), used below, gives only the detail after that prefix.
    EXPECT_EQ(id.error().kind(), error::ErrorKind::Internal);
    EXPECT_EQ(id.error().message(), c.message) << c.text;
  }
  // 64 two-byte letters: within the length limit (scalars, not bytes), so
  // the character rule decides.
  std::string wide;
  // 64 two-byte letters make 128 bytes, twice the limit, so a byte count would report the length
  // error instead of the expected character-rule message.
  for (int i = 0; i < 64; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(id::EntityId::parse(wide).error().text(),
            "invalid id: id may only contain letters, digits, '-' and '_'");
}

// The opening line must be exactly "---" followed by LF, CR LF or the end of the text; "----" and
// "--- " give None. A leading BOM is skipped before the opener but stays in the body when there is
// no block. The first line that is exactly "---" closes the block, even at the end of the text or
// before a lone CR; "--- ", "----", "..." and "  ---" stay in the yaml, and later fences belong to
// the body. An unterminated block yields empty yaml and body.
TEST(FrontMatterSplit, Table) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string text;
    SplitKind kind;
    std::string yaml;
    std::string body;
  } cases[] = {
      {"---\ntitle: x\n---\nHello\n", SplitKind::Block, "title: x\n", "Hello\n"},
      {"---\r\ntitle: x\r\n---\r\nHello\r\n", SplitKind::Block, "title: x\r\n", "Hello\r\n"},
      {"---\n---\n", SplitKind::Block, "", ""},
      {"---\ntitle: x\n---", SplitKind::Block, "title: x\n", ""},
      {"---\ntitle: x\n---\r", SplitKind::Block, "title: x\n", ""},
      {"---\na: 1\n---\nbody\n---\nmore\n", SplitKind::Block, "a: 1\n", "body\n---\nmore\n"},
      {"---\na: 1\n--- \n----\n...\n  ---\n---\nb", SplitKind::Block, "a: 1\n--- \n----\n...\n  ---\n", "b"},
      {bom + "---\na: 1\n---\nb", SplitKind::Block, "a: 1\n", "b"},
      {"# Heading\ntext\n", SplitKind::None, "", "# Heading\ntext\n"},
      {bom + "# Heading\n", SplitKind::None, "", bom + "# Heading\n"},
      {"", SplitKind::None, "", ""},
      {"--", SplitKind::None, "", "--"},
      {"----\na: 1\n---\n", SplitKind::None, "", "----\na: 1\n---\n"},
      {"--- \na: 1\n---\n", SplitKind::None, "", "--- \na: 1\n---\n"},
      {"---\ntitle: x\n", SplitKind::Unterminated, "", ""},
      {"---\n", SplitKind::Unterminated, "", ""},
      {"---", SplitKind::Unterminated, "", ""},
      {bom + "---", SplitKind::Unterminated, "", ""},
  };
  for (const auto& c : cases) {
    const auto s = frontmatter::split(c.text);
    EXPECT_EQ(s.kind, c.kind) << c.text;
    EXPECT_EQ(s.yaml, c.yaml) << c.text;
    EXPECT_EQ(s.body, c.body) << c.text;
  }
}

}  // namespace
}  // namespace vostrel::parser
