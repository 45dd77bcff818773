// Search and graph timings on a generated 10k-task project index.
// Goals: a ranked two-word query and a filtered query under 2 ms each; a full
// graph snapshot under 100 ms.
#include <benchmark/benchmark.h>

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

void fill(Database& db) {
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
  for (int i = 0; i < kTasks; ++i) {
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

// One generated project for the whole run, in a temporary folder.
Database& project_index() {
  static Database* db = [] {
    char dir_template[] = "/tmp/vostrel-search-bench-XXXXXX";
    static std::filesystem::path dir = mkdtemp(dir_template);
    std::atexit([] { std::filesystem::remove_all(dir); });
    auto opened = vostrel::index::schema::open_migrated((dir / "index.db").string());
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().message().c_str());
      std::abort();
    }
    auto* owned = new Database(std::move(*opened));
    fill(*owned);
    return owned;
  }();
  return *db;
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
