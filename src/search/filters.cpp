/*
 * Merges the key:value filters parsed from a query into the filters a caller supplies.
 * effective_filters copies the caller's record, visits the query's filters in order and dispatches
 * on each key. Single-valued fields are filled only while empty, while lists gain only values not
 * yet present. Due and points values are split by split_prefix into a bound and an operand, which
 * timestamp::parse_date or read_points then reads. Tags from both sources are lower-cased, sorted
 * and de-duplicated at the end.
 */
#include "search/filters.h"

#include <algorithm>
#include <limits>

#include "parser/reader.h"
#include "unicode/unicode.h"

namespace vostrel::search {

namespace {

// Exact means the value had no comparison prefix.
enum class Bound { AtLeast, Above, AtMost, Below, Exact };

// Splits a due or points value into its comparison prefix and the rest;
// two-character prefixes are tested first.
Bound split_prefix(std::string_view value, std::string_view& rest) {
  struct Prefix {
    std::string_view text;
    Bound bound;
  };
  // ">=" and "<=" are tested before ">" and "<". Otherwise ">=5" would match ">" and leave "=5",
  // which no reader accepts.
  static constexpr Prefix kPrefixes[] = {
      {">=", Bound::AtLeast}, {"<=", Bound::AtMost}, {">", Bound::Above}, {"<", Bound::Below}};
  for (const Prefix& p : kPrefixes) {
    if (value.starts_with(p.text)) {
      rest = value.substr(p.text.size());
      return p.bound;
    }
  }
  rest = value;
  return Bound::Exact;
}

// Strict unsigned 32-bit decimal: digits, optionally after a single '+'.
std::optional<std::uint32_t> read_points(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Accumulating in 64 bits lets the check after each digit catch overflow before it wraps:
  // "4294967296" passes the 32-bit maximum at its last digit and yields nothing. A lone "+" or a
  // second sign is rejected.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void set_if_empty(std::optional<std::string>& field, const std::string& value) {
  if (!field) field = value;
}

void append_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void apply_due(SearchFilters& f, std::string_view value) {
  std::string_view rest;
  Bound bound = split_prefix(value, rest);
  auto date = timestamp::parse_date(rest);
  if (!date) return;
  // An exact date sets both ends, selecting that single day. ">" and "<" set the same inclusive
  // ends as ">=" and "<=".
  bool lower = bound == Bound::AtLeast || bound == Bound::Above || bound == Bound::Exact;
  bool upper = bound == Bound::AtMost || bound == Bound::Below || bound == Bound::Exact;
  // Each end is taken only while unset, so the caller's bound wins, then the first query value for
  // that end.
  if (lower && !f.due_from) f.due_from = *date;
  if (upper && !f.due_to) f.due_to = *date;
}

void apply_points(SearchFilters& f, std::string_view value) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::string_view rest;
  Bound bound = split_prefix(value, rest);
  std::optional<std::uint32_t> n = read_points(rest);
  if (!n) return;
  // Unlike due, every readable points value assigns, so the query overrides the caller and the
  // last value wins.
  switch (bound) {
    case Bound::AtLeast:
      f.points_min = *n;
      break;
    case Bound::Above:
      // Strict bounds become inclusive by stepping one: ">5" gives a points_min of 6 and "<5" a
      // points_max of 4. At the limits the step saturates, so "<0" gives 0.
      f.points_min = *n == kMax ? kMax : *n + 1;
      break;
    case Bound::AtMost:
      f.points_max = *n;
      break;
    case Bound::Below:
      f.points_max = *n == 0 ? 0 : *n - 1;
      break;
    case Bound::Exact:
      f.points = *n;
      break;
  }
}

}  // namespace

SearchFilters effective_filters(const SearchFilters& caller, const parser::ParsedQuery& query) {
  SearchFilters f = caller;
  for (const auto& [key, value] : query.filters) {
    if (key == "status") {
      set_if_empty(f.status, value);
    } else if (key == "project") {
      set_if_empty(f.project, value);
    } else if (key == "parent") {
      set_if_empty(f.parent_id, value);
    } else if (key == "priority") {
      if (!f.priority) f.priority = vostrel::parser::parse_priority(value);
    } else if (key == "assignee") {
      append_unique(f.assignees, value);
    } else if (key == "blocks") {
      append_unique(f.blocks, value);
    } else if (key == "due") {
      apply_due(f, value);
    } else if (key == "points") {
      apply_points(f, value);
    }
  }
  std::vector<std::string> tags;
  tags.reserve(caller.tags.size() + query.tags.size());
  // The caller's tags are lower-cased too, so a caller's "Bug" and a query's "#bug" collapse into
  // one "bug".
  for (const auto* list : {&caller.tags, &query.tags}) {
    for (const std::string& tag : *list) tags.push_back(unicode::to_lower(tag));
  }
  // std::unique removes only adjacent repeats, so the sort must come first.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  f.tags = std::move(tags);
  return f;
}

}  // namespace vostrel::search
