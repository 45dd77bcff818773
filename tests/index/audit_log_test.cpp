/*
 * Tests the audit_log table's `insert`, `list`, `list_file_keys` and `find` against a fresh
 * in-memory migrated database for each test. `list` returns entries newest first, breaking
 * timestamp ties by id descending; it defaults and clamps its limit, and combines its filters with
 * AND. The `path` filter matches any stored path containing the text literally, while `file`
 * matches only an exact stored path. `list_file_keys` must return, for one file, the same entries
 * in the same order as the file filter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "index/audit_log.h"
#include "index/schema.h"
#include "index/sqlite.h"

namespace vostrel::index::audit_log {
namespace {

class AuditLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // ":memory:" gives every test its own empty, migrated database.
    auto db = schema::open_migrated(":memory:");
    ASSERT_TRUE(db) << db.error().message();
    db_.emplace(std::move(*db));
  }

  // Builds a row with a fixed params hash and no undo data; tests override only the fields they
  // care about.
  static AuditRow entry(std::string id, std::string timestamp, std::vector<std::string> files = {},
                        std::string op = "task.update", std::string actor = "cli") {
    return AuditRow{std::move(id),        std::move(op),    std::move(actor), "hash",
                    std::move(timestamp), std::move(files), std::nullopt};
  }

  void insert(const AuditRow& e) {
    auto status = audit_log::insert(*db_, e);
    ASSERT_TRUE(status) << status.error().message();
  }

  // Returns only the ids, in listed order; on error it records a failure and returns an empty
  // list.
  std::vector<std::string> ids(const AuditFilter& filter) {
    auto listed = audit_log::list(*db_, filter);
    EXPECT_TRUE(listed) << listed.error().message();
    std::vector<std::string> out;
    if (listed) {
      for (const auto& e : *listed) out.push_back(e.id);
    }
    return out;
  }

  void insert_many(int n) {
    // All the inserts share one immediate transaction and are committed together at the end.
    auto tx = sqlite::Transaction::begin_immediate(*db_);
    ASSERT_TRUE(tx);
    for (int i = 0; i < n; ++i) {
      char id[16];
      // Zero-padding to five digits makes text order match number order, so id-01001 sorts after
      // id-01000.
      std::snprintf(id, sizeof id, "id-%05d", i);
      insert(entry(id, "2024-01-01T00:00:00+00:00"));
    }
    ASSERT_TRUE(tx->commit());
  }

  std::optional<sqlite::Database> db_;
};

TEST_F(AuditLog, EntryRoundTripsThroughTheTable) {
  AuditRow e = entry("a", "2024-01-01T00:00:00.5+00:00", {"/p/tasks/T-1.md", R"(C:\x "y")"});
  // The explicit length 17 keeps the embedded NUL and "tail" (12 + 1 + 4 bytes), so the undo data
  // has to round-trip as bytes rather than as a C string.
  e.undo_data = std::string("{\"path\":\"x\"}\0tail", 17);
  insert(e);
  AuditRow without = entry("b", "2024-01-01T00:00:00+00:00");
  insert(without);
  auto listed = audit_log::list(*db_, {});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0], e);
  EXPECT_EQ((*listed)[1], without);
  // A row stored without undo data reads back as absent, not as an empty string.
  EXPECT_FALSE((*listed)[1].undo_data.has_value());
}

TEST_F(AuditLog, StoredFilesChangedIsCompactJson) {
  insert(entry("a", "t", {"/p/a b.md", R"(C:\x)"}));
  auto stmt = db_->prepare("SELECT files_changed, typeof(undo_data) FROM audit_log");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());
  // The list is stored as compact JSON with no spaces, and the backslash is escaped.
  EXPECT_EQ(stmt->column_text(0), R"x(["/p/a b.md","C:\\x"])x");
  // Absent undo data is stored as SQL NULL.
  EXPECT_EQ(stmt->column_text(1), "null");
}

TEST_F(AuditLog, DuplicateIdIsAnIndexError) {
  insert(entry("a", "t"));
  auto status = audit_log::insert(*db_, entry("a", "t"));
  ASSERT_FALSE(status);
  // A second row with an existing id fails with the `INDEX` error code.
  EXPECT_EQ(status.error().code(), "INDEX");
}

TEST_F(AuditLog, NewestFirstWithTiesByIdDescending) {
  insert(entry("b", "2024-01-02T00:00:00+00:00"));
  insert(entry("c", "2024-01-01T00:00:00+00:00"));
  insert(entry("a", "2024-01-02T00:00:00+00:00"));
  insert(entry("d", "2024-01-03T00:00:00+00:00"));
  // Traced: d (Jan 3) first; b and a tie on Jan 2 and the higher id, b, wins; c (Jan 1) comes
  // last.
  EXPECT_EQ(ids({}), (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST_F(AuditLog, LimitsAreDefaultedAndClamped) {
  insert_many(1005);
  struct Case {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> offset;
    std::size_t expected;
  };
  // Cases: no limit gives 100; 0 is raised to 1; 5000 is capped at 1000; offset 1000 of 1005
  // leaves 5; an offset at or past the end, even UINT64_MAX, gives none; a UINT64_MAX limit is
  // capped at 1000.
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, 100},
                                         {0, std::nullopt, 1},
                                         {5000, std::nullopt, 1000},
                                         {1000, 1000, 5},
                                         {10, 1005, 0},
                                         {10, UINT64_MAX, 0},
                                         {UINT64_MAX, 0, 1000}}) {
    AuditFilter filter;
    filter.limit = c.limit;
    filter.offset = c.offset;
    // 999999 appears in the failure message when a value is unset.
    EXPECT_EQ(ids(filter).size(), c.expected) << c.limit.value_or(999999) << " " << c.offset.value_or(999999);
  }
  AuditFilter paged;
  paged.limit = 2;
  paged.offset = 3;
  // All timestamps are equal, so ids descend: offset 3 skips id-01004, id-01003 and id-01002,
  // leaving id-01001 and id-01000.
  EXPECT_EQ(ids(paged), (std::vector<std::string>{"id-01001", "id-01000"}));
}

TEST_F(AuditLog, FiltersCombineWithAnd) {
  insert(entry("1", "2024-01-01T00:00:00+00:00", {}, "task.update", "cli"));
  insert(entry("2", "2024-01-02T00:00:00+00:00", {}, "task.update", "mcp:x"));
  insert(entry("3", "2024-01-03T00:00:00+00:00", {}, "task.create", "cli"));
  insert(entry("4", "2024-01-04T00:00:00+00:00", {}, "task.update", "cli"));
  AuditFilter f;
  f.actor = "cli";
  EXPECT_EQ(ids(f), (std::vector<std::string>{"4", "3", "1"}));
  f.op_name = "task.update";
  EXPECT_EQ(ids(f), (std::vector<std::string>{"4", "1"}));
  f.since = "2024-01-01T00:00:00+00:00";
  f.until = "2024-01-03T23:00:00+00:00";
  // Traced: since is inclusive and keeps 1; 2 is another actor, 3 another op, and 4 is after
  // until.
  EXPECT_EQ(ids(f), (std::vector<std::string>{"1"}));
}

TEST_F(AuditLog, MalformedFilesChangedReadsAsEmpty) {
  // Each text is written both as the id and as files_changed, so ids stay unique and each failure
  // names its text. None of these texts is a JSON array of strings, so each reads back as an empty
  // list.
  for (const char* text : {"not json", "[1,2]", "{\"a\":1}", "[\"ok\",3]", ""}) {
    auto stmt = db_->prepare(
        "INSERT INTO audit_log (id, op_name, actor, params_hash, timestamp, files_changed) "
        "VALUES (?1, 'x', 'cli', 'h', 't', ?2)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind_text(1, text).bind_text(2, text).run());
  }
  auto listed = audit_log::list(*db_, {});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 5u);
  for (const auto& e : *listed) EXPECT_TRUE(e.files_changed.empty()) << e.id;
}

TEST_F(AuditLog, PathFilterMatchesTheStoredSpellingLiterally) {
  insert(entry("back", "t1", {R"(C:\p\tasks\T-1.md)"}));
  insert(entry("under", "t2", {"/p/tasks/T_1.md"}));
  insert(entry("other", "t3", {"/p/tasks/TX1.md"}));
  insert(entry("pct", "t4", {"/p/100%.md"}));
  insert(entry("quote", "t5", {"/p/a\"b.md"}));
  auto by_path = [&](std::string path) {
    AuditFilter f;
    f.path = std::move(path);
    return ids(f);
  };
  EXPECT_EQ(by_path(R"(C:\p\tasks\T-1.md)"), std::vector<std::string>{"back"});
  EXPECT_EQ(by_path("/p/tasks/T_1.md"), std::vector<std::string>{"under"});
  EXPECT_EQ(by_path("/p/1%.md"), std::vector<std::string>{});
  EXPECT_EQ(by_path("/p/100%.md"), std::vector<std::string>{"pct"});
  EXPECT_EQ(by_path("/p/a\"b.md"), std::vector<std::string>{"quote"});
  // The path filter is a literal substring match, so % and _ are not wildcards: T_1 does not match
  // TX1 and "1%" does not match "100%". A folder prefix finds both entries under it, the newer t3
  // first.
  EXPECT_EQ(by_path("/p/tasks/"), (std::vector<std::string>{"other", "under"}));
}

// One file's history: exact names only, however close the others are.
TEST_F(AuditLog, FileFilterKeepsOnlyEntriesNamingThatExactFile) {
  insert(entry("exact", "t1", {"/p/epics/EPIC-001.md"}));
  insert(entry("case", "t2", {"/p/epics/epic-001.md"}));
  insert(entry("under", "t3", {"/p/epics/EPIC_001.md"}));
  insert(entry("longer", "t4", {"/p/epics/EPIC-001.md.bak"}));
  // An entry that names several files matches when any one of them is the file.
  insert(entry("both", "t5", {"/p/tasks/T-1.md", "/p/epics/EPIC-001.md"}));
  insert(entry("pct", "t6", {"/p/100%.md"}));
  auto by_file = [&](std::string path) {
    AuditFilter f;
    f.file = std::move(path);
    return ids(f);
  };
  // Only stored paths equal to the file match; a different case or a longer name with the same
  // prefix does not.
  EXPECT_EQ(by_file("/p/epics/EPIC-001.md"), (std::vector<std::string>{"both", "exact"}));
  EXPECT_EQ(by_file("/p/epics/EPIC_001.md"), std::vector<std::string>{"under"});
  EXPECT_EQ(by_file("/p/epics/EPIC%001.md"), std::vector<std::string>{});
  EXPECT_EQ(by_file("/p/100%.md"), std::vector<std::string>{"pct"});
  // Unlike the path filter, a folder prefix matches no entry here.
  EXPECT_EQ(by_file("/p/epics/"), std::vector<std::string>{});
  AuditFilter combined;
  combined.file = "/p/epics/EPIC-001.md";
  combined.until = "t4";
  // until "t4" drops "both" (t5), since timestamps are compared as text.
  EXPECT_EQ(ids(combined), std::vector<std::string>{"exact"});
}

// The keys of one file's entries are exactly the entries the file filter
// lists, in its order (ties by id, the newest 1000), and each key finds its
// entry.
TEST_F(AuditLog, FileKeysAreTheFileFiltersEntriesInOrder) {
  const std::string file = "/p/tasks/T-1.md";
  {
    auto tx = sqlite::Transaction::begin_immediate(*db_);
    ASSERT_TRUE(tx);
    for (int i = 0; i < 1010; ++i) {
      char id[16];
      // 7919 shares no factor with 1010, so the ids cover 0 to 1009 once each in shuffled order;
      // for example, i=1 gives id-00849.
      std::snprintf(id, sizeof id, "id-%05d", (i * 7919) % 1010);
      // Four timestamps only, so most of the order is decided by the id.
      const std::string stamp = "2024-01-0" + std::to_string(1 + i % 4) + "T00:00:00+00:00";
      insert(
          entry(id, stamp,
                i % 3 == 0 ? std::vector<std::string>{file, "/p/other.md"} : std::vector<std::string>{file}));
    }
    // The newest entry names T-10.md, whose path begins with this file's name without the
    // extension, yet it must never appear among this file's keys.
    insert(entry("elsewhere", "2024-01-09T00:00:00+00:00", {"/p/tasks/T-10.md"}));
    ASSERT_TRUE(tx->commit());
  }
  // Under the clamping shown above, these limits give 1, 7 and 1000 entries.
  for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{5000}}) {
    AuditFilter filter;
    filter.file = file;
    filter.limit = limit;
    auto listed = audit_log::list(*db_, filter);
    ASSERT_TRUE(listed);
    std::vector<AuditKey> expected;
    for (const auto& e : *listed) expected.push_back({e.id, e.timestamp});
    auto keys = audit_log::list_file_keys(*db_, file, limit);
    ASSERT_TRUE(keys) << keys.error().message();
    EXPECT_EQ(*keys, expected) << limit;
  }
  AuditFilter newest;
  newest.file = file;
  newest.limit = 1;
  const AuditRow first = audit_log::list(*db_, newest).value().at(0);
  // `find` returns the whole row, equal to the one `list` gave.
  auto found = audit_log::find(*db_, first.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, first);
  auto missing = audit_log::find(*db_, "nope");
  ASSERT_TRUE(missing);
  // An unknown id is a success holding an empty optional, not an error.
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
}  // namespace vostrel::index::audit_log
