/*
 * Runs search against a fresh index database per test, inserting task and document rows through
 * the test helpers and checking the hits that come back. Tasks come first: text queries rank them
 * by the full-text engine's bm25 score, and empty or filter-only queries list them newest first.
 * Documents are matched as LIKE substrings and only fill the room the limit leaves. Several tests
 * rebuild the expected answer with their own SQL or run_task_query and compare whole rows, while
 * others pin the bounds: the clamped limit, the query size and token counts, the work budget and
 * the statements held on the connection. The failures tested come back as Search errors whose
 * message begins with search error:.
 */
#include "search/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/index_rows.h"

namespace vostrel::search {
namespace {

using hit::SearchHit;
using test::DocRow;
using test::TaskRow;

// Zero-pads the day so the timestamps sort as text in day order: at(3) gives a day part of 03, and
// at(12) one of 12.
std::string at(int day) {
  return "2025-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T10:00:00+00:00";
}

class SearchTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts from its own empty index.
  index::sqlite::Database db = test::fresh_index();

  // Passes the filters before the options, as search takes them; a failed search is recorded as a
  // non-fatal expectation and yields no hits, so the test goes on and fails on content instead of
  // dereferencing an error.
  std::vector<SearchHit> run(std::string_view query, SearchOptions options = {},
                             const SearchFilters& filters = {}) {
    auto hits = search(db, query, filters, options);
    EXPECT_TRUE(hits) << hits.error().message();
    return hits ? *hits : std::vector<SearchHit>{};
  }

