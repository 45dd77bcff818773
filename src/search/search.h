// Search over the index: a ranked (full-text) or plain task statement, an
// optional document statement matched with LIKE, merged into one list ordered
// by score. Reads only; the caller holds the index mutex around the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"
#include "search/filters.h"
#include "search/hit.h"

namespace vostrel::search {

// The most work one search may do, in ticks of index::sqlite::WorkLimit:
// each tick is WorkLimit::kStepsPerTick steps of the database's statements
// or kScanBytesPerTick bytes of document text read. Plain statement work and
// the slowest scans of document text pass it within about 2 s on a current
// machine; ordinary searches over 100,000 tasks stay far inside it.
inline constexpr std::uint64_t kWorkBudget = 50'000;
inline constexpr std::size_t kScanBytesPerTick = 8 * 1024;

struct SearchOptions {
  // Maximum number of hits; absent means 200; clamped to 1..1000.
  std::optional<std::uint64_t> limit{};
  // Whether documents are searched too.
  bool include_docs = true;
  // The most work the search may do, in ticks (see kWorkBudget).
  std::uint64_t work_budget = kWorkBudget;
};

// A value bound to one positional parameter.
using SqlParam = std::variant<std::string, std::int64_t>;

// The largest query accepted, in bytes, the most full-text terms (words and
// phrases) one may hold, and the most tokens the full-text engine may cut
// them into (each part of a hyphen-joined or punctuated word is one): beyond
// them a query could keep the full-text engine busy for seconds, as every
// token of a phrase and every repeated word is matched again over each row.
inline constexpr std::size_t kMaxQueryBytes = 16 * 1024;
inline constexpr std::size_t kMaxQueryTerms = 256;
inline constexpr std::size_t kMaxQueryTokens = 64;

// Refuses a query over kMaxQueryBytes before parsing it, and one with more
// than kMaxQueryTerms terms or kMaxQueryTokens tokens, with the SEARCH error
// "query too long"; then
// parses `query`, merges its filters into `filters`, runs the task statement
// (ranked when the query has terms or phrases, else newest first) and, when
// `options.include_docs` is set and no task-only filter is in effect, reads
// the documents holding every term and phrase (ASCII letter case ignored).
// Returns at most the effective limit of hits, sorted by ascending score
// (ranked tasks, then documents at 50.0). A search whose work passes
// `options.work_budget` stops there with the SEARCH error "search too
// expensive; narrow the query"; the connection is unlimited again
// afterwards. Any other database failure is the SEARCH error with the
// database's message.
Result<std::vector<hit::SearchHit>> search(index::sqlite::Database& db, std::string_view query,
                                           const SearchFilters& filters, const SearchOptions& options);

// The full-text form of one term: unchanged when it is only ASCII letters,
// digits and '_', else quoted with its own quotes removed, so a term can
// never act as a prefix query or a column filter.
std::string escape_term(std::string_view term);

// Appends one " AND ..." clause per set filter (one per element of a list)
// to `sql` and their values to `params`, in the fixed clause order.
void push_task_filters(std::string& sql, std::vector<SqlParam>& params, const SearchFilters& filters);

// Runs a task statement (the shared 22-column list) with `params` bound by
// position and turns every row into a task hit; `default_matched` is the
// matched field of a hit whose snippet carries no highlight.
Result<std::vector<hit::SearchHit>> run_task_query(index::sqlite::Database& db, std::string_view sql,
                                                   const std::vector<SqlParam>& params,
                                                   std::string_view default_matched);

// The SEARCH error carrying a database error's own message.
VostrelError into_search_err(const VostrelError& db_error);

}  // namespace vostrel::search
