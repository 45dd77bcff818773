// Tool calls inside one server process on the generated 10k-task project
// (with 1k documents), fully indexed: each request line goes through the
// whole server path (reading the line, dispatch, the worker thread, the
// operation, the reply text). Goals: task.read under 0.5 ms and task.create
// under 3 ms (medians of the repetitions).
#include <benchmark/benchmark.h>

#include <string>

#include "support/server_on_project.h"

namespace {

// The project and a server on it, built once for every benchmark and
// removed when the program ends.
vostrel::bench::ServerOnProject& fixture() {
  static vostrel::bench::ServerOnProject f("vostrel-serve-bench",
                                           vostrel::bench::ProjectShape{.tasks = 10'000, .docs = 1'000, .seed = 42});
  return f;
}

// Answers `line` once per iteration; a reply that is not a successful tool
// result stops the benchmark with the reply as the message.
void answer(benchmark::State& state, const std::string& line) {
  auto& server = fixture().server();
  for (auto _ : state) {
    auto reply = server.handle_line(line);
    if (!reply || reply->find(R"("isError":false)") == std::string::npos) {
      state.SkipWithError(reply ? reply->substr(0, 300).c_str() : "no reply");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}

void BM_ToolsCallTaskRead(benchmark::State& state) {
  answer(
      state,
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"task.read","arguments":{"id":"T-05000"}}})");
}
BENCHMARK(BM_ToolsCallTaskRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ToolsCallTaskCreate(benchmark::State& state) {
  answer(
      state,
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"task.create","arguments":{"title":"Benchmark task","tags":["bench"],"body":"Created by the benchmark."}}})");
}
BENCHMARK(BM_ToolsCallTaskCreate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same call as a preview: the server path and the operation's checks
// without the file and index writes (and their syncs).
void BM_ToolsCallTaskCreatePreview(benchmark::State& state) {
  answer(
      state,
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"task.create","arguments":{"title":"Benchmark task","tags":["bench"],"body":"Created by the benchmark.","preview":true}}})");
}
BENCHMARK(BM_ToolsCallTaskCreatePreview)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