  static std::vector<std::string> keys(const std::vector<SearchHit>& hits) {
    std::vector<std::string> out;
    // Tasks are keyed by id; documents carry no id, so their path is used instead, and one list
    // can name both kinds.
    for (const SearchHit& h : hits) out.push_back(h.id.value_or(h.path));
    return out;
  }
};

TEST_F(SearchTest, EmptyQueryListsTasksNewestFirstThenDocuments) {
  // T-1 has the oldest updated_at but a 300-byte body, so its snippet below shows the cut to 160
  // bytes.
  test::insert_task(db, {.id = "T-1", .body = std::string(300, 'x'), .updated_at = at(1)});
  test::insert_task(db, {.id = "T-2", .updated_at = at(3)});
  test::insert_task(db, {.id = "T-3", .updated_at = at(2)});
  // The document is newer than every task yet still lists after them, since the listing puts tasks
  // before documents.
  test::insert_doc(db, {.path = "/p/docs/a.md", .body = "doc", .updated_at = at(9)});

  std::vector<SearchHit> hits = run("");
  // Tasks go by updated_at, newest first: T-2 (day 3), T-3 (day 2), T-1 (day 1).
  EXPECT_EQ(keys(hits), (std::vector<std::string>{"T-2", "T-3", "T-1", "/p/docs/a.md"}));
  for (const SearchHit& h : hits) {
    EXPECT_EQ(h.score, 0.0);
    EXPECT_EQ(h.matched_field, "meta");
  }
  EXPECT_EQ(hits[2].snippet, std::string(160, 'x'));

  // An absent limit still lists every task here, and include_docs false drops the document.
  EXPECT_EQ(keys(run("", {.limit = std::nullopt, .include_docs = false})),
            (std::vector<std::string>{"T-2", "T-3", "T-1"}));
}

TEST_F(SearchTest, LimitIsClampedAndDocumentsOnlyFillWhatTasksLeave) {
  // The 1005 inserts run in one transaction, so they commit together instead of one commit each.
  ASSERT_TRUE(db.exec("BEGIN"));
  for (int i = 0; i < 1005; ++i) {
    test::insert_task(db, {.id = "T-" + std::to_string(i), .body = "common"});
  }
  ASSERT_TRUE(db.exec("COMMIT"));
  test::insert_doc(db, {.path = "/p/docs/common.md", .body = "common"});

  // A limit of 0 is raised to 1 and one of 5000 is lowered to 1000; with no limit set, 200 hits
  // come back.
  EXPECT_EQ(run("", {.limit = 0}).size(), 1u);
  EXPECT_EQ(run("", {.limit = 5000}).size(), 1000u);
  std::vector<SearchHit> by_default = run("");
  EXPECT_EQ(by_default.size(), 200u);
  // The 1005 tasks fill each of these limits, so the document never gets room and the last hit is
  // a task, both for the listing and for the ranked query.
  EXPECT_EQ(by_default.back().kind, "task");
  std::vector<SearchHit> ranked = run("common", {.limit = 1000});
  EXPECT_EQ(ranked.size(), 1000u);
  EXPECT_EQ(ranked.back().kind, "task");
}

TEST_F(SearchTest, FilterOnlyQueryUsesThePlainStatementWithoutDocuments) {
  test::insert_task(db, {.id = "T-1", .status = "done", .updated_at = at(1), .tags = {"ui"}});
  test::insert_task(db, {.id = "T-2", .status = "done", .updated_at = at(2)});
  test::insert_task(db, {.id = "T-3", .status = "todo", .updated_at = at(3), .tags = {"ui"}});
  test::insert_doc(db, {.path = "/p/docs/a.md", .body = "done ui"});

  // #UI is lower-cased to the tag ui and combined with status:done, leaving only T-1; the document
  // whose body reads done ui does not appear, as a filter-only query lists no documents.
  std::vector<SearchHit> hits = run("status:done #UI");
  EXPECT_EQ(keys(hits), (std::vector<std::string>{"T-1"}));
  // Listed hits carry score 0 and matched_field meta, as with the empty query.
  EXPECT_EQ(hits[0].score, 0.0);
  EXPECT_EQ(hits[0].matched_field, "meta");
}

TEST_F(SearchTest, ProjectFilterAppliesToTasksAndDocuments) {
  test::insert_task(db, {.id = "T-1", .project = "X"});
  test::insert_task(db, {.id = "T-2", .project = "Y"});
  test::insert_doc(db, {.path = "/p/docs/x.md", .body = "b", .project = "X"});
  test::insert_doc(db, {.path = "/p/docs/y.md", .body = "b", .project = "Y"});

  // project:X narrows both kinds: T-1 from the tasks and x.md from the documents.
  EXPECT_EQ(keys(run("project:X")), (std::vector<std::string>{"T-1", "/p/docs/x.md"}));
}

TEST_F(SearchTest, RankedTasksPrecedeDocumentsScoredFifty) {
  test::insert_task(db, {.id = "T-1", .title = "Login page", .body = "login login login fails"});
  test::insert_task(db, {.id = "T-2",
                         .title = "Other",
                         .body = "a long body that mentions login once "
                                 "among many other words here"});
  test::insert_task(db, {.id = "T-3", .title = "Unrelated", .body = "nothing"});
  test::insert_doc(db, {.path = "/p/docs/auth.md", .title = "Auth", .body = "The LOGIN flow"});
  test::insert_doc(db, {.path = "/p/docs/misc.md", .title = "Misc", .body = "no match"});
  // Six filler tasks without login make the word rare: bm25's ratio (N − n + 0.5)/(n + 0.5) is (9
  // − 2 + 0.5)/2.5 = 3, so its logarithm stays positive, where the three tasks alone would give
  // 1.5/2.5, below 1.
  for (int i = 4; i < 10; ++i) {
    test::insert_task(db, {.id = "T-" + std::to_string(i), .title = "Filler", .body = "filler"});
  }

  std::vector<SearchHit> hits = run("login");
  ASSERT_EQ(keys(hits), (std::vector<std::string>{"T-1", "T-2", "/p/docs/auth.md"}));
  // bm25 scores are negative and lower ranks first: T-1 repeats login three times in a short body,
  // so it scores below T-2, which mentions it once in a long one.
  EXPECT_LT(hits[0].score, hits[1].score);
  EXPECT_LT(hits[1].score, 0.0);
  // Documents follow the tasks with the fixed score 50; auth.md matches LOGIN without regard to
  // case, and misc.md does not match at all.
  EXPECT_EQ(hits[2].score, 50.0);
  EXPECT_EQ(hits[2].matched_field, "body");
  EXPECT_NE(hits[0].snippet.find("<mark>login</mark>"), std::string::npos);
}

// The ranked hits are exactly the rows of the single ranked statement (every
// column computed for every match, then sorted and cut), ties included.
TEST_F(SearchTest, RankedHitsAreTheRowsOfTheOneRankedStatement) {
  ASSERT_TRUE(db.exec("BEGIN"));
  for (int i = 0; i < 300; ++i) {
    std::string body = "filler words here";
    for (int r = 0; r < i % 7; ++r) body += " alpha";  // seven groups of equal scores
    // Every third task gains beta, a word the query never names, which only lengthens its body.
    if (i % 3 == 0) body += " beta";
    // Each task has exactly one tag, which lets actual read h.tags[0], and two checklist items
    // whose done count is 1, or 2 when i % 4 == 0.
    test::insert_task(db, {.id = "T-" + std::to_string(i),
                           .body = body,
                           .tags = {i % 2 == 0 ? "even" : "odd"},
                           .assignees = {"ann"},
                           .checklist = {true, i % 4 == 0}});
  }
  ASSERT_TRUE(db.exec("COMMIT"));

  // Builds the reference answer straight from SQL: snippet, bm25, the tag list and the done count
  // per matching task, with filter spliced in as raw SQL after the MATCH and the rows cut by the
  // same ORDER BY and LIMIT.
  auto expected = [&](const std::string& filter, int limit) {
    auto st = db.prepare(
        "SELECT t.id, snippet(tasks_fts, 1, '<mark>', '</mark>', '\u2026', 16), bm25(tasks_fts), "
        "(SELECT group_concat(tag, ',') FROM task_tags WHERE task_id = t.id), "
        "(SELECT COUNT(*) FROM task_checklist WHERE task_id = t.id AND done = 1) "
        "FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid WHERE tasks_fts MATCH 'alpha'" +
        filter + " ORDER BY bm25(tasks_fts) ASC LIMIT " + std::to_string(limit));
    EXPECT_TRUE(st.has_value());
    std::vector<std::string> rows;
    // step() yields false at the end, and an error turns into false through value_or, so either
    // one ends the loop.
    while (st && st->step().value_or(false)) {
      // Each row is flattened into one string; std::to_string prints the score with six decimals
      // on both sides alike.
      rows.push_back(st->column_text(0) + "|" + st->column_text(1) + "|" +
                     std::to_string(st->column_double(2)) + "|" + st->column_text(3) + "|" +
                     std::to_string(st->column_int64(4)));
    }
    return rows;
  };
  auto actual = [&](const std::string& query, std::uint64_t limit) {
    std::vector<std::string> rows;
    // Only tasks are asked for, so each hit has an id to dereference.
    for (const SearchHit& h : run(query, {.limit = limit, .include_docs = false})) {
      rows.push_back(*h.id + "|" + h.snippet + "|" + std::to_string(h.score) + "|" + h.tags[0] + "|" +
                     std::to_string(h.checklist_done));
    }
    return rows;
  };
  EXPECT_EQ(actual("alpha", 50), expected("", 50));
  // Tasks with i % 7 == 0, 43 of them (0, 7, …, 294), hold no alpha, so 300 − 43 = 257 tasks match
  // and a limit of 1000 returns them all.
  EXPECT_EQ(actual("alpha", 1000).size(), 257u);
  EXPECT_EQ(actual("alpha", 1000), expected("", 1000));
  // tag:even arrives in the reference as the EXISTS subquery over task_tags that keeps only tasks
  // tagged even.
  EXPECT_EQ(actual("alpha tag:even", 20),
            expected(" AND EXISTS (SELECT 1 FROM task_tags WHERE task_id = t.id AND tag = 'even')", 20));
}

// A broad query (it matches most tasks, in large groups of equal scores)
// returns, member for member, the hits of the single ranked statement read by
// run_task_query. Rows go in out of id order, and some are deleted or have
// their body replaced, so the insertion order, the id order and the rowid
// order all differ; every limit cuts a group of ties.
TEST_F(SearchTest, BroadQueryHitsAreTheWholeRowsOfTheOneRankedStatement) {
  ASSERT_TRUE(db.exec("BEGIN"));
  for (int k = 0; k < 240; ++k) {
    const int i = (k * 97) % 240;  // 97 and 240 are coprime: every i once
    // Bodies for i % 10 == 9 start without common but still gain one for each unit of i % 3, so
    // only i % 30 == 9 (8 tasks) lack it; none of those has i % 8 == 0, so none gets the Common
    // title either.
    std::string body = i % 10 == 9 ? "nothing shared here" : "common ground for " + std::string(i % 4, 'x');
    for (int r = 0; r < i % 3; ++r) body += " common";
    // Every fifth task also gains login timeout, which the OR case reaches.
    if (i % 5 == 0) body += " login timeout";
    test::insert_task(db,
                      {.id = "T-" + std::to_string(i),
                       .title = i % 8 == 0 ? "Common title" : "Task",
                       .body = body,
                       .status = i % 2 == 0 ? "todo" : "done",
                       .due = i % 6 == 0 ? std::optional<std::string>("2025-04-0" + std::to_string(1 + i % 9))
                                         : std::nullopt,
                       .updated_at = at(1 + i % 28),
                       .order_key = "a" + std::to_string(i),
                       .extra_json = i % 7 == 0 ? std::optional<std::string>(R"({"k":1})") : std::nullopt,
                       .description = i % 11 == 0 ? std::optional<std::string>("d") : std::nullopt,
                       .story_points = i % 4,
                       .tags = {i % 2 == 0 ? "even" : "odd"},
                       .assignees = {"ann", i % 3 == 0 ? "bob" : "cyd"},
                       .checklist = {true, i % 4 == 0}});
  }
  // Each of the four deleted tasks held common (T-199 through its one appended common), so 232
  // matching tasks drop to 228; both rewritten bodies still hold common.
  ASSERT_TRUE(db.exec("DELETE FROM tasks WHERE id IN ('T-4', 'T-50', 'T-51', 'T-199')"));
  ASSERT_TRUE(db.exec("UPDATE tasks SET body = 'common common ground for all' WHERE id IN ('T-3', 'T-77')"));
  ASSERT_TRUE(db.exec("COMMIT"));

  // The reference statement selects the task columns, snippet, bm25 score, tag and assignee lists
  // and checklist counts, and ends in the MATCH placeholder; each case appends its filter SQL,
  // then ORDER BY and LIMIT.
  const std::string ranked =
      "SELECT t.id, t.path, t.title, t.status, t.priority, t.due, snippet(tasks_fts, 1, '<mark>', "
      "'</mark>', '\u2026', 16) AS snippet, bm25(tasks_fts) AS score, (SELECT group_concat(tag, ',') "
      "FROM task_tags WHERE task_id = t.id) AS tags_csv, t.order_key, t.extra_json, (SELECT "
      "group_concat(assignee, ',') FROM task_assignees WHERE task_id = t.id) AS assignees_csv, "
      "t.updated_at, t.description, t.start_date, t.estimated_completion, t.completed_at, "
      "t.story_points, t.parent_id, (SELECT COUNT(*) FROM task_checklist WHERE task_id = t.id) AS "
      "checklist_total, (SELECT COUNT(*) FROM task_checklist WHERE task_id = t.id AND done = 1) AS "
      "checklist_done, t.sprint FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid WHERE tasks_fts "
      "MATCH ?";
  // query is what the user types; match, filter and filter_params are what the search is expected
  // to bind and append for it, and limit is both the option and the bound LIMIT.
  struct Case {
    std::string query;
    std::string match;
    std::string filter;
    std::vector<SqlParam> filter_params;
    std::int64_t limit;
  };
  const std::vector<Case> cases = {
      {"common", "common", "", {}, 7},
      {"common", "common", "", {}, 50},
      {"common", "common", "", {}, 200},
      {"common", "common", "", {}, 1000},
      {"ground common", "ground common", "", {}, 33},
      {"\"common ground\"", "\"common ground\"", "", {}, 120},
      {"common OR login", "common OR login", "", {}, 250},
      {"common status:todo", "common", " AND t.status = ?", {std::string("todo")}, 40},
      {"common #odd",
       "common",
       " AND EXISTS (SELECT 1 FROM task_tags WHERE task_id = t.id AND tag = ?)",
       {std::string("odd")},
       1000},
  };
  for (const Case& c : cases) {
    // Parameters follow the placeholders in the statement: the MATCH text, then the filter values,
    // then the LIMIT.
    std::vector<SqlParam> params{c.match};
    params.insert(params.end(), c.filter_params.begin(), c.filter_params.end());
    params.emplace_back(c.limit);
    auto expected =
        run_task_query(db, ranked + c.filter + " ORDER BY bm25(tasks_fts) ASC LIMIT ?", params, "body");
    ASSERT_TRUE(expected) << expected.error().message();
    auto actual =
        search(db, c.query, {}, {.limit = static_cast<std::uint64_t>(c.limit), .include_docs = false});
    ASSERT_TRUE(actual) << actual.error().message();
    // An empty reference would let the comparison below pass without testing anything, so each
    // case must find hits.
    EXPECT_GT(expected->size(), 0u);
    // Comparing the JSON dumps checks every serialized member of every hit, in order, not only the
    // ids.
    EXPECT_EQ(nlohmann::json(*actual).dump(), nlohmann::json(*expected).dump())
        << c.query << " limit " << c.limit;
  }
  // All 228 matching tasks fit under the limit of 1000, so the full match count shows here.
  EXPECT_EQ(run("common", {.limit = 1000, .include_docs = false}).size(), 228u);
}

TEST_F(SearchTest, MatchedFieldComparesTheHighlightWithTheTitle) {
  test::insert_task(db, {.id = "T-1", .title = "Fix Login", .body = "login"});
  test::insert_task(db, {.id = "T-2", .title = "Login", .body = "unrelated words"});
  // T-3 holds login only in its body, so its highlight lies there.
  test::insert_task(db, {.id = "T-3", .title = "Other", .body = "the login form"});

  std::vector<SearchHit> hits = run("login", {.include_docs = false});
  ASSERT_EQ(hits.size(), 3u);
  for (const SearchHit& h : hits) {
    // T-1's whole fragment stands in its title; T-2 matched in the title only,
    // so its body fragment has no highlight.
    std::string expected = *h.id == "T-1" ? "title" : "body";
    EXPECT_EQ(h.matched_field, expected) << *h.id;
  }
}

TEST_F(SearchTest, QueriesOverTheSizeOrTermBoundAreRefusedBeforeRunning) {
  // 256 terms that hold no token of the full-text engine.
  std::string terms_at_bound;
  // Each pass adds two terms, -- and a quoted plus sign, so 128 passes give the 256 terms at the
  // bound; one more word or phrase goes over.
  for (int i = 0; i < 128; ++i) terms_at_bound += "-- \"+\" ";
  std::string tags;
  for (int i = 0; i < 300; ++i) tags += "#t" + std::to_string(i) + " ";
  auto repeat = [](const std::string& word, int count, const std::string& separator) {
    std::string out = word;
    for (int i = 1; i < count; ++i) out += separator + word;
    return out;
  };
  struct Case {
    std::string query;
    bool refused;
  };
  // The first pair pins the size bound: 16 KiB runs and one byte more is refused. The token bound
  // is 64: w-w joins 64 parts, the 60-word phrase plus a.b.c.d makes 64, and login_2 counts as two
  // tokens, so 32 repeats reach 64 and 33 pass it.
  const Case cases[] = {
      {std::string(16 * 1024, 'a'), false},
      {std::string(16 * 1024 + 1, 'a'), true},
      {terms_at_bound, false},
      {terms_at_bound + " one-more", true},
      {terms_at_bound + " \"phrase\"", true},
      {tags, false},  // filters are not full-text terms
      // Tokens as the engine cuts them: each part of a joined or punctuated
      // word, each word of a phrase, each repeat of a word.
      {repeat("w", 64, " "), false},
      {repeat("w", 65, " "), true},
      {repeat("w", 64, "-"), false},
      {repeat("w", 65, "-"), true},
      {repeat("alpha", 250, " "), true},
      {"\"" + repeat("w", 60, " ") + "\" a.b.c.d", false},
      {"\"" + repeat("w", 60, " ") + "\" a.b.c.d.e", true},
      {repeat("login_2", 32, " "), false},
      {repeat("login_2", 33, " "), true},
      {repeat("w", 64, " ") + " -- status:todo #ui", false},
  };
  // SCOPED_TRACE labels each failure with the first 40 bytes of its query, since some queries run
  // to 16 KiB.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 40));
    auto hits = search(db, c.query, {}, {});
    if (!c.refused) {
      EXPECT_TRUE(hits) << hits.error().message();
      continue;
    }
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().message(), "search error: query too long");
  }
}

