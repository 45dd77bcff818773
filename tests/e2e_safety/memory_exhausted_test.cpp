// Through the real program under an address-space limit: a project whose
// file takes more memory to read than the process may have ends a command
// with an error line and exit status 1, and a tool call of the server with
// an error reply after which the server goes on; never with a signal, from
// whichever thread ran out.
#include <filesystem>
#include <string>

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

// A fresh clone (no index): the first command builds the index, reading the
// files on worker threads, and runs out of memory there.
TEST_F(MemoryExhausted, ACommandEndsWithAnErrorLine) {
  for (const char* name : {"index.db", "index.db-wal", "index.db-shm"}) {
    fsys::remove(root() / ".vostrel" / name);
  }
  auto listed = cli({"--project", root().string(), "task", "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, "error: internal error: out of memory\n");
}

// The rebuild of a tool call runs out of memory: its reply is an error, and
// the next request is answered as usual.
TEST_F(MemoryExhausted, AToolCallEndsWithAnErrorAndTheServerGoesOn) {
  auto served = serve(request(1, "tools/call", {{"name", "index.rebuild"}, {"arguments", json::object()}}) +
                      request(2, "tools/call", {{"name", "task.read"}, {"arguments", {{"id", "T-002"}}}}));
  EXPECT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), 2u) << served.out;
  const json rebuilt = json::parse(served.replies[0])["result"];
  EXPECT_EQ(rebuilt["isError"], true) << served.replies[0];
  EXPECT_EQ(rebuilt["content"][0]["text"],
            "operation `index.rebuild` failed: "
            "{\"code\":\"INTERNAL\",\"context\":{},\"message\":\"internal error: out of memory\"}");
  EXPECT_EQ(json::parse(served.replies[1])["result"]["isError"], false) << served.replies[1];
}

}  // namespace
}  // namespace vostrel::e2e
