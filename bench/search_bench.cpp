// Search and graph timings on a generated 10k-task project index.
// Goals: a ranked two-word query and a filtered query under 2 ms each; a full
// graph snapshot under 100 ms.
//
// The work searches take against search::kWorkBudget, in ticks (`ticks`,
// the least budget the search gets through with; `us_per_tick`, its time
// over them). Goals: ordinary searches on a 100k-task index stay far inside
// the budget; a search that reads a long document over and over passes it
// and stops (`stopped` is 1, and the time is the time it took to stop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/builder.h"
#include "index/schema.h"
#include "index/sqlite.h"
#include "search/search.h"

namespace {

using vostrel::index::sqlite::Database;

constexpr int kTasks = 10000;
constexpr int kManyTasks = 100000;
constexpr int kDocs = 300;
constexpr int kEpics = 20;
constexpr int kVocabulary = 1500;
constexpr int kBodyWords = 60;

const char* const kStatuses[] = {"todo", "in-progress", "blocked", "done"};
const char* const kPriorities[] = {"low", "medium", "high", "critical"};
const char* const kTags[] = {"backend", "frontend", "ui",       "api",     "db",     "infra",  "docs",
                             "auth",    "perf",     "bug",      "feature", "mobile", "search", "graph",
                             "cli",     "release",  "security", "ops",     "design", "test"};
const char* const kPeople[] = {"ann", "bob", "cyd", "dan", "eve"};

// Deterministic generator so every run indexes the same project.
struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  // Skewed towards small values, so some words are common and most rare.
  std::uint32_t skewed(std::uint32_t n) {
    double u = (next() & 0xFFFFFF) / double(0x1000000);
    return static_cast<std::uint32_t>(u * u * u * n);
  }
};

// Ranks 100 to 109 carry real words; each stands in roughly 8% of the task
// bodies, so a two-word query matches a few dozen tasks, as typical queries do.
std::string word(std::uint32_t i) {
  static const char* const kNamed[] = {"login",  "timeout", "session", "cache", "render",
                                       "deploy", "token",   "retry",   "index", "report"};
  if (i >= 100 && i < 110) return kNamed[i - 100];
  return "w" + std::to_string(i);
}

std::string words(Lcg& rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += word(rng.skewed(kVocabulary));
  }
  return out;
}

std::string day(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2025-%02d-%02d", 1 + n % 12, 1 + n % 28);
  return buf;
}

void must(const vostrel::Status& s) {
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().message().c_str());
    std::abort();
  }
}

void fill(Database& db, int tasks) {
  Lcg rng;
  must(db.exec("BEGIN"));
  for (const char* tag : kTags) {
    auto st = db.prepare("INSERT INTO tags (name) VALUES (?1)");
    st->bind_text(1, tag);
    must(st->run());
  }
  for (int e = 0; e < kEpics; ++e) {
    auto st = db.prepare(
        "INSERT INTO epics (id, path, name, status, color, created_at, updated_at, content_hash) "
        "VALUES (?1, ?2, ?3, 'active', '#336699', ?4, ?4, 'h')");
    std::string id = "EPIC-" + std::to_string(e);
    st->bind_text(1, id)
        .bind_text(2, "/p/epics/" + id + ".md")
        .bind_text(3, "Epic " + std::to_string(e))
        .bind_text(4, day(e) + "T08:00:00+00:00");
    must(st->run());
  }
  auto task = db.prepare(
      "INSERT INTO tasks (id, path, project, title, body, status, priority, due, created_at, "
      "updated_at, content_hash, order_key, story_points, epic) VALUES (?1, ?2, 'Bench', ?3, ?4, "
      "?5, ?6, ?7, ?8, ?9, 'h', ?10, ?11, ?12)");
  for (int i = 0; i < tasks; ++i) {
    std::string id = "T-" + std::to_string(i);
    task->bind_text(1, id)
        .bind_text(2, "/p/tasks/" + id + ".md")
        .bind_text(3, words(rng, 5))
        .bind_text(4, words(rng, kBodyWords))
        .bind_text(5, kStatuses[rng.below(4)])
        .bind_text(6, kPriorities[rng.below(4)])
        .bind_text(7, day(i))
        .bind_text(8, day(i) + "T09:00:00+00:00")
        .bind_text(9, day(i + 7) + "T10:" + std::to_string(10 + i % 50) + ":00+00:00")
        .bind_text(10, "a" + std::to_string(i))
        .bind_int64(11, rng.below(13))
        .bind_text(12, "Epic " + std::to_string(rng.below(kEpics)));
    must(task->run());
    task->reset();
    for (int t = 0, n = 1 + static_cast<int>(rng.below(3)); t < n; ++t) {
      auto st = db.prepare("INSERT OR IGNORE INTO task_tags (task_id, tag) VALUES (?1, ?2)");
      st->bind_text(1, id).bind_text(2, kTags[rng.below(20)]);
      must(st->run());
    }
    auto who = db.prepare("INSERT INTO task_assignees (task_id, assignee) VALUES (?1, ?2)");
    who->bind_text(1, id).bind_text(2, kPeople[rng.below(5)]);
    must(who->run());
    if (i > 0) {
      auto dep = db.prepare("INSERT OR IGNORE INTO dependencies (task_id, depends_on) VALUES (?1, ?2)");
      dep->bind_text(1, id).bind_text(2, "T-" + std::to_string(rng.below(i)));
      must(dep->run());
      auto link = db.prepare("INSERT OR IGNORE INTO wikilinks (src_id, target_id) VALUES (?1, ?2)");
      link->bind_text(1, id).bind_text(2, "T-" + std::to_string(rng.below(i)));
      must(link->run());
    }
    for (int c = 0, n = static_cast<int>(rng.below(4)); c < n; ++c) {
      auto item = db.prepare(
          "INSERT INTO task_checklist (item_id, task_id, text, done, position) VALUES (?1, ?2, "
          "'step', ?3, ?4)");
      item->bind_text(1, id + "-" + std::to_string(c)).bind_text(2, id).bind_int64(3, c % 2).bind_int64(4, c);
      must(item->run());
    }
  }
  for (int d = 0; d < kDocs; ++d) {
    auto st = db.prepare(
        "INSERT INTO docs (path, project, title, body, created_at, updated_at, content_hash) "
        "VALUES (?1, 'Bench', ?2, ?3, ?4, ?4, 'h')");
    st->bind_text(1, "/p/docs/doc-" + std::to_string(d) + ".md")
        .bind_text(2, words(rng, 4))
        .bind_text(3, words(rng, 300))
        .bind_text(4, day(d) + "T11:00:00+00:00");
    must(st->run());
  }
  must(db.exec("COMMIT"));
}