// Plain ASCII words, underscores included, come back unchanged, OR among them; anything else is
// wrapped in double quotes, and a double quote inside the term is dropped.
TEST(EscapeTerm, QuotesEverythingButPlainAsciiWords) {
  EXPECT_EQ(escape_term("login_2"), "login_2");
  EXPECT_EQ(escape_term("OR"), "OR");
  EXPECT_EQ(escape_term("foo-bar"), "\"foo-bar\"");
  EXPECT_EQ(escape_term("ab*"), "\"ab*\"");
  EXPECT_EQ(escape_term("title:x"), "\"title:x\"");
  EXPECT_EQ(escape_term("a\"b"), "\"ab\"");
  EXPECT_EQ(escape_term("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST_F(SearchTest, PunctuatedTermIsAPhraseAndALiteralPattern) {
  test::insert_task(db, {.id = "T-1", .body = "see foo-bar here"});
  test::insert_task(db, {.id = "T-2", .body = "bar and foo apart"});
  test::insert_doc(db, {.path = "/p/docs/a.md", .body = "foo-bar"});
  test::insert_doc(db, {.path = "/p/docs/b.md", .body = "foo bar"});

  // As a phrase, foo-bar finds only tasks where foo is directly followed by bar (T-1, not T-2);
  // documents are searched for the literal text, so a.md matches and b.md, with its space, does
  // not.
  EXPECT_EQ(keys(run("foo-bar")), (std::vector<std::string>{"T-1", "/p/docs/a.md"}));
}

TEST_F(SearchTest, OperatorsPassToTheEngineButDocumentsNeedEveryNeedle) {
  test::insert_task(db, {.id = "T-1", .body = "alpha"});
  test::insert_task(db, {.id = "T-2", .body = "beta"});
  test::insert_task(db, {.id = "T-3", .body = "gamma"});
  test::insert_doc(db, {.path = "/p/docs/all.md", .body = "Alpha or beta"});
  test::insert_doc(db, {.path = "/p/docs/one.md", .body = "alpha beta"});

  // Tasks get alpha OR beta as the engine's operator, matching T-1 and T-2 with no fixed order
  // between them; a document must contain each of alpha, OR and beta, which all.md does without
  // regard to ASCII case, while one.md lacks or.
  std::vector<SearchHit> hits = run("alpha OR beta");
  std::vector<std::string> ids = keys(hits);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ((std::set<std::string>{ids[0], ids[1]}), (std::set<std::string>{"T-1", "T-2"}));
  EXPECT_EQ(ids[2], "/p/docs/all.md");

  // A dangling NOT is a syntax error of the full-text engine, and it comes back as a Search error
  // with the usual prefix.
  auto failed = search(db, "alpha NOT", {}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), error::ErrorKind::Search);
  EXPECT_TRUE(failed.error().message().starts_with("search error: ")) << failed.error().message();
}

// Documents match as the database's "title LIKE ? ESCAPE '\' OR body LIKE ?
// ESCAPE '\'" matches them, with each needle's '%' escaped: '%' stands for
// itself, '_' for any one character, and a backslash makes the next
// character literal (a trailing one escapes the closing '%').
TEST_F(SearchTest, DocumentNeedlesMatchAsTheirLikePatternsDo) {
  // Each document's updated_at follows its place in this list, so the newest-first order below
  // runs from the end of the list back.
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"pct", "a 50% discount"},    {"num", "a 500 discount"},   {"und", "snake a_c here"},
      {"axc", "plain axc here"},    {"bsl", "path a\\b here"},  {"ab", "just ab"},
      {"axb", "one axb"},           {"dash", "A-B upper"},        {"end", "it ends with a%"},
      {"mid", "an a% in the middle"}, {"dbl", "two a\\\\b"},  {"uml", "\xC3\x84rger"},
      {"pct2", "x\\yz"},
  };
  for (std::size_t i = 0; i < docs.size(); ++i) {
    test::insert_doc(db, {.path = "/p/docs/" + docs[i].first + ".md",
                          .title = "Doc",
                          .body = docs[i].second,
                          .updated_at = at(static_cast<int>(1 + i))});
  }
  auto database_answer = [&](const std::string& needle) {
    std::string pattern = "%";
    // The reference pattern escapes only '%', leaving '_' and backslashes to act as LIKE reads
    // them, and wraps the needle in % for a substring match.
    for (char c : needle) pattern += c == '%' ? std::string("\\%") : std::string(1, c);
    pattern += "%";
    auto st = db.prepare(
        "SELECT path FROM docs WHERE (title LIKE ?1 ESCAPE '\\' OR body LIKE ?1 ESCAPE '\\') "
        "ORDER BY updated_at DESC");
    EXPECT_TRUE(st);
    st->bind_text(1, pattern);
    std::vector<std::string> paths;
    while (st->step().value_or(false)) paths.push_back(st->column_text(0));
    return paths;
  };
  // Every needle must give the same paths in the same order as the database, including a backslash
  // before % or _, a trailing backslash and bare wildcards.
  for (const std::string needle : {"50%", "a_c", "a_b", "A_B", "a\\b", "a\\\\b", "a\\", "a\\%", "x\\%z",
                                   "_rger", "\xC3\xA4rger", "\\_", "%", "__"}) {
    EXPECT_EQ(keys(run(needle)), database_answer(needle)) << needle;
  }
  // The cases that told the literal scan from LIKE.
  EXPECT_EQ(keys(run("a_b")), (std::vector<std::string>{"/p/docs/dash.md", "/p/docs/axb.md", "/p/docs/bsl.md"}));
  // a_b matched dash.md, axb.md and bsl.md, with '_' standing for '-', 'x' and the backslash,
  // newest first. Here the backslash makes b literal, so the pattern is ab and only ab.md matches;
  // bsl.md holds a, backslash, b and so does not.
  EXPECT_EQ(keys(run("a\\b")), (std::vector<std::string>{"/p/docs/ab.md"}));
}

