// Planning read timings on a generated project of 10,000 tasks, of which
// 1,000 name the epic and the sprint "Focus". Goals (in-process, through the
// runner): epic.read and sprint.read under 20 ms; epic.activity under 20 ms
// with 50,000 audit entries in the log.
//
// The audit log mixes, newest last: task.update entries with undo records
// spread over all tasks (so the 200 linked tasks the feed reads have about
// five each), epic.update entries of the Focus epic, and comment entries of
// other files. EPIC-901 has neither tasks nor entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fs/atomic.h"
#include "index/indexer.h"
#include "index/sqlite.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "ops/undo_records.h"
#include "project/project.h"
#include "support/generate_project.h"
#include "timestamp/timestamp.h"

namespace {

namespace fs = std::filesystem;
using namespace vostrel;

constexpr std::size_t kTasks = 10'000;
constexpr std::size_t kFocusEvery = 10;  // 1,000 tasks name "Focus"
constexpr std::size_t kAuditEntries = 50'000;
constexpr std::size_t kEpicEntries = 200;

void check(const Status& status) {
  if (!status) throw std::runtime_error(status.error().message());
}

std::string task_path(const fs::path& root, std::size_t n) {
  return (root / "tasks" / fmt::format("T-{:05}.md", n)).string();
}

// A prior task text of realistic size for an undo record.
std::string prior_text(std::size_t n, std::size_t version) {
  std::string text =
      fmt::format("---\nid: T-{:05}\ntitle: Earlier title {} of {}\nstatus: todo\n", n, version, n);
  if (n % kFocusEvery == 0) text += "epic: Focus\nsprint: Focus\n";
  text += "tags:\n- old\n---\n";
  for (int line = 0; line < 12; ++line) text += "An earlier paragraph of the task body, kept for undo.\n";
  return text;
}

struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vostrel-planning-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = fs::canonical(pattern);
    bench::generate_project(root, {.tasks = kTasks, .docs = 0, .seed = 42, .focus_every = kFocusEvery});
    fs::create_directories(root / "epics");
    fs::create_directories(root / "sprints");
    check(vostrel::fs::atomic::atomic_write(
        root / "epics" / "EPIC-900.md",
        "---\nid: EPIC-900\nname: Focus\nstatus: active\n---\nThe focus epic.\n"));
    check(vostrel::fs::atomic::atomic_write(root / "epics" / "EPIC-901.md",
                                            "---\nid: EPIC-901\nname: Lonely\n---\nNo tasks, no entries.\n"));
    check(vostrel::fs::atomic::atomic_write(root / "sprints" / "SP-900.md",
                                            "---\nid: SP-900\nname: Focus\nstart_date: 2026-01-05\n"
                                            "end_date: 2026-01-18\n---\nThe focus sprint.\n"));
    project::Project project;
    project.root = root;
    project.record.name = "Bench";
    auto opened = index::indexer::Indexer::open(root);
    if (!opened) throw std::runtime_error(opened.error().message());
    ctx.emplace(ops::context::OperationContext{ops::actor::Actor::cli(), project, std::move(*opened)});
    auto stats = ctx->indexer.full_reindex(ctx->project);
    if (!stats) throw std::runtime_error(stats.error().message());
    fill_audit_log();
  }
  ~Fixture() {
    ctx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void fill_audit_log() {
    const std::string epic = (root / "epics" / "EPIC-900.md").string();
    const auto start = *timestamp::parse_rfc3339("2026-01-01T00:00:00Z");
    auto conn = ctx->indexer.lock();
    if (!conn) throw std::runtime_error(conn.error().message());
    check(conn->db().exec("BEGIN IMMEDIATE"));
    for (std::size_t i = 0; i < kAuditEntries; ++i) {
      std::string op = "task.update";
      std::vector<std::string> files;
      std::optional<std::string> undo;
      const std::size_t n = 1 + (i * 7919) % kTasks;  // every task, in a scattered order
      if (i % (kAuditEntries / kEpicEntries) == 0) {
        op = "epic.update";
        files = {epic};
        undo = ops::write_undo(ops::UndoUpdate{epic, "---\nid: EPIC-900\nname: Focus\n---\n"});
      } else if (i % 10 == 3) {
        op = "comment.add";
        files = {(root / ".vostrel" / "comments" / fmt::format("T-{:05}.jsonl", n)).string()};
      } else {
        files = {task_path(root, n)};
        undo = ops::write_undo(ops::UndoUpdate{files[0], prior_text(n, i)});
      }
      auto entry = ops::audit::AuditEntry::make(op, ctx->actor, "", std::move(files), std::move(undo));
      entry.timestamp = timestamp::format_index(start + std::chrono::seconds(i));
      check(ops::audit::insert_audit(conn->db(), entry));
    }
    check(conn->db().exec("COMMIT"));
  }

  fs::path root;
  std::optional<ops::context::OperationContext> ctx;
  ops::registry::Registry registry = ops::registry::default_registry();
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void run_op(benchmark::State& state, const char* name, const nlohmann::json& input) {
  Fixture& f = fixture();
  std::size_t items = 0;
  for (auto _ : state) {
    auto result = ops::runner::execute_op(*f.ctx, f.registry, name, input, {});
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      break;
    }
    const auto& output = std::get<ops::runner::ReadResult>(*result).output;
    items = output.is_array() ? output.size() : 1;
    benchmark::DoNotOptimize(output);
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_EpicRead(benchmark::State& state) { run_op(state, "epic.read", {{"id", "EPIC-900"}}); }
BENCHMARK(BM_EpicRead)->Unit(benchmark::kMillisecond);

void BM_SprintRead(benchmark::State& state) { run_op(state, "sprint.read", {{"id", "SP-900"}}); }
BENCHMARK(BM_SprintRead)->Unit(benchmark::kMillisecond);

void BM_EpicList(benchmark::State& state) { run_op(state, "epic.list", nlohmann::json::object()); }
BENCHMARK(BM_EpicList)->Unit(benchmark::kMillisecond);

void BM_EpicActivity(benchmark::State& state) { run_op(state, "epic.activity", {{"epic_id", "EPIC-900"}}); }
// Wall time: the linked files are read on a few threads.
BENCHMARK(BM_EpicActivity)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of every feed: one path query over the whole audit log.
void BM_EpicActivityWithoutTasks(benchmark::State& state) {
  run_op(state, "epic.activity", {{"epic_id", "EPIC-901"}});
}
BENCHMARK(BM_EpicActivityWithoutTasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
