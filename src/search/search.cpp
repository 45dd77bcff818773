#include "search/search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "index/bm25.h"
#include "index/query_tokens.h"
#include "index/snippet.h"
#include "parser/reader.h"
#include "search/doc_needle.h"
#include "search/like_pattern.h"
#include "search/parser.h"
#include "unicode/unicode.h"

namespace vostrel::search {

namespace {

using index::sqlite::CachedStatement;
using index::sqlite::Database;
using index::sqlite::Statement;

constexpr std::string_view kColumnTemplate =
    "t.id, t.path, t.title, t.status, t.priority, t.due, ?SNIPPET_OR_SUBSTR? AS snippet, "
    "?SCORE? AS score, (SELECT group_concat(tag, ',') FROM task_tags WHERE task_id = t.id) AS "
    "tags_csv, t.order_key, t.extra_json, (SELECT group_concat(assignee, ',') FROM "
    "task_assignees WHERE task_id = t.id) AS assignees_csv, t.updated_at, t.description, "
    "t.start_date, t.estimated_completion, t.completed_at, t.story_points, t.parent_id, (SELECT "
    "COUNT(*) FROM task_checklist WHERE task_id = t.id) AS checklist_total, (SELECT COUNT(*) FROM "
    "task_checklist WHERE task_id = t.id AND done = 1) AS checklist_done, t.sprint";

// The number of columns of kColumnTemplate.
constexpr int kTaskColumns = 22;

constexpr std::uint64_t kDefaultLimit = 200;
constexpr std::uint64_t kMaxLimit = 1000;
constexpr std::size_t kSnippetChars = 160;
constexpr std::size_t kSnippetContext = 40;
constexpr double kDocScore = 50.0;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string task_columns(std::string_view snippet, std::string_view score) {
  std::string columns = replace_all(std::string(kColumnTemplate), "?SNIPPET_OR_SUBSTR?", snippet);
  return replace_all(std::move(columns), "?SCORE?", score);
}

// The first `count` Unicode scalars of `text`.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) unicode::decode_next(text, pos);
  return std::string(text.substr(0, pos));
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

std::vector<std::string> split_csv(const std::optional<std::string>& csv) {
  std::vector<std::string> parts;
  if (!csv) return parts;
  std::size_t start = 0;
  while (start <= csv->size()) {
    std::size_t comma = csv->find(',', start);
    if (comma == std::string::npos) comma = csv->size();
    if (comma > start) parts.push_back(csv->substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

std::optional<timestamp::Date> read_date(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto date = timestamp::parse_date(*text);
  return date ? std::optional(*date) : std::nullopt;
}

// "title" when the highlighted fragment, markers removed, stands in the title
// (both lower-cased); "body" for any other highlighted fragment.
std::string matched_field(const std::string& snippet, const std::string& title,
                          std::string_view default_matched) {
  if (snippet.find("<mark>") == std::string::npos) return std::string(default_matched);
  std::string plain = replace_all(replace_all(snippet, "<mark>", ""), "</mark>", "");
  return unicode::to_lower(title).find(unicode::to_lower(plain)) != std::string::npos ? "title" : "body";
}

nlohmann::json read_extra(const std::optional<std::string>& extra_json,
                          const std::optional<std::string>& description) {
  nlohmann::json extra = nlohmann::json::object();
  if (extra_json) {
    nlohmann::json parsed = nlohmann::json::parse(*extra_json, nullptr, false);
    if (parsed.is_object()) extra = std::move(parsed);
  }
  if (description) extra["description"] = *description;
  return extra;
}

Result<std::optional<std::uint32_t>> read_story_points(const Statement& st, int column) {
  std::optional<std::int64_t> value = st.column_optional_int64(column);
  if (!value) return std::nullopt;
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return fail(VostrelError::search("story_points value " + std::to_string(*value) +
                                     " is out of range for an unsigned 32-bit integer"));
  }
  return static_cast<std::uint32_t>(*value);
}

std::uint32_t read_count(const Statement& st, int column) {
  std::int64_t n = st.column_int64(column);
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::uint32_t>::max()));
}

Result<hit::SearchHit> read_task_row(const Statement& st, std::string_view default_matched) {
  hit::SearchHit h;
  h.id = st.column_text(0);
  h.path = st.column_text(1);
  h.kind = "task";
  h.title = st.column_text(2);
  std::string status = st.column_text(3);
  if (!status.empty()) h.status = std::move(status);
  h.priority = vostrel::parser::parse_priority(st.column_text(4));
  h.due = read_date(st.column_optional_text(5));
  h.snippet = st.column_text(6);
  h.score = st.column_double(7);
  h.tags = split_csv(st.column_optional_text(8));
  h.order = st.column_optional_text(9);
  h.extra = read_extra(st.column_optional_text(10), st.column_optional_text(13));
  h.assignees = split_csv(st.column_optional_text(11));
  h.updated_at = st.column_text(12);
  h.start_date = read_date(st.column_optional_text(14));
  h.estimated_completion = read_date(st.column_optional_text(15));
  if (auto completed = st.column_optional_text(16)) {
    auto t = timestamp::parse_rfc3339(*completed);
    if (t) h.completed_at = *t;
  }
  auto points = read_story_points(st, 17);
  if (!points) return fail(points.error());
  h.story_points = *points;
  h.parent_id = st.column_optional_text(18);
  h.checklist_total = read_count(st, 19);
  h.checklist_done = read_count(st, 20);
  h.sprint = st.column_optional_text(21);
  h.matched_field = matched_field(h.snippet, h.title, default_matched);
  return h;
}

// The connection's kept statement for `sql` (a search re-runs the same few
// statement shapes, and compiling the 22-column task list costs as much as a
// small query), with `params` bound by position.
Result<CachedStatement> prepare_bound(Database& db, std::string_view sql,
                                      const std::vector<SqlParam>& params) {
  auto st = db.cached(sql);
  if (!st) return fail(into_search_err(st.error()));
  int index = 1;
  for (const SqlParam& p : params) {
    if (const auto* text = std::get_if<std::string>(&p)) {
      (*st)->bind_text(index++, *text);
    } else {
      (*st)->bind_int64(index++, std::get<std::int64_t>(p));
    }
  }
  return st;
}

VostrelError too_expensive() { return VostrelError::search("search too expensive; narrow the query"); }

// Counts `bytes` read outside the database; too_expensive() once the
// search's work has passed its budget.
Status count_read(index::sqlite::WorkMeter& meter, std::size_t bytes) {
  if (!meter.add(bytes)) return fail(too_expensive());
  return {};
}

// Whether every needle stands in the title or the body, as "title LIKE ?
// OR body LIKE ?" with its pattern tells; the title absent when NULL. The
// folded texts are fold_ascii of the two, read for literal needles only.
Result<bool> matches_every_needle(const std::optional<std::string>& title,
                                  const std::optional<std::string>& folded_title, std::string_view body,
                                  std::string_view folded_body, const std::vector<DocNeedle>& needles,
                                  index::sqlite::WorkMeter& meter) {
  for (const DocNeedle& needle : needles) {
    if (title) {
      const like::Outcome in_title = needle.find_in(*title, folded_title.value_or(""), meter);
      if (in_title == like::Outcome::kStopped) return fail(too_expensive());
      if (in_title == like::Outcome::kMatch) continue;
    }
    const like::Outcome in_body = needle.find_in(body, folded_body, meter);
    if (in_body == like::Outcome::kStopped) return fail(too_expensive());
    if (in_body == like::Outcome::kNoMatch) return false;
  }
  return true;
}

// Up to 40 bytes of context around the first needle found (case ignored),
// every exact occurrence of that needle marked; else the body's start.
// `lower_needles` are the needles lower-cased, in the same order;
// `folded_body` is fold_ascii(`body`).
Result<std::string> doc_snippet(std::string_view body, std::string_view folded_body,
                                const std::vector<std::string_view>& needles,
                                const std::vector<std::string>& lower_needles, index::sqlite::WorkMeter& meter) {
  if (needles.empty()) return first_chars(body, kSnippetChars);
  const bool ascii = unicode::is_ascii(body);
  const std::string lower_body = ascii ? std::string() : unicode::to_lower(body);
  if (!ascii) {
    if (Status s = count_read(meter, body.size()); !s) return fail(s.error());
  }
  for (std::size_t i = 0; i < needles.size(); ++i) {
    std::string_view needle = needles[i];
    auto p = find_counted(ascii ? folded_body : std::string_view(lower_body), lower_needles[i], meter);
    if (!p) return fail(too_expensive());
    if (*p == std::string::npos) continue;
    std::size_t start = *p > kSnippetContext ? *p - kSnippetContext : 0;
    while (start < body.size() && !is_char_boundary(body, start)) ++start;
    // Lower-casing can lengthen the text past its own length (U+0130 takes
    // three bytes where it took two): with no character of the body left at
    // the context's start, the snippet starts at the body's start.
    if (start >= body.size()) start = 0;
    std::size_t end = std::min(body.size(), *p + needle.size() + kSnippetContext);
    while (!is_char_boundary(body, end)) --end;
    if (start > end) start = end;
    std::string marked = "<mark>" + std::string(needle) + "</mark>";
    return replace_all(std::string(body.substr(start, end - start)), needle, marked);
  }
  return first_chars(body, kSnippetChars);
}

// Appends document hits to `hits` until it holds `limit`. Task scores are
// never above a document's and the sort keeps equal scores in order, so
// every task hit precedes every document hit and only the first `limit`
// minus the task hits can be returned: when tasks fill the list no document
// is read, while the statement is still prepared, so a missing table still
// shows.
//
// Documents are read newest first, one row at a time: the statement walks
// the index on `updated_at`, as a sort of whole rows would hold every body.
// They are matched here as LIKE matches them rather than by LIKE, which
// compares its pattern again at every position of a body: a needle that can
// only match literally is found in one scan linear in the body's length,
// and every byte read and character compared counts against the search's
// work.
Status append_doc_hits(Database& db, const SearchFilters& filters,
                       const std::vector<std::string_view>& needles, std::int64_t limit,
                       index::sqlite::WorkMeter& meter, std::vector<hit::SearchHit>& hits) {
  std::string sql = "SELECT path, title, body, updated_at FROM docs INDEXED BY idx_docs_updated_at WHERE 1=1";
  std::vector<SqlParam> params;
  if (filters.project) {
    sql += " AND project = ?";
    params.emplace_back(*filters.project);
  }
  sql += " ORDER BY updated_at DESC";
  auto lease = prepare_bound(db, sql, params);
  if (!lease) return fail(lease.error());
  Statement* st = &**lease;

  const bool has_needles = !needles.empty();
  std::vector<std::string> lower_needles;
  std::vector<DocNeedle> doc_needles;
  for (std::string_view needle : needles) {
    lower_needles.push_back(unicode::to_lower(needle));
    doc_needles.emplace_back(needle);
  }
  const bool fold_titles =
      std::any_of(doc_needles.begin(), doc_needles.end(), [](const DocNeedle& n) { return n.literal(); });
  while (hits.size() < static_cast<std::size_t>(limit)) {
    auto row = st->step();
    if (!row) return fail(into_search_err(row.error()));
    if (!*row) break;
    std::optional<std::string> title = st->column_optional_text(1);
    const std::string_view body = st->column_view(2);
    if (Status s = count_read(meter, body.size()); !s) return s;
    std::string folded_body;
    if (has_needles) {
      folded_body = fold_ascii(body);
      const std::optional<std::string> folded_title =
          title && fold_titles ? std::optional(fold_ascii(*title)) : std::nullopt;
      auto matches = matches_every_needle(title, folded_title, body, folded_body, doc_needles, meter);
      if (!matches) return fail(matches.error());
      if (!*matches) continue;
    }
    auto snippet = doc_snippet(body, folded_body, needles, lower_needles, meter);
    if (!snippet) return fail(snippet.error());
    hit::SearchHit h;
    h.path = st->column_text(0);
    h.kind = "doc";
    h.title = std::move(title).value_or("Untitled");
    h.snippet = std::move(*snippet);
    h.score = has_needles ? kDocScore : 0.0;
    h.updated_at = st->column_text(3);
    h.matched_field = has_needles ? "body" : "meta";
    hits.push_back(std::move(h));
  }
  return {};
}

// Runs a task statement and appends its hits to `hits`.
Status append_task_hits(Database& db, std::string_view sql, const std::vector<SqlParam>& params,
                        std::string_view default_matched, std::vector<hit::SearchHit>& hits) {
  auto lease = prepare_bound(db, sql, params);
  if (!lease) return fail(lease.error());
  Statement* st = &**lease;
  while (true) {
    auto row = st->step();
    if (!row) return fail(into_search_err(row.error()));
    if (!*row) return {};
    auto h = read_task_row(*st, default_matched);
    if (!h) return fail(h.error());
    hits.push_back(std::move(*h));
  }
}

constexpr std::string_view kRankedFrom =
    " FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid WHERE tasks_fts MATCH ?";

// The ranked task hits: the rows of the ranked statement ("SELECT <columns>"
// + kRankedFrom + filters + " ORDER BY bm25(tasks_fts) ASC LIMIT ?"), read in
// two steps. SQLite computes every column of every match before it sorts, so
// a common word would read thousands of task rows, fragments and sub-selects
// to return a few hundred.
//
// The first step ranks with the same match, order and limit but selects only
// the rowid and the score; without filters it reads the full-text index alone.
// The score is bm25_sized, bm25's twin that takes the row's size from a join
// with the index's size table: bm25 runs a lookup statement of its own for
// every match, which made up most of the ranking's cost. Both forms scan the
// matches in rowid order (the size and task rows are joined by rowid) and
// sort them with SQLite's limited sorter, which keeps equal scores in scan
// order, so the rows and their order are the statement's, ties included.
//
// The second step walks the matches once more and computes the columns and
// the fragment of the returned rows only. Their rowids are a filter ("+"
// keeps them from becoming rowid lookups into the full-text index, each of
// which would walk the term lists from their start). The score comes from the
// first step: bm25 in a statement of its own would count every match of each
// term again.
Status append_ranked_task_hits(Database& db, const std::string& match, std::string_view filter_clauses,
                               const std::vector<SqlParam>& filter_params, std::int64_t limit,
                               std::vector<hit::SearchHit>& hits) {
  std::vector<std::int64_t> rowids;
  std::vector<double> scores;
  {
    const std::string sql =
        "SELECT f.rowid, " + std::string(index::bm25::kFunctionName) + "(tasks_fts, d.sz) AS score" +
        (filter_clauses.empty()
             ? " FROM tasks_fts f JOIN tasks_fts_docsize d ON d.id = f.rowid WHERE tasks_fts MATCH ?"
             : " FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid JOIN tasks_fts_docsize d ON "
               "d.id = f.rowid WHERE tasks_fts MATCH ?" +
                   std::string(filter_clauses)) +
        " ORDER BY score ASC LIMIT ?";
    std::vector<SqlParam> params{match};
    params.insert(params.end(), filter_params.begin(), filter_params.end());
    params.emplace_back(limit);
    auto lease = prepare_bound(db, sql, params);
    if (!lease) return fail(lease.error());
    while (true) {
      auto row = (*lease)->step();
      if (!row) return fail(into_search_err(row.error()));
      if (!*row) break;
      rowids.push_back((*lease)->column_int64(0));
      scores.push_back((*lease)->column_double(1));
    }
  }
  if (rowids.empty()) return {};

  std::string wanted = "[";
  for (std::int64_t rowid : rowids) wanted += (wanted.size() > 1 ? "," : "") + std::to_string(rowid);
  wanted += ']';
  const std::string sql =
      "SELECT " +
      task_columns(std::string(index::snippet::kFunctionName) + "(tasks_fts, 1, '<mark>', '</mark>', '\u2026', 16)",
                   "0.0") +
      ", f.rowid" + std::string(kRankedFrom) + " AND +f.rowid IN (SELECT value FROM json_each(?))";
  auto lease = prepare_bound(db, sql, {match, wanted});
  if (!lease) return fail(lease.error());
  // Read in rowid order, placed by rank.
  std::unordered_map<std::int64_t, std::size_t> rank_of;
  for (std::size_t i = 0; i < rowids.size(); ++i) rank_of.emplace(rowids[i], i);
  std::vector<std::optional<hit::SearchHit>> placed(rowids.size());
  while (true) {
    auto row = (*lease)->step();
    if (!row) return fail(into_search_err(row.error()));
    if (!*row) break;
    auto rank = rank_of.find((*lease)->column_int64(kTaskColumns));
    if (rank == rank_of.end()) continue;
    auto h = read_task_row(**lease, "body");
    if (!h) return fail(h.error());
    h->score = scores[rank->second];
    placed[rank->second] = std::move(*h);
  }
  // A row missing here was removed by another process between the steps.
  for (std::optional<hit::SearchHit>& h : placed) {
    if (h) hits.push_back(std::move(*h));
  }
  return {};
}

// The tokens the full-text engine cuts each of the query's terms and then
// phrases into, each as the match expression writes it (without double
// quotes).
Result<std::vector<std::vector<std::string>>> full_text_tokens(Database& db, const parser::ParsedQuery& parsed) {
  std::vector<std::string> texts;
  for (const auto* of_kind : {&parsed.terms, &parsed.phrases}) {
    for (const std::string& text : *of_kind) texts.push_back(replace_all(text, "\"", ""));
  }
  if (texts.empty()) return std::vector<std::vector<std::string>>{};
  return index::query_tokens::tokens_of(db, texts);
}

// The engine matches a phrase of several tokens, and a token the query
// repeats, by reading every place where each of those tokens stands in the
// rows it looks at, inside steps of its own that no step count sees; it
// does so three times (to rank, for bm25's count of the rows holding each
// phrase, and for the fragments). That reading is charged up front, from
// how often each such token stands in the index, so a query the engine
// would read for seconds stops before it starts. Other tokens cost the
// engine a look-up per row, and their places are counted as the ranking and
// the fragments visit them.
constexpr std::uint64_t kEngineReadsPerPlace = 3;
constexpr std::uint64_t kPlacesPerTick = 2000;

Status charge_engine_reads(Database& db, const std::vector<std::vector<std::string>>& tokens,
                           index::sqlite::WorkLimit& work) {
  std::unordered_map<std::string, int> uses;
  for (const auto& of_text : tokens) {
    for (const std::string& token : of_text) ++uses[token];
  }
  std::unordered_map<std::string, std::uint64_t> places;
  std::uint64_t read = 0;
  for (const auto& of_text : tokens) {
    for (const std::string& token : of_text) {
      if (of_text.size() < 2 && uses[token] < 2) continue;
      auto known = places.find(token);
      if (known == places.end()) {
        auto count = index::query_tokens::occurrences(db, token);
        if (!count) return fail(into_search_err(count.error()));
        known = places.emplace(token, *count).first;
      }
      read += known->second;
    }
  }
  if (!work.charge(read * kEngineReadsPerPlace / kPlacesPerTick)) return fail(too_expensive());
  return {};
}

bool has_task_only_filter(const SearchFilters& f) {
  return f.status || f.priority || !f.tags.empty() || f.due_from || f.due_to || !f.assignees.empty() ||
         f.parent_id || f.points || f.points_min || f.points_max || !f.blocks.empty();
}

// Stable: a hit moves before another only when its score is strictly
// smaller, so equal (and incomparable) scores keep their order.
void sort_by_score(std::vector<hit::SearchHit>& hits) {
  for (std::size_t i = 1; i < hits.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && hits[i].score < hits[j - 1].score) --j;
    if (j != i)
      std::rotate(hits.begin() + static_cast<std::ptrdiff_t>(j),
                  hits.begin() + static_cast<std::ptrdiff_t>(i),
                  hits.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

// The task hits of `parsed` (ranked when it has terms or phrases, else
// newest first) and, when `include_docs` is set and no task-only filter is
// in effect, the document hits, appended to `hits` unsorted; all its work
// counted by `work`.
Status collect_hits(Database& db, const parser::ParsedQuery& parsed, const SearchFilters& effective,
                    bool include_docs, std::int64_t limit, index::sqlite::WorkLimit& work,
                    std::vector<hit::SearchHit>& hits) {
  std::string filter_clauses;
  std::vector<SqlParam> filter_params;
  push_task_filters(filter_clauses, filter_params, effective);
  if (!parsed.terms.empty() || !parsed.phrases.empty()) {
    std::string match;
    for (const std::string& term : parsed.terms) {
      if (!match.empty()) match += ' ';
      match += escape_term(term);
    }
    for (const std::string& phrase : parsed.phrases) {
      if (!match.empty()) match += ' ';
      match += '"' + replace_all(phrase, "\"", "") + '"';
    }
    if (Status s = append_ranked_task_hits(db, match, filter_clauses, filter_params, limit, hits); !s)
      return s;
  } else {
    const std::string sql = "SELECT " + task_columns("substr(t.body, 1, 160)", "0.0") +
                            " FROM tasks t WHERE 1=1" + filter_clauses +
                            " ORDER BY t.updated_at DESC LIMIT ?";
    filter_params.emplace_back(limit);
    if (Status s = append_task_hits(db, sql, filter_params, "meta", hits); !s) return s;
  }
  if (!include_docs || has_task_only_filter(effective)) return {};
  std::vector<std::string_view> needles(parsed.terms.begin(), parsed.terms.end());
  needles.insert(needles.end(), parsed.phrases.begin(), parsed.phrases.end());
  index::sqlite::WorkMeter meter(&work, kScanBytesPerTick);
  return append_doc_hits(db, effective, needles, limit, meter, hits);
}

}  // namespace

std::string escape_term(std::string_view term) {
  bool plain = std::all_of(term.begin(), term.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (plain) return std::string(term);
  std::string quoted = "\"";
  for (char c : term) {
    if (c != '"') quoted += c;
  }
  quoted += '"';
  return quoted;
}

void push_task_filters(std::string& sql, std::vector<SqlParam>& params, const SearchFilters& f) {
  auto clause = [&](std::string_view text, SqlParam value) {
    sql += text;
    params.push_back(std::move(value));
  };
  if (f.status) clause(" AND t.status = ?", *f.status);
  if (f.priority) {
    clause(" AND t.priority = ?", std::string(vostrel::parser::task::to_string(*f.priority)));
  }
  if (f.project) clause(" AND t.project = ?", *f.project);
  if (f.due_from) clause(" AND t.due >= ?", timestamp::format_date(*f.due_from));
  if (f.due_to) clause(" AND t.due <= ?", timestamp::format_date(*f.due_to));
  for (const std::string& tag : f.tags) {
    clause(" AND EXISTS (SELECT 1 FROM task_tags WHERE task_id = t.id AND tag = ?)", unicode::to_lower(tag));
  }
  for (const std::string& assignee : f.assignees) {
    clause(" AND EXISTS (SELECT 1 FROM task_assignees WHERE task_id = t.id AND assignee = ?)", assignee);
  }
  if (f.parent_id) clause(" AND t.parent_id = ?", *f.parent_id);
  if (f.points) clause(" AND t.story_points = ?", std::int64_t{*f.points});
  if (f.points_min) clause(" AND t.story_points >= ?", std::int64_t{*f.points_min});
  if (f.points_max) clause(" AND t.story_points <= ?", std::int64_t{*f.points_max});
  for (const std::string& id : f.blocks) {
    clause(" AND EXISTS (SELECT 1 FROM dependencies WHERE task_id = ? AND depends_on = t.id)", id);
  }
}

Result<std::vector<hit::SearchHit>> run_task_query(Database& db, std::string_view sql,
                                                   const std::vector<SqlParam>& params,
                                                   std::string_view default_matched) {
  std::vector<hit::SearchHit> hits;
  if (Status s = append_task_hits(db, sql, params, default_matched, hits); !s) {
    return fail(s.error());
  }
  return hits;
}

VostrelError into_search_err(const VostrelError& db_error) { return VostrelError::search(db_error.text()); }

Result<std::vector<hit::SearchHit>> search(Database& db, std::string_view query, const SearchFilters& filters,
                                           const SearchOptions& options) {
  const auto too_long = [] { return fail(VostrelError::search("query too long")); };
  if (query.size() > kMaxQueryBytes) return too_long();
  parser::ParsedQuery parsed = parser::parse_query(query);
  if (parsed.terms.size() + parsed.phrases.size() > kMaxQueryTerms) return too_long();
  auto tokens = full_text_tokens(db, parsed);
  if (!tokens) return fail(into_search_err(tokens.error()));
  std::size_t token_count = 0;
  for (const auto& of_text : *tokens) token_count += of_text.size();
  if (token_count > kMaxQueryTokens) return too_long();
  const SearchFilters effective = effective_filters(filters, parsed);
  const auto limit = static_cast<std::int64_t>(
      std::clamp<std::uint64_t>(options.limit.value_or(kDefaultLimit), 1, kMaxLimit));

  // Room for the statement's at most L rows up front: the hits are large,
  // and growing the list step by step churns the heap on every search.
  std::vector<hit::SearchHit> hits;
  hits.reserve(static_cast<std::size_t>(limit));
  {
    index::sqlite::WorkLimit work(db, options.work_budget);
    Status s = charge_engine_reads(db, *tokens, work);
    if (s) s = collect_hits(db, parsed, effective, options.include_docs, limit, work, hits);
    if (!s) return fail(work.exhausted() ? too_expensive() : s.error());
  }
  sort_by_score(hits);
  if (hits.size() > static_cast<std::size_t>(limit)) hits.resize(static_cast<std::size_t>(limit));
  return hits;
}

}  // namespace vostrel::search
