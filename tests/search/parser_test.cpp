/*
 * Checks the query tokenizer against a table of queries and their expected token lists, then
 * checks that parse_query sorts the tokens by role into terms, phrases, tags and filters, each
 * list kept in the order the tokens had in the text.
 */
#include "search/parser.h"

#include <gtest/gtest.h>

namespace vostrel::search::parser {
namespace {

// One row of the table; name is only streamed into failure messages, since the generated test
// names carry just the row's index.
struct TokenCase {
  const char* name;
  std::string query;
  std::vector<Token> expected;
};

class TokenizeTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTable, ProducesExpectedTokens) {
  EXPECT_EQ(tokenize(GetParam().query), GetParam().expected) << GetParam().name;
}

// Test names are built as case0, case1 and so on from each row's position, because the descriptive
// names hold spaces and punctuation that gtest parameter names may not contain.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeTable,
    ::testing::Values(
        TokenCase{"empty", "", {}}, TokenCase{"whitespace only", " \t\n\xE3\x80\x80", {}},
        TokenCase{"unterminated phrase keeps spaces", "\"reset link  ", {Phrase{"reset link  "}}},
        TokenCase{"empty pair", "\"\"", {}}, TokenCase{"lone quote at end", "a \"", {Word{"a"}}},
        TokenCase{"quote space quote", "\" \"", {Phrase{" "}}},
        TokenCase{"phrase then adjacent word", "\"a b\"c", {Phrase{"a b"}, Word{"c"}}},
        TokenCase{"quote inside word", "a\"b", {Word{"a\"b"}}}, TokenCase{"lone hash", "# x #", {Word{"x"}}},
        TokenCase{"tag lower-cased", "#Auth", {Tag{"auth"}}},
        TokenCase{"tag keeps colon", "#a:b", {Tag{"a:b"}}},
        TokenCase{"tag lower-cases Unicode", "#\xC3\x89T\xC3\x89", {Tag{"\xC3\xA9t\xC3\xA9"}}},
        TokenCase{"key without value", "status:", {Word{"status:"}}},
        TokenCase{"value without key", ":done", {Word{":done"}}},
        TokenCase{"key in any ASCII case", "Status:Done", {Field{"status", "Done"}}},
        TokenCase{"unknown key", "title:x", {Word{"title:x"}}},
        TokenCase{"value keeps further colons", "parent:T-1:x", {Field{"parent", "T-1:x"}}},
        TokenCase{"no-break space separates",
                  "a\xC2\xA0"
                  "b",
                  {Word{"a"}, Word{"b"}}},
        TokenCase{"zero-width space does not",
                  "a\xE2\x80\x8B"
                  "b",
                  {Word{"a\xE2\x80\x8B"
                        "b"}}},
        TokenCase{"mixed line",
                  "fix \"reset link\" #auth status:blocked due:<=2025-06-30 points:>3",
                  {Word{"fix"}, Phrase{"reset link"}, Tag{"auth"}, Field{"status", "blocked"},
                   Field{"due", "<=2025-06-30"}, Field{"points", ">3"}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Both #X and tag:Auth land in tags lower-cased, while status and assignee become filter pairs
// with their values kept as written; b and a stay in the order they appear, not sorted.
TEST(ParseQuery, SortsTokensByRoleInTextOrder) {
  ParsedQuery q = parse_query("b #X \"p q\" tag:Auth status:done a assignee:ann \"r\"");
  EXPECT_EQ(q.terms, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(q.phrases, (std::vector<std::string>{"p q", "r"}));
  EXPECT_EQ(q.tags, (std::vector<std::string>{"x", "auth"}));
  EXPECT_EQ(q.filters,
            (std::vector<std::pair<std::string, std::string>>{{"status", "done"}, {"assignee", "ann"}}));
}

// Text of spaces only yields no tokens, so every list stays empty and the result equals a default
// ParsedQuery.
TEST(ParseQuery, EmptyTextGivesEmptyLists) { EXPECT_EQ(parse_query("   "), ParsedQuery{}); }

}  // namespace
}  // namespace vostrel::search::parser
