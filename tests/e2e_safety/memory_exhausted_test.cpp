// Through the real program under an address-space limit: a project whose
// file takes more memory to read than the process may have ends a command
// with the line of the library's internal error and exit status 1, and a
// tool call of the server with a tool error after which the server goes on;
// never with a signal, from whichever thread ran out.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_serve/serve_support.h"

namespace vostrel::e2e {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

// Room for the program and its threads, not for the copies the reader makes
// of the large file below (which runs out from about 120 MB to 360 MB).
constexpr std::uint64_t kAddressSpace = 200ull << 20;

// A task within the 64 MiB bound whose description alone is 60 MiB.
std::string large_task() {
  return "---\nid: T-001\ntitle: Large\ndescription: \"" + std::string(60 << 20, 'x') + "\"\n---\nBody\n";
}

class MemoryExhausted : public ServeTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
#endif
    init_project();
    write_file(task("T-002"), "---\nid: T-002\ntitle: Small\n---\n");
    write_file(task("T-001"), large_task());
    address_space_limit_ = kAddressSpace;
  }
};

// The same line whichever thread ran out: with the index there, a read runs
// out on the command's own thread; in a fresh clone (no index) the first
// command builds the index, reading the files on worker threads.
TEST_F(MemoryExhausted, ACommandEndsWithAnErrorLine) {
  struct Case {
    const char* what;
    bool fresh_clone;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"the command's own thread", false, {"task", "show", "T-001"}},
      {"the first build's worker threads", true, {"task", "list"}},
  };
  for (const auto& c : cases) {
    if (c.fresh_clone) {
      for (const char* name : {"index.db", "index.db-wal", "index.db-shm"}) {
        fsys::remove(root() / ".vostrel" / name);
      }
    }
    std::vector<std::string> args{"--project", root().string()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    auto run = cli(args);
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, "error: internal error: out of memory\n") << c.what;
  }
}

// A tool call that runs out of memory, in the rebuild's worker threads or
// on the server's worker thread itself, is answered with the tool error of
// a failed operation, and the next request is answered as usual.
TEST_F(MemoryExhausted, AToolCallEndsWithAnErrorAndTheServerGoesOn) {
  struct Case {
    std::string tool;
    json arguments;
  };
  const Case cases[] = {
      {"index.rebuild", json::object()},
      {"task.read", {{"id", "T-001"}}},
  };
  for (const auto& c : cases) {
    auto served = serve(request(1, "tools/call", {{"name", c.tool}, {"arguments", c.arguments}}) +
                        request(2, "tools/call", {{"name", "task.read"}, {"arguments", {{"id", "T-002"}}}}));
    EXPECT_EQ(served.status, 0) << c.tool << ": " << served.err;
    ASSERT_EQ(served.replies.size(), 2u) << c.tool << ": " << served.out;
    EXPECT_EQ(
        served.replies[0],
        R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":"operation `)" + c.tool +
            R"(` failed: {\"code\":\"INTERNAL\",\"context\":{},\"message\":\"internal error: out of memory\"}",)"
            R"("type":"text"}],"isError":true}})");
    const json next = json::parse(served.replies[1])["result"];
    EXPECT_EQ(next["isError"], false) << c.tool << ": " << served.replies[1];
    EXPECT_NE(next["content"][0]["text"].get<std::string>().find("\"title\": \"Small\""), std::string::npos)
        << c.tool << ": " << served.replies[1];
  }
}

}  // namespace
}  // namespace vostrel::e2e