// A document whose lower-cased body is longer than the body itself (U+0130
// lower-cases to three bytes from two) puts the needle's offset past the
// body's end: the snippet starts at the body's start, never empty.
TEST_F(SearchTest, ADocumentSnippetStartsAtTheBodyWhenLowerCasingPassesItsEnd) {
  std::string dotted;
  for (int i = 0; i < 100; ++i) dotted += "\xC4\xB0";
  const std::string body = "\n" + dotted + " needle";
  test::insert_doc(db, {.path = "/p/docs/dotted.md", .title = "A", .body = body});
  std::vector<SearchHit> hits = run("needle");
  ASSERT_EQ(keys(hits), (std::vector<std::string>{"/p/docs/dotted.md"}));
  EXPECT_EQ(hits[0].snippet, "\n" + dotted + " <mark>needle</mark>");
}

// Documents match as LIKE does: ASCII letters without regard to case, every
// other byte as it is, wherever it stands in the text.
TEST_F(SearchTest, DocumentNeedlesIgnoreTheCaseOfAsciiLettersOnly) {
  const struct {
    std::string path;
    std::string body;
  } docs[] = {
      {"/p/docs/upper.md", "0123456789 THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"},
      {"/p/docs/at.md", "a@b and x[y and \xC3\x84rger"},
      {"/p/docs/grave.md", "filler: a`b and x{y and \xC3\xA4rger"},
  };
  for (const auto& d : docs) test::insert_doc(db, {.path = d.path, .body = d.body});
  // '@' and '`' sit just before 'A' and 'a', '[' and '{' just after 'Z' and 'z', each pair 32
  // apart like the letters, so a fold that shifted any byte by 32 would confuse them; each query
  // below finds only its own spelling.
  const struct {
    std::string query;
    std::vector<std::string> found;
  } cases[] = {
      {"the quick brown fox jumps over the lazy dog", {"/p/docs/upper.md"}},
      {"0123456789 tHe", {"/p/docs/upper.md"}},
      {"a@b", {"/p/docs/at.md"}},
      {"A`B", {"/p/docs/grave.md"}},
      {"X[Y", {"/p/docs/at.md"}},
      {"x{y", {"/p/docs/grave.md"}},
      {"\xC3\x84rger", {"/p/docs/at.md"}},
      {"\xC3\xA4rger", {"/p/docs/grave.md"}},
  };
  // The order of matches is not what this test checks, so the found paths are sorted before
  // comparing.
  for (const auto& c : cases) {
    std::vector<std::string> found = keys(run(c.query));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.query;
  }
}

