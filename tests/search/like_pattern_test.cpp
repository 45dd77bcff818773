#include "search/like_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/doc_needle.h"
#include "support/index_rows.h"
#include "unicode/unicode.h"

namespace vostrel::search::like {
namespace {

// The database's own answer: "text LIKE pattern ESCAPE '\'".
bool database_like(index::sqlite::Database& db, const std::string& pattern, const std::string& text) {
  auto st = db.prepare("SELECT ?1 LIKE ?2 ESCAPE '\\'");
  EXPECT_TRUE(st);
  st->bind_text(1, text).bind_text(2, pattern);
  auto row = st->step();
  EXPECT_TRUE(row && *row) << (row ? "" : row.error().message());
  return st->column_int64(0) == 1;
}

// Both ways this search matches a needle: the pattern compared as LIKE does
// and the needle found as a document search finds it (a literal needle in
// one scan of the folded text).
void expect_database_answer(index::sqlite::Database& db, const std::string& needle, const std::string& text) {
  const std::string pattern = pattern_for(needle);
  const bool expected = database_like(db, pattern, text);
  index::sqlite::WorkMeter unlimited(nullptr, 1);
  EXPECT_EQ(compare(pattern, text, unlimited) == Outcome::kMatch, expected)
      << "needle [" << needle << "] text [" << text << "] pattern [" << pattern << "]";
  // The index holds valid UTF-8 alone, which a literal needle relies on.
  if (!unicode::is_valid_utf8(text)) return;
  const DocNeedle doc_needle(needle);
  EXPECT_EQ(doc_needle.find_in(text, fold_ascii(text), unlimited) == Outcome::kMatch, expected)
      << "needle [" << needle << "] text [" << text << "] literal " << doc_needle.literal();
}

TEST(LikePattern, EscapesEveryPercentSignAndNothingElse) {
  EXPECT_EQ(pattern_for("50%"), "%50\\%%");
  EXPECT_EQ(pattern_for("a_b"), "%a_b%");
  EXPECT_EQ(pattern_for("a\\b"), "%a\\b%");
  EXPECT_EQ(pattern_for("a\\"), "%a\\%");
  EXPECT_EQ(pattern_for("a\\%"), "%a\\\\%%");
}

// Needles holding every character LIKE treats apart ('%', '_', the
// backslash, doubled and trailing), ASCII and other letters in both cases,
// against texts that each tell one of them apart: the database's answer
// every time.
TEST(LikePattern, MatchesAsTheDatabaseOverATableOfNeedlesAndTexts) {
  auto db = test::fresh_index();
  const std::vector<std::string> needles = {
      "a_b",     "A_B",   "a__b",    "_",        "__",       "a\\b",    "a\\\\b",  "a\\",      "a\\\\",
      "\\",      "\\\\",  "50%",     "%",        "a%b",      "a\\%b",   "a\\%",    "\\_",      "a\\_b",
      "login",   "LOGIN", "L_gin",   "x{y",      "A`B",      "\xC3\x84rger", "\xC3\xA4rger", "_rger",
      "caf_",    "caf\xC3\xA9", "CAF\xC3\x89", "\xEF\xBF\xBD", "\xEF\xBF\xBE", "a\xE2\x80\x94_",
  };
  const std::vector<std::string> texts = {
      "axb",        "A-B",        "ab",          "a_b",        "a\\b",       "a\\\\b",      "a%",
      "a\\",        "50% off",    "50 off",      "ends with a", "a%b",       "a\\%b",       "a\\ and more",
      "LoGiN here", "x{y",        "a`b",         "\xC3\x84rger", "\xC3\xA4rger", "\xC3\xA9rger",
      "caf\xC3\xA9", "CAF\xC3\x89", "cafe",      "",            "\xEF\xBF\xBE", "\xEF\xBF\xBD",
      "a\xE2\x80\x94z", "a\xE2\x80\x94",
  };
  for (const std::string& needle : needles) {
    for (const std::string& text : texts) expect_database_answer(db, needle, text);
  }
}

// Random needles and texts over an alphabet of LIKE's special characters,
// letters in both cases, multi-byte characters and stray bytes.
TEST(LikePattern, MatchesAsTheDatabaseOverRandomNeedlesAndTexts) {
  auto db = test::fresh_index();
  const std::vector<std::string> alphabet = {
      "a", "A", "b", "B", "_", "%", "\\", " ", "\xC3\xA9", "\xC3\x89", "\xE2\x80\x94", "\xF0\x9F\x98\x80",
      "\x80", "\xC3", "\xEF\xBF\xBE", "z"};
  std::mt19937 random(51);
  auto make = [&](std::size_t most) {
    std::string out;
    const std::size_t length = random() % (most + 1);
    for (std::size_t i = 0; i < length; ++i) out += alphabet[random() % alphabet.size()];
    return out;
  };
  for (int i = 0; i < 4000; ++i) {
    const std::string needle = make(4);
    if (needle.empty()) continue;
    expect_database_answer(db, needle, make(12));
  }
}

// A needle of thousands of escaped backslashes and wildcards, the deepest
// the comparison goes, answers as the database does.
TEST(LikePattern, ANeedleOfThousandsOfWildcardsAnswersAsTheDatabase) {
  auto db = test::fresh_index();
  std::string needle;
  for (int i = 0; i < 8000; ++i) needle += "\\%";
  for (const std::string& text : {std::string(8000, '\\') + "y", std::string(8000, '\\') + "x"}) {
    expect_database_answer(db, needle + "x", text);
  }
}

// The database reads a text up to its first NUL byte; so do both ways.
TEST(LikePattern, ATextEndsAtItsFirstNulByte) {
  auto db = test::fresh_index();
  const std::string text("head\0tail", 9);
  for (const std::string needle : {"tail", "t_il", "head", "h_ad", "ad"}) {
    SCOPED_TRACE(needle);
    index::sqlite::WorkMeter unlimited(nullptr, 1);
    const bool found = DocNeedle(needle).find_in(text, fold_ascii(text), unlimited) == Outcome::kMatch;
    EXPECT_EQ(found, std::string_view(needle).find('t') == std::string_view::npos);
  }
}

// Comparing costs work: a needle of wildcards over a long text stops once
// the limit in force is passed.
TEST(LikePattern, CountsTheCharactersItComparesAgainstTheWorkLimit) {
  auto db = test::fresh_index();
  const std::string text(1 << 20, 'a');
  const std::string pattern = pattern_for(std::string(200, '_') + "b");
  {
    index::sqlite::WorkLimit limit(db, 100);
    index::sqlite::WorkMeter meter(&limit, 1024);
    EXPECT_EQ(compare(pattern, text, meter), Outcome::kStopped);
    EXPECT_TRUE(limit.exhausted());
  }
  index::sqlite::WorkMeter unlimited(nullptr, 1);
  EXPECT_EQ(compare(pattern, text + "b", unlimited), Outcome::kMatch);
}

}  // namespace
}  // namespace vostrel::search::like
