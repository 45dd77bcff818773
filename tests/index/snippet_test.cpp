#include "index/snippet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "index/fts_matches.h"
#include "support/index_rows.h"
#include "test_support.h"

namespace vostrel::index::snippet {
namespace {

// Every matched row's snippet_linear text next to the engine's snippet() for
// one match expression and one set of arguments; counts the rows compared.
int expect_same_snippets(sqlite::Database& db, const std::string& match, const std::string& arguments) {
  auto st = db.prepare("SELECT f.rowid, snippet(tasks_fts, " + arguments + "), snippet_linear(tasks_fts, " +
                       arguments + ") FROM tasks_fts f WHERE tasks_fts MATCH ?1");
  EXPECT_TRUE(st) << st.error().message();
  if (!st) return 0;
  st->bind_text(1, match);
  int rows = 0;
  while (true) {
    auto row = st->step();
    EXPECT_TRUE(row) << match << ": " << row.error().message();
    if (!row || !*row) break;
    ++rows;
    EXPECT_EQ(st->column_is_null(1), st->column_is_null(2)) << match << " row " << st->column_int64(0);
    EXPECT_EQ(st->column_text(1), st->column_text(2))
        << "match " << match << " (" << arguments << ") row " << st->column_int64(0);
  }
  return rows;
}

const std::string kSearchArguments = "1, '<mark>', '</mark>', '\u2026', 16";

std::string words(const std::string& word, int count, const std::string& separator = " ") {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? separator : "") + word;
  return out;
}

// The engine's own text for bodies that take each of its paths: one match
// or many, several phrases, windows moved to the start of a sentence, the
// 16-token edges of the body, text that is not ASCII, matches in the title
// alone, and overlapping phrases joined into one mark.
TEST(SnippetLinear, EqualsTheEnginesSnippetOverATableOfBodies) {
  struct Case {
    std::string name;
    std::string title;
    std::string body;
    std::vector<std::string> matches;
  };
  const std::string filler = words("lorem ipsum dolor", 12);
  const std::vector<Case> cases = {
      {"one match", "Task", "alpha", {"alpha"}},
      {"one match mid body", "Task", filler + " alpha " + filler, {"alpha"}},
      {"many matches", "Task", words("alpha beta gamma", 40), {"alpha", "beta", "alpha beta", "gamma alpha"}},
      {"several phrases", "Task", filler + " login timeout on retry. " + filler + " retry login",
       {"login timeout", "\"login timeout\"", "\"timeout on\" retry", "login retry timeout"}},
      {"sentence starts", "Task",
       "First sentence here. Second one: with alpha later on and more words to fill the window past "
       "sixteen tokens so the start matters. Third sentence alpha beta. " + filler,
       {"alpha", "beta", "alpha beta", "third"}},
      {"sentence at the body's start", "Task", "alpha " + filler + ". beta " + filler, {"alpha", "beta", "lorem"}},
      {"fifteen tokens", "Task", words("w", 14) + " alpha", {"alpha", "w"}},
      {"sixteen tokens", "Task", words("w", 15) + " alpha", {"alpha", "w"}},
      {"seventeen tokens", "Task", words("w", 16) + " alpha", {"alpha", "w"}},
      {"match at the last token", "Task", filler + " alpha", {"alpha"}},
      {"not ascii", "Task",
       "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 " + filler + " CAF\xC3\x89 cafe",
       {"cafe", "resume", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "naive"}},
      {"title alone", "Alpha in the title", filler, {"alpha"}},
      {"title and body", "Alpha", filler + " alpha", {"alpha"}},
      {"overlapping phrases", "Task", filler + " one two three four " + filler,
       {"\"one two\" \"two three\"", "\"one two three\" \"three four\"", "\"two three\" one"}},
      {"punctuation and lines", "Task", "a.b:c\n\nd\t.\te: f...g\r\n" + words("x-y", 20), {"\"x-y\"", "e", "d", "g"}},
      {"empty body", "Alpha", "", {"alpha"}},
      {"the same word twice in a query", "Task", words("alpha beta", 30), {"alpha alpha", "alpha alpha beta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite::Database db = test::fresh_index();
    test::insert_task(db, {.id = "T-1", .title = c.title, .body = c.body});
    for (const std::string& match : c.matches) {
      for (const std::string& arguments :
           {kSearchArguments, std::string("-1, '[', ']', '...', 16"), std::string("0, '<', '>', '', 4"),
            std::string("1, '<b>', '</b>', '~', 1"), std::string("1, '(', ')', NULL, 64"),
            std::string("1, '<', '>', '...', 0"), std::string("-1, '<', '>', '...', -3")}) {
        EXPECT_EQ(expect_same_snippets(db, match, arguments), 1) << match;
      }
    }
  }
}

// Random bodies over a small vocabulary (so words repeat and phrases meet),
// sentence marks and non-ASCII words, and random queries of words and
// phrases: the engine's text every time.
TEST(SnippetLinear, EqualsTheEnginesSnippetOverRandomBodiesAndQueries) {
  const std::vector<std::string> vocabulary = {"alpha", "beta",   "gamma", "delta", "\xC3\xA9t\xC3\xA9",
                                               "na\xC3\xAFve", "x",   "y",     "z",     "login"};
  const std::vector<std::string> separators = {" ", " ", " ", "  ", ". ", ": ", "\n", ", ", "-", ".\n\n"};
  std::mt19937 random(20261215);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  sqlite::Database db = test::fresh_index();
  for (int row = 0; row < 60; ++row) {
    std::string body;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) body += pick(vocabulary) + pick(separators);
    test::insert_task(db, {.id = "T-" + std::to_string(row), .title = pick(vocabulary), .body = body});
  }
  int compared = 0;
  for (int query = 0; query < 150; ++query) {
    std::string match;
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < parts; ++i) {
      if (random() % 3 == 0) {
        match += " \"" + pick(vocabulary) + " " + pick(vocabulary) + "\"";
      } else {
        match += " \"" + pick(vocabulary) + "\"";
      }
    }
    compared += expect_same_snippets(db, match, kSearchArguments);
    compared += expect_same_snippets(db, match, "-1, '<', '>', '...', " + std::to_string(static_cast<int>(random() % 22) - 1));
  }
  EXPECT_GT(compared, 500);
}

// A row of many matches costs work in proportion to them: past the limit in
// force the call stops with "interrupted", and the same call with room
// answers the engine's text.
TEST(SnippetLinear, CountsTheMatchesItVisitsAgainstTheWorkLimit) {
  sqlite::Database db = test::fresh_index();
  test::insert_task(db, {.id = "T-1", .body = words("alpha", 200'000)});
  const std::string sql = "SELECT snippet_linear(tasks_fts, " + kSearchArguments +
                          ") FROM tasks_fts WHERE tasks_fts MATCH 'alpha'";
  // Two walks of 200,000 matches, and the text: far past 10 ticks.
  const testing::LimitedRow stopped = testing::first_row_within(db, sql, 10);
  EXPECT_NE(stopped.error.find("interrupted"), std::string::npos) << stopped.error;
  EXPECT_GT(stopped.ticks, 10u);
  const testing::LimitedRow answered = testing::first_row_within(db, sql, 1'000'000);
  ASSERT_TRUE(answered.text) << answered.error;
  EXPECT_EQ(*answered.text, "<mark>alpha</mark> " + words("<mark>alpha</mark>", 15) + "\u2026");
  EXPECT_GE(answered.ticks, 2 * 200'000 / fts_matches::kMatchesPerTick);
}

TEST(SnippetLinear, WrongArgumentsAreAnError) {
  sqlite::Database db = test::fresh_index();
  test::insert_task(db, {.id = "T-1", .body = "alpha"});
  auto st = db.prepare("SELECT snippet_linear(tasks_fts, 1) FROM tasks_fts WHERE tasks_fts MATCH 'alpha'");
  ASSERT_TRUE(st);
  auto row = st->step();
  ASSERT_FALSE(row);
  EXPECT_NE(row.error().message().find("wrong number of arguments to function snippet_linear()"),
            std::string::npos);
}

}  // namespace
}  // namespace vostrel::index::snippet