TEST_F(SearchTest, DocumentSnippetsMarkTheNeedleInContext) {
  std::string long_body = std::string(100, 'a') + " needle " + std::string(100, 'b');
  test::insert_doc(db, {.path = "/p/docs/mid.md", .title = "Mid", .body = long_body, .updated_at = at(3)});
  // end.md is inserted without a title, which the hit reports as Untitled, and its body ends in
  // the needle, so nothing follows the mark.
  test::insert_doc(db, {.path = "/p/docs/end.md", .body = "ends with Needle", .updated_at = at(2)});
  // title.md has the needle only in its title: its snippet is the first 160 bytes of the body,
  // unmarked, and matched_field still reads body.
  test::insert_doc(db, {.path = "/p/docs/title.md",
                        .title = "Needle in title",
                        .body = std::string(200, 'z'),
                        .updated_at = at(1)});

  std::vector<SearchHit> hits = run("Needle");
  // Documents come newest first by updated_at: mid (day 3), end (day 2), title (day 1).
  ASSERT_EQ(keys(hits), (std::vector<std::string>{"/p/docs/mid.md", "/p/docs/end.md", "/p/docs/title.md"}));
  // Found case-insensitively at byte 101; 40 bytes each side; only the exact
  // spelling is marked.
  EXPECT_EQ(hits[0].snippet, long_body.substr(61, 40 + 6 + 40));
  EXPECT_EQ(hits[1].title, "Untitled");
  EXPECT_EQ(hits[1].snippet, "ends with <mark>Needle</mark>");
  EXPECT_EQ(hits[2].snippet, std::string(160, 'z'));
  EXPECT_EQ(hits[2].matched_field, "body");
}

