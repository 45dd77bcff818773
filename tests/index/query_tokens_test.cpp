#include "index/query_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/index_rows.h"

namespace vostrel::index::query_tokens {
namespace {

using Tokens = std::vector<std::string>;

// The tokens the full-text engine matches: parts of joined or punctuated
// words apart, letters folded and diacritics removed as the index holds
// them, separators alone giving none.
TEST(QueryTokens, AreTheTokensTheEngineMatches) {
  sqlite::Database db = test::fresh_index();
  const struct {
    std::string text;
    Tokens tokens;
  } cases[] = {
      {"login", {"login"}},
      {"w-w-w", {"w", "w", "w"}},
      {"login_2", {"login", "2"}},
      {"a.b:c", {"a", "b", "c"}},
      {"Caf\xC3\xA9 R\xC3\x89SUM\xC3\x89", {"cafe", "resume"}},
      {"-- + \xE2\x80\x94", {}},
      {"", {}},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) texts.push_back(c.text);
  auto tokens = tokens_of(db, texts);
  ASSERT_TRUE(tokens) << tokens.error().message();
  ASSERT_EQ(tokens->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ((*tokens)[i], cases[i].tokens) << texts[i];
}

// How often a token stands in every row and column of the task table's full
// text, as the engine would read it.
TEST(QueryTokens, OccurrencesCountEveryPlaceInEveryRow) {
  sqlite::Database db = test::fresh_index();
  test::insert_task(db, {.id = "T-1", .title = "Alpha", .body = "alpha beta alpha"});
  test::insert_task(db, {.id = "T-2", .title = "Other", .body = "ALPHA"});
  const struct {
    std::string token;
    std::uint64_t count;
  } cases[] = {{"alpha", 4}, {"beta", 1}, {"other", 1}, {"gamma", 0}};
  for (const auto& c : cases) {
    auto count = occurrences(db, c.token);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, c.count) << c.token;
  }
}

}  // namespace
}  // namespace vostrel::index::query_tokens
