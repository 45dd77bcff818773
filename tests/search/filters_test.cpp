/*
 * Checks how effective_filters merges a caller's SearchFilters with filters parsed from a query
 * string. Each test builds the merged record through the merged helper and compares single fields.
 * Together the tests cover date bounds, point ranges, single-value fields and list fields, and
 * confirm that the caller's record is left unchanged.
 */
#include "search/filters.h"

#include "parser/reader.h"

#include <gtest/gtest.h>

namespace vostrel::search {
namespace {

using timestamp::Date;
using namespace std::chrono;

// Parses the query and merges it with the caller's filters. The default empty caller lets the
// query alone decide.
SearchFilters merged(std::string_view query, const SearchFilters& caller = {}) {
  return effective_filters(caller, parser::parse_query(query));
}

// Gives the priority as text, or nullopt when none is set, so results compare directly with string
// literals.
std::optional<std::string> priority_text(const SearchFilters& f) {
  if (!f.priority) return std::nullopt;
  return std::string(vostrel::parser::task::to_string(*f.priority));
}

constexpr Date kMay1 = 2025y / May / 1;

// Strict and non-strict comparisons give the same inclusive bound, and an exact date sets both. A
// later filter fills only a bound that is still empty, so ">=May 1" then "June 30" keeps from at
// May 1 and sets to June 30.
TEST(DueFilter, BoundsAreInclusiveAndSetOnlyWhileEmpty) {
  struct Case {
    const char* query;
    std::optional<Date> from;
    std::optional<Date> to;
  };
  const Case cases[] = {
      {"due:>2025-05-01", kMay1, std::nullopt},
      {"due:>=2025-05-01", kMay1, std::nullopt},
      {"due:<2025-05-01", std::nullopt, kMay1},
      {"due:<=2025-05-01", std::nullopt, kMay1},
      {"due:2025-05-01", kMay1, kMay1},
      {"due:tomorrow", std::nullopt, std::nullopt},
      {"due:>", std::nullopt, std::nullopt},
      {"due:>=2025-05-01 due:2025-06-30", kMay1, 2025y / June / 30},
      {"due:<2025-05-01 due:<2025-06-30", std::nullopt, kMay1},
  };
  for (const Case& c : cases) {
    SearchFilters f = merged(c.query);
    EXPECT_EQ(f.due_from, c.from) << c.query;
    EXPECT_EQ(f.due_to, c.to) << c.query;
  }
}

// Strict bounds shift by one, so ">3" gives a minimum of 4. Shifts stop at the range ends: "<0"
// keeps 0 and ">4294967295" keeps 4294967295. A single leading '+' is accepted, while '-',
// decimals, doubled signs, bare operators and values above the uint32 range are dropped.
TEST(PointsFilter, ParsesStrictNumbersAndLastOneWins) {
  using P = std::optional<std::uint32_t>;
  struct Case {
    const char* query;
    P points, min, max;
  };
  const Case cases[] = {
      {"points:>3", {}, 4u, {}},          {"points:>=3", {}, 3u, {}},
      {"points:<3", {}, {}, 2u},          {"points:<=3", {}, {}, 3u},
      {"points:<0", {}, {}, 0u},          {"points:>4294967295", {}, 4294967295u, {}},
      {"points:+5", 5u, {}, {}},          {"points:4294967295", 4294967295u, {}, {}},
      {"points:-1", {}, {}, {}},          {"points:5.0", {}, {}, {}},
      {"points:99999999999", {}, {}, {}}, {"points:4294967296", {}, {}, {}},
      {"points:+", {}, {}, {}},           {"points:>", {}, {}, {}},
      {"points:++5", {}, {}, {}},         {"points:3 points:5", 5u, {}, {}},
  };
  for (const Case& c : cases) {
    SearchFilters f = merged(c.query);
    EXPECT_EQ(f.points, c.points) << c.query;
    EXPECT_EQ(f.points_min, c.min) << c.query;
    EXPECT_EQ(f.points_max, c.max) << c.query;
  }
}

// A points filter in the query replaces the caller's value.
TEST(PointsFilter, OverwritesTheCallersValue) {
  SearchFilters caller;
  caller.points = 1;
  EXPECT_EQ(merged("points:8", caller).points, 8u);
}

// Values keep their case, and the parent value keeps everything after the first colon.
TEST(SingleValueFilters, CallerThenFirstUsableQueryValueWins) {
  EXPECT_EQ(merged("status:blocked status:done").status, "blocked");
  EXPECT_EQ(merged("status:Done").status, "Done");
  EXPECT_EQ(merged("parent:T-1:x").parent_id, "T-1:x");
  EXPECT_EQ(merged("project:A project:B").project, "A");

  SearchFilters caller;
  caller.status = "todo";
  caller.project = "Mine";
  SearchFilters f = merged("status:done project:Other", caller);
  EXPECT_EQ(f.status, "todo");
  EXPECT_EQ(f.project, "Mine");
}

// An unknown or capitalised name is skipped. A priority set by the caller is never replaced.
TEST(SingleValueFilters, PriorityNeedsAnExactLowerCaseName) {
  EXPECT_EQ(priority_text(merged("priority:high")), "high");
  EXPECT_EQ(priority_text(merged("priority:High")), std::nullopt);
  // An unusable value leaves room for a later one.
  EXPECT_EQ(priority_text(merged("priority:urgent priority:low priority:critical")), "low");
  SearchFilters caller;
  caller.priority = vostrel::parser::parse_priority("medium");
  EXPECT_EQ(priority_text(merged("priority:high", caller)), "medium");
}

// The caller's entries come first. Repeats are compared case-sensitively, so "Ann" is kept beside
// "ann".
TEST(ListFilters, AssigneesAndBlocksAccumulateWithoutExactRepeats) {
  SearchFilters caller;
  caller.assignees = {"bob"};
  SearchFilters f =
      merged("assignee:ann assignee:ann assignee:Ann assignee:bob blocks:T-5 blocks:T-5", caller);
  EXPECT_EQ(f.assignees, (std::vector<std::string>{"bob", "ann", "Ann"}));
  EXPECT_EQ(f.blocks, (std::vector<std::string>{"T-5"}));
}

// The caller's "Auth" and the query's "#auth" fold into one "auth".
TEST(ListFilters, TagsAreASortedLowerCasedUnion) {
  SearchFilters caller;
  caller.tags = {"Auth", "zeta"};
  SearchFilters f = merged("#auth #UI tag:Backend #ui", caller);
  EXPECT_EQ(f.tags, (std::vector<std::string>{"auth", "backend", "ui", "zeta"}));

  caller.tags = {"Auth"};
  EXPECT_EQ(merged("#auth #UI", caller).tags, (std::vector<std::string>{"auth", "ui"}));
}

// The merge result is discarded, since only the caller's copy is being checked.
TEST(Merge, LeavesTheCallersRecordAlone) {
  SearchFilters caller;
  caller.tags = {"B", "a"};
  SearchFilters copy = caller;
  merged("status:x #c points:3", caller);
  EXPECT_EQ(caller, copy);
}

}  // namespace
}  // namespace vostrel::search
