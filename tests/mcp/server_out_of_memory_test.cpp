// A request whose handling runs out of memory, on the worker thread or on
// the server's own: a tool call is answered with a tool error worded as an
// operation's failure, any other request with the JSON-RPC internal error;
// either way the server answers the next request as usual.
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/failing_allocations.h"
#include "mcp/server.h"
#include "ops/ops_fixture.h"
#include "uuid/uuid.h"

namespace vostrel::mcp::server {
namespace {

using test::FailingAllocations;
using test::FailingOn;

// Above every allocation the requests below make, except those holding the
// large task's text.
constexpr std::size_t kFailingFrom = std::size_t{4} << 20;

class ServerOutOfMemory : public ops::testing::ProjectOpsFixture {
 protected:
  void SetUp() override {
    ProjectOpsFixture::SetUp();
    for (const auto& [title, body] : {std::pair{"Large", std::string(8 << 20, 'x')}, {"Small", "Body"}}) {
      auto created = run("task.create", {{"title", title}, {"body", body}});
      ASSERT_TRUE(created) << created.error().message();
    }
  }

  std::string task_address(const std::string& id) const {
    return "vostrel://" + uuid::to_string(ctx().project.record.id) + "/tasks/" + id;
  }
};

std::string line(int id, const std::string& method, const nlohmann::json& params) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

constexpr std::string_view kToolError =
    R"({"content":[{"text":"operation `task.read` failed: {\"code\":\"INTERNAL\",\"context\":{},)"
    R"(\"message\":\"internal error: out of memory\"}","type":"text"}],"isError":true})";

TEST_F(ServerOutOfMemory, AnswersTheRequestAndGoesOn) {
  const auto read_large = line(1, "tools/call", {{"name", "task.read"}, {"arguments", {{"id", "T-001"}}}});
  const auto resource_large = line(1, "resources/read", {{"uri", task_address("T-001")}});
  struct Case {
    const char* what;
    std::string line;
    FailingOn on;
    std::string reply;
  };
  const Case cases[] = {
      {"a tool call whose work runs out on the worker", read_large, FailingOn::EveryThread,
       R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(kToolError) + "}"},
      {"a tool call whose reply runs out on the server's thread", read_large, FailingOn::ThisThread,
       R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(kToolError) + "}"},
      {"a resource read whose work runs out on the worker", resource_large, FailingOn::EveryThread,
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,)"
       R"("message":"internal error: blocking task panicked: out of memory"}})"},
      {"a resource read whose reply runs out on the server's thread", resource_large, FailingOn::ThisThread,
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"internal error: out of memory"}})"},
      {"a line that runs out while it is read", line(1, "ping", {{"pad", std::string(5 << 20, 'p')}}),
       FailingOn::ThisThread,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal error: out of memory"}})"},
  };
  Server server(ctx());
  for (const auto& c : cases) {
    {
      FailingAllocations failing(kFailingFrom, c.on);
      EXPECT_EQ(server.handle_line(c.line), c.reply) << c.what;
    }
    // The same worker then answers a tool call in full.
    const auto next =
        server.handle_line(line(2, "tools/call", {{"name", "task.read"}, {"arguments", {{"id", "T-002"}}}}));
    ASSERT_TRUE(next) << c.what;
    const auto result = nlohmann::json::parse(*next)["result"];
    EXPECT_EQ(result["isError"], false) << c.what << ": " << *next;
    EXPECT_NE(result["content"][0]["text"].get<std::string>().find("\"title\": \"Small\""), std::string::npos)
        << c.what << ": " << *next;
  }
}

}  // namespace
}  // namespace vostrel::mcp::server