// An empty index in a temporary folder of its own, removed when the program
// ends.
Database& fresh_index() {
  static std::vector<std::filesystem::path> dirs;
  if (dirs.empty()) {
    std::atexit([] {
      for (const auto& dir : dirs) std::filesystem::remove_all(dir);
    });
  }
  char dir_template[] = "/tmp/vostrel-search-bench-XXXXXX";
  const std::filesystem::path& dir = dirs.emplace_back(mkdtemp(dir_template));
  auto opened = vostrel::index::schema::open_migrated((dir / "index.db").string());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message().c_str());
    std::abort();
  }
  return *new Database(std::move(*opened));
}

// One generated project for the whole run.
Database& project_index() {
  static Database& db = []() -> Database& {
    Database& made = fresh_index();
    fill(made, kTasks);
    return made;
  }();
  return db;
}

// The same project with 100,000 tasks.
Database& large_project_index() {
  static Database& db = []() -> Database& {
    Database& made = fresh_index();
    fill(made, kManyTasks);
    return made;
  }();
  return db;
}

void run_search(benchmark::State& state, const char* query) {
  Database& db = project_index();
  std::size_t hits = 0;
  for (auto _ : state) {
    auto result = vostrel::search::search(db, query, {}, {});
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    hits = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_SearchRankedTwoWords(benchmark::State& state) { run_search(state, "login timeout"); }
BENCHMARK(BM_SearchRankedTwoWords)->Unit(benchmark::kMillisecond);

void BM_SearchFiltered(benchmark::State& state) {
  run_search(state, "status:in-progress #backend assignee:ann points:>=3");
}
BENCHMARK(BM_SearchFiltered)->Unit(benchmark::kMillisecond);

void BM_SearchRankedWithFilters(benchmark::State& state) {
  run_search(state, "session status:todo priority:high");
}
BENCHMARK(BM_SearchRankedWithFilters)->Unit(benchmark::kMillisecond);

// Worst case: a word in nearly every task, so every task is ranked.
void BM_SearchRankedCommonWord(benchmark::State& state) { run_search(state, "w1"); }
BENCHMARK(BM_SearchRankedCommonWord)->Unit(benchmark::kMillisecond);

void BM_SearchEmptyQuery(benchmark::State& state) { run_search(state, ""); }
BENCHMARK(BM_SearchEmptyQuery)->Unit(benchmark::kMillisecond);

// The least budget `query` gets through with, found by halving; a search
// that does not get through the default budget gives kWorkBudget + 1.
std::uint64_t ticks_needed(Database& db, const std::string& query) {
  using vostrel::search::kWorkBudget;
  if (!vostrel::search::search(db, query, {}, {})) return kWorkBudget + 1;
  std::uint64_t low = 0;  // the search fails at `low`, gets through at `high`
  std::uint64_t high = kWorkBudget;
  if (vostrel::search::search(db, query, {}, {.work_budget = 0})) return 0;
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    (vostrel::search::search(db, query, {}, {.work_budget = mid}) ? high : low) = mid;
  }
  return high;
}

// Times `query` under the default budget and reports the ticks it takes.
void measure_work(benchmark::State& state, Database& db, const std::string& query) {
  bool stopped = false;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = vostrel::search::search(db, query, {}, {});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopped = !result;
    if (stopped && result.error().message() != "search error: search too expensive; narrow the query") {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  const std::uint64_t ticks = ticks_needed(db, query);
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["budget"] = static_cast<double>(vostrel::search::kWorkBudget);
  state.counters["stopped"] = stopped ? 1 : 0;
  state.counters["us_per_tick"] =
      ticks == 0 ? 0 : seconds * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(ticks);
}

void BM_WorkRankedTwoWords100k(benchmark::State& state) {
  measure_work(state, large_project_index(), "login timeout");
}
BENCHMARK(BM_WorkRankedTwoWords100k)->Unit(benchmark::kMillisecond);

void BM_WorkRankedCommonWord100k(benchmark::State& state) {
  measure_work(state, large_project_index(), "w0");
}
BENCHMARK(BM_WorkRankedCommonWord100k)->Unit(benchmark::kMillisecond);

void BM_WorkRankedManyCommonWords100k(benchmark::State& state) {
  measure_work(state, large_project_index(), "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9");
}
BENCHMARK(BM_WorkRankedManyCommonWords100k)->Unit(benchmark::kMillisecond);

void BM_WorkFiltered100k(benchmark::State& state) {
  measure_work(state, large_project_index(), "status:in-progress #backend assignee:ann points:>=3");
}
BENCHMARK(BM_WorkFiltered100k)->Unit(benchmark::kMillisecond);

void BM_WorkDocumentsOnlyWord100k(benchmark::State& state) {
  measure_work(state, large_project_index(), "zebracorn");
}
BENCHMARK(BM_WorkDocumentsOnlyWord100k)->Unit(benchmark::kMillisecond);

// An index holding one 4 MiB document whose body is `body`.
Database& long_document_index(const std::string& body) {
  Database& db = fresh_index();
  auto st = db.prepare(
      "INSERT INTO docs (path, project, title, body, created_at, updated_at, content_hash) "
      "VALUES ('/p/docs/long.md', 'Bench', 'Long', ?1, '2025-01-01T00:00:00+00:00', "
      "'2025-01-01T00:00:00+00:00', 'h')");
  st->bind_text(1, body);
  must(st->run());
  return db;
}

constexpr std::size_t kLongDocument = std::size_t{4} << 20;

// The probe's search: a 4 MiB document of one letter and a 16,000-character
// word that almost matches everywhere (LIKE took over a minute on it).
void BM_WorkLongDocumentLongWord(benchmark::State& state) {
  static Database& db = long_document_index(std::string(kLongDocument, 'a'));
  measure_work(state, db, std::string(15'999, 'a') + "b");
}
BENCHMARK(BM_WorkLongDocumentLongWord)->Unit(benchmark::kMillisecond);

// 256 words of 60 characters (a 16,000-character query), all found at the
// end of a 4 MiB document of the letter they start with: the document is
// read once per word, each read the slowest a scan gets.
void BM_WorkLongDocumentEveryWordAtItsEnd(benchmark::State& state) {
  std::string words;
  for (int i = 0; i < 256; ++i) {
    const std::string tail = "b" + std::to_string(i);
    words += std::string(60 - tail.size(), 'a') + tail + " ";
  }
  static Database& db = long_document_index(std::string(kLongDocument - words.size(), 'a') + words);
  measure_work(state, db, words);
}
BENCHMARK(BM_WorkLongDocumentEveryWordAtItsEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GraphSnapshotFull(benchmark::State& state) {
  Database& db = project_index();
  std::size_t nodes = 0, edges = 0;
  for (auto _ : state) {
    auto snapshot = vostrel::graph::builder::build_snapshot(db, {});
    if (!snapshot) {
      state.SkipWithError(snapshot.error().message().c_str());
      return;
    }
    nodes = snapshot->nodes.size();
    edges = snapshot->edges.size();
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_GraphSnapshotFull)->Unit(benchmark::kMillisecond);

void BM_GraphSnapshotFullWithJson(benchmark::State& state) {
  Database& db = project_index();
  for (auto _ : state) {
    auto snapshot = vostrel::graph::builder::build_snapshot(db, {});
    if (!snapshot) {
      state.SkipWithError(snapshot.error().message().c_str());
      return;
    }
    nlohmann::json value = *snapshot;
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GraphSnapshotFullWithJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