TEST_F(SearchTest, DocumentSnippetOffsetsComeFromTheLowerCasedText) {
  // Each "Résumé " is 9 bytes; 40 bytes before the needle falls inside an
  // "é", so the snippet starts one byte later, at the next character.
  std::string body;
  // The ten copies take 90 bytes and see a adds 6, so LOGIN starts at byte 96; 96 − 40 = 56 = 6 ×
  // 9 + 2 is the second byte of the é in the seventh copy, so the snippet starts at 57, with 39
  // bytes before the mark and 40 after LOGIN ends at 101.
  for (int i = 0; i < 10; ++i) body += "R\xC3\xA9sum\xC3\xA9 ";
  body += "see a LOGIN step" + std::string(60, 'x');
  test::insert_doc(db, {.path = "/p/docs/cv.md", .body = body});

  std::vector<SearchHit> hits = run("LOGIN");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, body.substr(57, 39) + "<mark>LOGIN</mark>" + body.substr(101, 40));
  // Found without regard to case; only the exact spelling is marked.
  EXPECT_EQ(run("login")[0].snippet, body.substr(57, 84));
}

TEST_F(SearchTest, DocumentsFillOnlyTheRoomTasksLeave) {
  test::insert_task(db, {.id = "T-1", .updated_at = at(1)});
  test::insert_task(db, {.id = "T-2", .updated_at = at(2)});
  for (int day = 1; day <= 5; ++day) {
    test::insert_doc(db,
                     {.path = "/p/docs/" + std::to_string(day) + ".md", .body = "b", .updated_at = at(day)});
  }
  // With limit 4 the two tasks take two places and the two newest documents, 5 and 4, fill the
  // rest; with limit 2 the tasks leave no room.
  EXPECT_EQ(keys(run("", {.limit = 4})),
            (std::vector<std::string>{"T-2", "T-1", "/p/docs/5.md", "/p/docs/4.md"}));
  EXPECT_EQ(keys(run("", {.limit = 2})), (std::vector<std::string>{"T-2", "T-1"}));
}

TEST_F(SearchTest, RepeatedSearchesSeeCurrentRowsAndTheirOwnValues) {
  test::insert_task(db, {.id = "T-1", .body = "alpha", .status = "todo", .updated_at = at(1)});
  EXPECT_EQ(keys(run("status:todo")), (std::vector<std::string>{"T-1"}));
  EXPECT_TRUE(run("status:done").empty());
  // A failed search in between leaves later searches working.
  EXPECT_FALSE(search(db, "alpha NOT", {}, {}));
  EXPECT_EQ(keys(run("alpha")), (std::vector<std::string>{"T-1"}));

  test::insert_task(
      db, {.id = "T-2", .body = "beta", .status = "todo", .updated_at = at(2), .assignees = {"bob"}});
  // T-2, inserted after the earlier searches, appears at once, ahead of T-1 by its later
  // updated_at.
  EXPECT_EQ(keys(run("status:todo")), (std::vector<std::string>{"T-2", "T-1"}));
  EXPECT_EQ(keys(run("beta")), (std::vector<std::string>{"T-2"}));
  EXPECT_EQ(keys(run("alpha")), (std::vector<std::string>{"T-1"}));
  // Only the assignee value differs between these two queries, and each gets its own answer.
  EXPECT_EQ(keys(run("status:todo assignee:bob")), (std::vector<std::string>{"T-2"}));
  EXPECT_TRUE(run("status:todo assignee:ann").empty());
}

// Each count of tag and assignee filters is a statement text of its own;
// ever-new mixes must not leave a compiled statement each behind on the
// connection: after as many mixes again, it holds no more statements.
TEST_F(SearchTest, EverNewFilterMixesKeepTheStatementsHeldFlat) {
  test::insert_task(db, {.id = "T-1", .body = "alpha", .tags = {"t0"}});
  constexpr std::size_t kTagCounts = 24;
  // Twice the cache limit, so the first round alone already runs more mixes than the cache may
  // keep.
  constexpr std::size_t kMixes = 2 * index::sqlite::kStatementCacheLimit;
  const auto search_mixes = [&](std::size_t first) {
    for (std::size_t i = first; i < first + kMixes; ++i) {
      std::string query = "alpha";
      // Mix i has i % 24 + 1 tags and i / 24 + 1 assignees, so each i gives a different pair of
      // counts, and the second round, starting at kMixes, repeats none of the first.
      for (std::size_t t = 0; t <= i % kTagCounts; ++t) query += " #t" + std::to_string(t);
      for (std::size_t a = 0; a <= i / kTagCounts; ++a) query += " assignee:a" + std::to_string(a);
      ASSERT_TRUE(search(db, query, {}, {}));
    }
  };
  const auto held = [&] {
    // sqlite3_next_stmt walks every prepared statement still open on the connection, so the count
    // is what the connection holds.
    std::size_t count = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st != nullptr;
         st = sqlite3_next_stmt(db.handle(), st)) {
      ++count;
    }
    return count;
  };
  search_mixes(0);
  const std::size_t after_first = held();
  search_mixes(kMixes);
  EXPECT_EQ(held(), after_first);
  // Holding fewer statements than kMixes shows they were not kept one per mix.
  EXPECT_LT(after_first, kMixes);
  EXPECT_EQ(keys(run("alpha #t0")), (std::vector<std::string>{"T-1"}));
}

