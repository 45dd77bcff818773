// Index timings on a generated project of 10,000 tasks and 1,000 documents.
// Goals: full rebuild under 1 s; re-index of an unchanged file under 0.1 ms;
// re-index of a changed file under 1 ms.
//
// A changed re-index is timed one at a time (one iteration per repetition) so
// that the median shows a single re-index and the mean and p99 include the
// write-ahead log checkpoint that SQLite runs after about every 25th commit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "index/indexer.h"
#include "project/project.h"
#include "support/generate_project.h"

namespace {

namespace fs = std::filesystem;
using vostrel::index::indexer::Indexer;

// One generated project with an index, shared by every benchmark of the run
// and removed at exit.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vostrel-index-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = fs::canonical(pattern);
    generated = vostrel::bench::generate_project(root);
    project.root = root;
    project.record.name = "Bench";
    auto opened = Indexer::open(root);
    if (!opened) throw std::runtime_error(opened.error().message());
    indexer.emplace(std::move(*opened));
    auto stats = indexer->full_reindex(project);
    if (!stats) throw std::runtime_error(stats.error().message());
  }
  ~Fixture() {
    indexer.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path root;
  vostrel::bench::GeneratedProject generated;
  vostrel::project::Project project;
  std::optional<Indexer> indexer;
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_FullRebuild(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto stats = f.indexer->full_reindex(f.project);
    if (!stats) {
      state.SkipWithError(stats.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(stats);
  }
  state.counters["files"] = static_cast<double>(f.generated.task_files.size() + f.generated.doc_files.size());
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReindexUnchangedTask(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path& path = f.generated.task_files[4242];
  for (auto _ : state) {
    auto changed = f.indexer->upsert_task_path(f.project, path);
    if (!changed || *changed) {
      state.SkipWithError(changed ? "expected an unchanged file" : changed.error().message().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReindexUnchangedTask)->Unit(benchmark::kMicrosecond);

void BM_ReindexChangedTask(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path& path = f.generated.task_files[4243];
  std::string original;
  {
    std::ifstream in(path, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  static std::uint64_t round = 0;  // never repeats a content across runs
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << original << "Edit " << ++round << "\n";
    }
    state.ResumeTiming();
    auto changed = f.indexer->upsert_task_path(f.project, path);
    if (!changed || !*changed) {
      state.SkipWithError(changed ? "expected a changed file" : changed.error().message().c_str());
      break;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << original;
}
BENCHMARK(BM_ReindexChangedTask)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(500)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p99", [](const std::vector<double>& times) {
      std::vector<double> sorted = times;
      std::sort(sorted.begin(), sorted.end());
      return sorted[sorted.size() * 99 / 100];
    });

}  // namespace

BENCHMARK_MAIN();
