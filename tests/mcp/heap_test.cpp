// What a call leaves in the server's memory: whatever a whole-project read
// used goes back to the system before the next request is read.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mcp/heap.h"
#include "mcp/server.h"
#include "ops/ops_fixture.h"
#include "support/files.h"

namespace vostrel::mcp::server {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The process's resident memory (VmRSS) in bytes.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "VmRSS not found";
  return 0;
}

// One tools/call request line, with its line feed.
std::string tool_call(const std::string& name, const std::string& arguments) {
  return fmt::format(
             R"({{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
             name, arguments) +
         "\n";
}

// A project whose whole-project reads each take tens of MB while they run:
// 8000 tasks, half of them in the epic "Focus".
class MemoryAfterCall : public ops::testing::ProjectOpsFixture {
 protected:
  void SetUp() override {
    ProjectOpsFixture::SetUp();
    const std::string body = "\n## Context\n\n" + std::string(600, 'x') + "\n";
    for (int n = 1; n <= 8000; ++n) {
      test::write_file(root() / fmt::format("tasks/T-{:05}.md", n),
                       fmt::format("---\nid: T-{:05}\ntitle: Task number {} of the project\nstatus: todo\n"
                                   "priority: high\ntags:\n- api\n- t{}\nepic: {}\n"
                                   "created_at: 2024-01-01T00:00:00Z\n---\n{}",
                                   n, n, n % 50, n % 2 == 0 ? "Focus" : "Other", body));
    }
    auto indexed = ctx().indexer.full_reindex(ctx().project);
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  // Serves the request lines `lines` on `server` until they end; the output
  // goes to the file it names.
  std::filesystem::path serve_lines(Server& server, const std::string& lines) const {
    const auto in_path = root().parent_path() / "in";
    const auto out_path = root().parent_path() / "out";
    test::write_file(in_path, lines);
    const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto served = serve(server, in, out);
    ::close(in);
    ::close(out);
    EXPECT_TRUE(served) << served.error().message();
    return out_path;
  }
};

TEST_F(MemoryAfterCall, AWholeProjectReadLeavesNoMoreResidentMemoryThanTheSlack) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator holds freed memory in its own quarantine;
  // only the C library's heap is handed back.
  GTEST_SKIP() << "memory is handed back from the C library's heap, which a sanitizer build replaces";
#endif
  const struct {
    const char* name;
    const char* arguments;
  } cases[] = {
      {"graph.read", "{}"},
      {"project.export", R"({"format":"json"})"},
      {"explorer.tree", "{}"},
      {"task.list_by_epic", R"({"epic_name":"Focus"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(ctx());
    // The worker thread, the registry and the statements of a small call.
    serve_lines(server, tool_call("task.read", R"({"id":"T-00001"})"));
    // What earlier cases freed is handed back first, so that this call
    // finds no freed memory of theirs to reuse.
    ::malloc_trim(0);
    const std::size_t before = resident_bytes();
    const auto out_path = serve_lines(server, tool_call(c.name, c.arguments));
    const std::size_t after = resident_bytes();
    const std::string reply = test::read_file(out_path);
    ASSERT_TRUE(reply.starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"content":)")) << reply.substr(0, 300);
    ASSERT_NE(reply.find(R"("isError":false)"), std::string::npos) << reply.substr(0, 300);
    // The slack and a few pages the index's cache and the reply's file take.
    EXPECT_LE(after, before + heap::kSlackBytes + 4 * kMiB)
        << "kept " << (static_cast<double>(after) - static_cast<double>(before)) / kMiB << " MiB of a "
        << static_cast<double>(reply.size()) / kMiB << " MiB reply";
  }
}

}  // namespace
}  // namespace vostrel::mcp::server