TEST_F(SearchTest, TaskFiltersReachTheStatement) {
  test::insert_task(
      db, {.id = "T-1", .due = "2025-05-01", .updated_at = at(1), .story_points = 3, .assignees = {"ann"}});
  test::insert_task(db, {.id = "T-2",
                         .due = "2025-04-30",
                         .updated_at = at(2),
                         .parent_id = "T-9",
                         .story_points = 5,
                         .assignees = {"ann", "bob"}});
  test::insert_task(db, {.id = "T-3", .priority = "high", .updated_at = at(3)});
  test::insert_task(db, {.id = "T-5", .updated_at = at(4), .depends_on = {"T-1", "T-3"}});

  // The due bounds include the day given: T-1, due on that day, passes both due:> and due:<, while
  // tasks without a due pass neither.
  EXPECT_EQ(keys(run("due:>2025-05-01")), (std::vector<std::string>{"T-1"}));
  EXPECT_EQ(keys(run("due:<2025-05-01")), (std::vector<std::string>{"T-2", "T-1"}));
  // points:>3 leaves out T-1, which has exactly 3, and points:3 matches it alone.
  EXPECT_EQ(keys(run("points:>3")), (std::vector<std::string>{"T-2"}));
  EXPECT_EQ(keys(run("points:3")), (std::vector<std::string>{"T-1"}));
  // Both assignee filters must hold, which only T-2 does.
  EXPECT_EQ(keys(run("assignee:ann assignee:bob")), (std::vector<std::string>{"T-2"}));
  EXPECT_EQ(keys(run("parent:T-9")), (std::vector<std::string>{"T-2"}));
  EXPECT_EQ(keys(run("priority:high")), (std::vector<std::string>{"T-3"}));
  // blocks:T-5 names the tasks T-5 depends on.
  EXPECT_EQ(keys(run("blocks:T-5")), (std::vector<std::string>{"T-3", "T-1"}));
}

TEST_F(SearchTest, EveryHitCarriesAllMembers) {
  test::insert_task(db, {.id = "T-1",
                         .title = "Full",
                         .body = "full body",
                         .status = "in-progress",
                         .priority = "high",
                         .due = "2025-06-30",
                         .updated_at = "2025-03-01T10:00:00+00:00",
                         .order_key = "a0",
                         .extra_json = R"({"zeta":1,"description":"old"})",
                         .description = "Desc",
                         .parent_id = "T-0",
                         .story_points = 8,
                         .start_date = "2025-06-01",
                         .estimated_completion = "not a date",
                         .completed_at = "2025-06-02T12:00:00.5+02:00",
                         .sprint = "SP-001",
                         .tags = {"a", "b"},
                         .assignees = {"ann"},
                         .checklist = {true, false, true}});
  test::insert_task(db, {.id = "T-2",
                         .body = "bare",
                         .status = "",
                         .updated_at = "2025-02-01T10:00:00+00:00",
                         .extra_json = "[1]",
                         .description = "only"});
  test::insert_doc(db,
                   {.path = "/p/docs/n.md", .body = "doc body", .updated_at = "2025-01-01T10:00:00+00:00"});

  // The empty query lists T-1 and T-2 by updated_at and then the document; the dumps show their
  // keys in name order, as nlohmann::json objects keep them.
  std::vector<SearchHit> hits = run("");
  ASSERT_EQ(hits.size(), 3u);
  // completed_at is converted to UTC with milliseconds, the text not a date in
  // estimated_completion becomes null, and the description column replaces the description key of
  // extra_json while the other keys stay.
  EXPECT_EQ(
      nlohmann::json(hits[0]).dump(),
      R"x({"assignees":["ann"],"checklist_done":2,"checklist_total":3,"completed_at":"2025-06-02T10:00:00.500Z","due":"2025-06-30","estimated_completion":null,"extra":{"description":"Desc","zeta":1},"id":"T-1","kind":"task","matched_field":"meta","order":"a0","parent_id":"T-0","path":"/p/tasks/T-1.md","priority":"high","score":0.0,"snippet":"full body","sprint":"SP-001","start_date":"2025-06-01","status":"in-progress","story_points":8,"tags":["a","b"],"title":"Full","updated_at":"2025-03-01T10:00:00+00:00"})x");
  // T-2's empty status comes back as null, and extra_json that is an array adds nothing, leaving
  // extra with the description alone.
  EXPECT_EQ(
      nlohmann::json(hits[1]).dump(),
      R"x({"assignees":[],"checklist_done":0,"checklist_total":0,"completed_at":null,"due":null,"estimated_completion":null,"extra":{"description":"only"},"id":"T-2","kind":"task","matched_field":"meta","order":null,"parent_id":null,"path":"/p/tasks/T-2.md","priority":"medium","score":0.0,"snippet":"bare","sprint":null,"start_date":null,"status":null,"story_points":null,"tags":[],"title":"A task","updated_at":"2025-02-01T10:00:00+00:00"})x");
  // The document has null for every task-only member, empty lists, counts of 0 and Untitled as its
  // title.
  EXPECT_EQ(
      nlohmann::json(hits[2]).dump(),
      R"x({"assignees":[],"checklist_done":0,"checklist_total":0,"completed_at":null,"due":null,"estimated_completion":null,"extra":{},"id":null,"kind":"doc","matched_field":"meta","order":null,"parent_id":null,"path":"/p/docs/n.md","priority":null,"score":0.0,"snippet":"doc body","sprint":null,"start_date":null,"status":null,"story_points":null,"tags":[],"title":"Untitled","updated_at":"2025-01-01T10:00:00+00:00"})x");
}

TEST_F(SearchTest, UnreadablePriorityIsNullButStrayStoryPointsFail) {
  // Turning off CHECK constraints lets in rows that the schema would refuse.
  ASSERT_TRUE(db.exec("PRAGMA ignore_check_constraints = ON"));
  test::insert_task(db, {.id = "T-1", .priority = "High"});
  // A priority spelled High, with a capital, is read as no priority instead of failing the search.
  EXPECT_EQ(run("")[0].priority, std::nullopt);

  // 4294967296 is 2^32, one past the largest unsigned 32-bit value; unlike the priority, this
  // value makes the whole search fail.
  test::insert_task(db, {.id = "T-2", .story_points = 4294967296});
  auto failed = search(db, "", {}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), error::ErrorKind::Search);
}

