// The server sent a signal while a call changes the project: the change is
// made whole, the call's reply is written, and then the server ends by the
// signal. Sent while it waits for the next request, the signal ends it at
// once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e_signals/support.h"
#include "fs/store.h"
#include "index/sqlite.h"
#include "support/project_index.h"
#include "support/sanitizer_slowdown.h"

namespace vostrel::e2e {
namespace {

constexpr std::chrono::milliseconds kLimit = std::chrono::seconds(20) * test::kSanitizerSlowdown;

class InterruptedServer : public CliTest {
 protected:
  void SetUp() override { init_project(); }

  // Starts `serve` on root() reading the requests this test writes to
  // `requests_` (kept open, so the input never ends), and answering on a
  // pipe, or into the file `replies` when given.
  test::StartedProgram start_server(std::optional<std::filesystem::path> replies = std::nullopt) {
    const auto fifo = dir_.path() / "requests";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto spec = cli_run({"--project", root().string(), "serve"});
    spec.stdin_file = fifo;
    spec.stdout_file = std::move(replies);
    auto server = test::start_program(VOSTREL_CLI_PATH, spec);
    // Opens once the server has opened its end.
    requests_ = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(requests_, 0);
    return server;
  }

  void TearDown() override {
    if (requests_ >= 0) ::close(requests_);
  }

  void send(const nlohmann::json& request) {
    const std::string line = request.dump() + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t wrote = ::write(requests_, line.data() + done, line.size() - done);
      ASSERT_GT(wrote, 0) << "the server stopped reading";
      done += static_cast<std::size_t>(wrote);
    }
  }

  static nlohmann::json create_request(int id, const std::string& title, const std::string& body) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", "task.create"}, {"arguments", {{"title", title}, {"body", body}}}}}};
  }

  // The operation names of the audit entries, oldest first.
  std::vector<std::string> audit_ops() {
    std::vector<std::string> ops;
    test::with_project_index(root(), [&](index::sqlite::Database& db) {
      auto stmt = db.prepare("SELECT op_name FROM audit_log ORDER BY id");
      ASSERT_TRUE(stmt) << stmt.error().message();
      while (*stmt->step()) ops.push_back(stmt->column_text(0));
    });
    return ops;
  }

  int requests_ = -1;
};

TEST_F(InterruptedServer, ASignalDuringAChangeWaitsForTheReplyThenEndsTheServer) {
  // The signal goes out when the task's file is first written: a large body
  // keeps the rest of the change (the file, its index rows, the audit
  // entry) and the reply going well after that.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (root() / "tasks").c_str(), IN_CREATE), 0);
  std::string body;
  for (int line = 0; body.size() < (std::size_t{4} << 20); ++line) {
    body += "line " + std::to_string(line) + " of a long task lorem ipsum dolor sit amet\n";
  }
  auto server = start_server(dir_.path() / "replies");
  send(create_request(1, "Big", body));
  pollfd created{watch, POLLIN, 0};
  ASSERT_EQ(::poll(&created, 1, static_cast<int>(kLimit.count())), 1) << "the task file was never written";
  ::kill(server.pid, SIGTERM);
  ::close(watch);

  ASSERT_TRUE(ends_within(server.pid, kLimit)) << "the server did not end";
  const auto served = test::finish_program(server);
  EXPECT_EQ(served.status, 128 + SIGTERM) << served.err;
  ASSERT_TRUE(served.out.ends_with("\n")) << "no whole reply";
  EXPECT_EQ(served.out.find('\n'), served.out.size() - 1) << "more than one reply";
  const auto reply = nlohmann::json::parse(served.out, nullptr, false);
  ASSERT_TRUE(reply.is_object()) << served.out.substr(0, 200);
  EXPECT_EQ(reply["id"], 1);
  ASSERT_FALSE(reply["result"].value("isError", true)) << served.out.substr(0, 500);
  const auto result = nlohmann::json::parse(reply["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(result["output"]["id"], "T-001");

  // The change is whole: the file, its row and its audit entry.
  auto file = vostrel::fs::read_task(task("T-001"));
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->metadata.title, "Big");
  EXPECT_EQ(file->body, body);
  const auto listed = cli_json({"task", "list"});
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], "T-001");
  EXPECT_EQ(listed[0]["title"], "Big");
  EXPECT_EQ(audit_ops(), std::vector<std::string>{"task.create"});
}

TEST_F(InterruptedServer, ASignalBetweenRequestsEndsTheServerAtOnce) {
  auto server = start_server();
  send(create_request(1, "Small", "small\n"));
  // The reply is out: the change is over, and nothing holds the signal.
  std::string reply;
  char byte = 0;
  while (::read(server.out, &byte, 1) == 1 && byte != '\n') reply.push_back(byte);
  ASSERT_EQ(byte, '\n') << reply;
  ::kill(server.pid, SIGINT);

  ASSERT_TRUE(ends_within(server.pid, kLimit)) << "the server went on after the signal";
  const auto served = test::finish_program(server);
  EXPECT_EQ(served.status, 128 + SIGINT) << served.err;
  EXPECT_EQ(served.out, "");
  EXPECT_EQ(audit_ops(), std::vector<std::string>{"task.create"});
}

}  // namespace
}  // namespace vostrel::e2e
