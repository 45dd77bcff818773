// The memory one request line costs the tool server: each benchmark feeds one
// line through the whole server path (the line reader, the JSON reader, the
// request record, the reply) and reports the most memory the program held
// at once above what it held before (peak_MiB, counted over every C++
// allocation) next to the line's own size (line_MiB). Goal: a line of up to
// 64 MiB costs no more than a few hundred MB, whatever it holds; a line of
// more than a million values is refused with the parse error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "mcp/server.h"
#include "support/server_on_project.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void count_allocation(void* p) {
  const std::size_t now = live_bytes += malloc_usable_size(p);
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// Kept out of line: inlined into a caller, the compiler takes the free() for
// a mismatch with the caller's operator new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_allocation(p);
  return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes -= malloc_usable_size(p);
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// A server on an empty project in a temporary folder, removed when the
// program ends.
vostrel::bench::ServerOnProject& fixture() {
  static vostrel::bench::ServerOnProject f("vostrel-serve-memory", std::nullopt);
  return f;
}

// A ping request whose params are `params`, as one line with its line feed.
std::string ping_line(const std::string& params) {
  return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + params + "}\n";
}

// `[0,0,…]` of `count` zeros.
std::string zeros(std::size_t count) {
  std::string text = "[0";
  text.reserve(2 * count + 1);
  for (std::size_t i = 1; i < count; ++i) text += ",0";
  return text + "]";
}

// Serves `line` from a file into another, once per iteration, and reports
// the peak; a reply that does not start with `reply_start` stops the
// benchmark with the reply as the message.
void serve_line(benchmark::State& state, const std::string& line, const std::string& reply_start) {
  auto& f = fixture();
  const auto in_path = f.dir() / "in";
  const auto out_path = f.dir() / "out";
  std::ofstream(in_path, std::ios::binary) << line;
  std::size_t peak = 0;
  for (auto _ : state) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    auto served = vostrel::mcp::server::serve(f.server(), in, out);
    peak = std::max(peak, peak_bytes.load() - before);
    ::close(in);
    ::close(out);
    if (!served) {
      state.SkipWithError(served.error().message().c_str());
      return;
    }
  }
  std::ifstream reply_file(out_path, std::ios::binary);
  std::string reply;
  std::getline(reply_file, reply);
  if (!reply.starts_with(reply_start)) {
    state.SkipWithError(reply.substr(0, 300).c_str());
    return;
  }
  constexpr double kMiB = 1 << 20;
  state.counters["line_MiB"] = static_cast<double>(line.size()) / kMiB;
  state.counters["peak_MiB"] = static_cast<double>(peak) / kMiB;
}

constexpr std::size_t kLineLimit = std::size_t{64} << 20;

// The probe's request: a ping whose params fill the largest line with small
// values, refused at the millionth and first.
void BM_LineOfSmallValuesAtTheLineLimit(benchmark::State& state) {
  serve_line(
      state, ping_line(zeros((kLineLimit - 100) / 2)),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: value count limit exceeded)");
}
BENCHMARK(BM_LineOfSmallValuesAtTheLineLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

// The most small values a request may hold (the record, its three texts and
// the array count), answered.
void BM_LineOfAMillionValues(benchmark::State& state) {
  serve_line(state, ping_line(zeros(999'995)), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}
BENCHMARK(BM_LineOfAMillionValues)->Unit(benchmark::kMillisecond)->Iterations(1);

// One text filling the largest line (an attachment's Base64), answered.
void BM_LineOfOneLongText(benchmark::State& state) {
  serve_line(state, ping_line("[\"" + std::string(kLineLimit - 100, 'A') + "\"]"),
             R"({"jsonrpc":"2.0","id":1,"result":{}})");
}
BENCHMARK(BM_LineOfOneLongText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