// A search whose work passes its budget stops with the one error, wherever
// the work lies (ranking tasks, listing them, reading documents), and leaves
// the connection as it found it: the same search gets through the default
// budget, and other statements run unlimited.
TEST_F(SearchTest, ASearchPastItsWorkBudgetStopsAndTheConnectionGoesOn) {
  ASSERT_TRUE(db.exec("BEGIN"));
  for (int i = 0; i < 2000; ++i) {
    test::insert_task(db,
                      {.id = "T-" + std::to_string(i), .body = "common word", .updated_at = at(1 + i % 28)});
  }
  ASSERT_TRUE(db.exec("COMMIT"));
  // A 1 MiB document of x that zebracorn never matches, so reading it is all the document work.
  test::insert_doc(db, {.path = "/p/docs/long.md", .body = std::string(std::size_t{1} << 20, 'x')});
  const struct {
    std::string name;
    std::string query;
    SearchOptions options;
  } cases[] = {
      {"ranked tasks", "common", {.include_docs = false, .work_budget = 10}},
      {"listed tasks", "status:todo", {.work_budget = 10}},
      {"documents read", "zebracorn", {.work_budget = 100}},
  };
  for (const auto& c : cases) {
    auto stopped = search(db, c.query, {}, c.options);
    ASSERT_FALSE(stopped) << c.name;
    EXPECT_EQ(stopped.error().kind(), error::ErrorKind::Search) << c.name;
    EXPECT_EQ(stopped.error().message(), "search error: search too expensive; narrow the query") << c.name;
    // The same query with the default budget succeeds, so the stopped search left no limit on the
    // connection.
    auto again = search(db, c.query, {}, {.include_docs = c.options.include_docs});
    EXPECT_TRUE(again) << c.name << ": " << again.error().message();
  }
  // The document's text, not the statements, passed the budget there.
  EXPECT_TRUE(search(db, "zebracorn", {}, {.include_docs = false, .work_budget = 100}));
  EXPECT_EQ(keys(run("xxx")), (std::vector<std::string>{"/p/docs/long.md"}));
  EXPECT_TRUE(
      db.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) "
              "SELECT count(*) FROM c"));
}

// The fragment of a task whose body holds the word many thousand times is
// computed inside one step of the database, where its steps are not
// counted: its matches and the text it reads count against the budget, so
// a small budget stops it, and the default one answers.
TEST_F(SearchTest, ASnippetOverManyMatchesCountsAgainstTheBudget) {
  std::string body;
  for (int i = 0; i < 20'000; ++i) body += "0, ";
  test::insert_task(db, {.id = "T-1", .body = body});
  // Budget 12 stops the search although only one row matches, since the snippet's many matches are
  // charged.
  auto stopped = search(db, "0", {}, {.include_docs = false, .work_budget = 12});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "search error: search too expensive; narrow the query");

  // The snippet spans 16 tokens, each a marked 0 joined by commas, and ends in an ellipsis because
  // the body goes on.
  std::string fragment = "<mark>0</mark>";
  for (int i = 1; i < 16; ++i) fragment += ", <mark>0</mark>";
  std::vector<SearchHit> hits = run("0", {.include_docs = false});
  ASSERT_EQ(keys(hits), (std::vector<std::string>{"T-1"}));
  EXPECT_EQ(hits[0].snippet, fragment + "\u2026");
}

// A phrase of several tokens, or a token the query repeats, is read by the
// engine at every place each token stands, where no step is counted: that
// reading is charged before the search runs, from how often the tokens
// stand in the index, so a small budget stops such a query before the
// engine reads a row (for the phrases, one the fragments and the ranking
// alone stay inside); the single word runs as before.
TEST_F(SearchTest, PhrasesAndRepeatedWordsChargeTheEnginesReadingFirst) {
  std::string body = "w";
  for (int i = 1; i < 200'000; ++i) body += " w";
  test::insert_task(db, {.id = "T-1", .body = body});
  const SearchOptions small{.include_docs = false, .work_budget = 250};
  // A single w runs within 250, while w-w, the phrase "w w" and the repeated w w each stand at
  // every place w does and are stopped; all three answer under the default budget.
  EXPECT_EQ(keys(run("w", small)), (std::vector<std::string>{"T-1"}));
  for (const std::string query : {"w-w", "\"w w\"", "w w"}) {
    auto stopped = search(db, query, {}, small);
    EXPECT_FALSE(stopped) << query;
    if (!stopped) {
      EXPECT_EQ(stopped.error().message(), "search error: search too expensive; narrow the query") << query;
    }
    EXPECT_EQ(keys(run(query, {.include_docs = false})), (std::vector<std::string>{"T-1"})) << query;
  }
}

// The longest word against a long document of the letter it repeats, which
// LIKE compared again at every position for over a minute, is read in a few
// passes, well inside the default budget.
TEST_F(SearchTest, ALongWordOverALongDocumentIsAnsweredWithinTheBudget) {
  const std::string body = std::string(std::size_t{4} << 20, 'a') + "b";
  test::insert_doc(db, {.path = "/p/docs/long.md", .body = body});
  // The budget allows eight reads of the 4 MiB body, counted in kScanBytesPerTick units.
  const std::size_t budget = 8 * (std::size_t{4} << 20) / kScanBytesPerTick;
  // The needle is 16,000 bytes, under the 16 KiB query bound; in upper case it still matches the
  // run of a's ending in b, and the one ending in c matches nothing.
  EXPECT_EQ(keys(run(std::string(15'999, 'A') + "b", {.work_budget = budget})),
            (std::vector<std::string>{"/p/docs/long.md"}));
  EXPECT_TRUE(run(std::string(15'999, 'a') + "c", {.work_budget = budget}).empty());
}

TEST_F(SearchTest, DatabaseFailuresAreSearchErrors) {
  // Without the docs table the document step fails, and the database's own message comes back
  // after the search error prefix.
  ASSERT_TRUE(db.exec("DROP TABLE docs"));
  auto failed = search(db, "x", {}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), error::ErrorKind::Search);
  EXPECT_EQ(failed.error().message(), "search error: no such table: docs");
}

}  // namespace
}  // namespace vostrel::search
