// The server loop and the JSON-RPC transport through the real program.
#include <string>
#include <vector>

#include "ops/audit.h"
#include "serve_support.h"
#include "support/project_index.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

// One line of standard input paired with the reply it must draw. input_of joins the lines into a
// single input, and expect_exchanges compares the replies, so one server run covers every case in
// the order given.
struct Exchange {
  std::string line;   // sent, with its line feed when it has one
  std::string reply;  // expected; empty when no reply is due
};

// Sends every line in one run and expects exactly the replies given, in order.
void expect_exchanges(Served served, const std::vector<Exchange>& exchanges) {
  // Lines that draw no reply, such as blank or white-space-only lines, drop out here. The expected
  // list therefore holds only real replies, in send order.
  std::vector<std::string> expected;
  for (const auto& e : exchanges)
    if (!e.reply.empty()) expected.push_back(e.reply);
  // Status zero, an empty standard error and an exact match of every reply line together show that
  // no line ended the loop or printed stray text.
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.err, "");
  EXPECT_EQ(served.replies, expected);
}

// The lines are joined exactly as they stand. An exchange whose line has no trailing line feed,
// like the last ping of the transport test, leaves the input unterminated, so the server must
// answer a line cut off by end of input.
std::string input_of(const std::vector<Exchange>& exchanges) {
  std::string input;
  for (const auto& e : exchanges) input += e.line;
  return input;
}

// All exchanges share one process, so each error reply must leave the loop able to read the next
// line. Lines that cannot be read as a request, or that carry jsonrpc 1.0, are answered with id
// null. Lines that parse but name an unknown method or bad params echo their own id. The trailing
// pings show the server skips blank and Unicode-space lines and trims white space and a carriage
// return.
TEST_F(ServeTest, AnswersEveryTransportAndDispatchErrorWithItsCodeAndText) {
  const std::vector<Exchange> exchanges = {
      {R"({"jsonrpc":"2.0","method":"ping","id":1})"
       "\n",
       R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"1.0","method":"ping","id":7})"
       "\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request: expected jsonrpc=2.0, got 1.0"}})"},
      {"xyz is not json\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: expected value at line 1 column 1"}})"},
      {R"({"jsonrpc":"2.0","id":3})"
       "\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: missing field `method` at line 1 column 24"}})"},
      {R"({"jsonrpc":2,"method":"ping","id":4})"
       "\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: invalid type: integer `2`, expected a string at line 1 column 12"}})"},
      {R"([{"jsonrpc":"2.0","method":"ping","id":5}])"
       "\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: invalid type: sequence, expected struct JsonRpcRequest at line 1 column 1"}})"},
      {R"({"jsonrpc":"2.0","method":"Ping","id":6})"
       "\n",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"method not found: Ping"}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized","id":8})"
       "\n",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"method not found: notifications/initialized"}})"},
      {R"({"jsonrpc":"2.0","method":"tools/call","id":9,"params":{"arguments":{"title":"x"}}})"
       "\n",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"invalid params: missing `name`"}})"},
      {R"({"jsonrpc":"2.0","method":"tools/call","id":10,"params":{"name":5}})"
       "\n",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"invalid params: missing `name`"}})"},
      {R"({"jsonrpc":"2.0","method":"resources/read","id":11,"params":["vostrel://x/tasks/T-001"]})"
       "\n",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"invalid params: missing `uri`"}})"},
      {R"({"jsonrpc":"2.0","method":"prompts/get","id":12})"
       "\n",
       R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"invalid params: missing `name`"}})"},
      {R"({"jsonrpc":"2.0","method":"prompts/get","id":13,"params":{"name":"nope"}})"
       "\n",
       R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"invalid params: unknown prompt: nope"}})"},
      {R"({"jsonrpc":"2.0","method":"prompts/get","id":14,"params":{"name":"subtask-roll-up"}})"
       "\n",
       R"({"jsonrpc":"2.0","id":14,"error":{"code":-32602,"message":"invalid params: prompt `subtask-roll-up` requires argument `task_id`"}})"},
      {R"({"jsonrpc":"2.0","method":"shutdown","id":15})"
       "\n",
       R"({"jsonrpc":"2.0","id":15,"result":null})"},
      // Blank lines (also Unicode white space: U+00A0, U+3000), surrounding
      // white space and a last line without a line feed.
      {"\n   \t\r\n\r\n\xc2\xa0\xe3\x80\x80\n", ""},
      {R"(   {"jsonrpc":"2.0","method":"ping","id":16}   )"
       "\n",
       R"({"jsonrpc":"2.0","id":16,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":17})"
       "\r\n",
       R"({"jsonrpc":"2.0","id":17,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":18})", R"({"jsonrpc":"2.0","id":18,"result":{}})"},
  };
  expect_exchanges(serve(input_of(exchanges)), exchanges);
}

// Each id must come back with the same value. The largest unsigned 64-bit integer keeps every
// digit, 2.5 stays a fraction, and object keys come back sorted: {"z":1,"a":{"y":2,"b":3}} returns
// as {"a":{"b":3,"y":2},"z":1}.
TEST_F(ServeTest, EchoesIdsOfEveryJsonType) {
  const std::vector<Exchange> exchanges = {
      {R"({"jsonrpc":"2.0","method":"ping","id":"req-1"})"
       "\n",
       R"({"jsonrpc":"2.0","id":"req-1","result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":-4})"
       "\n",
       R"({"jsonrpc":"2.0","id":-4,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":18446744073709551615})"
       "\n",
       R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":2.5})"
       "\n",
       R"({"jsonrpc":"2.0","id":2.5,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":true})"
       "\n",
       R"({"jsonrpc":"2.0","id":true,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":[1,"a",null]})"
       "\n",
       R"({"jsonrpc":"2.0","id":[1,"a",null],"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping","id":{"z":1,"a":{"y":2,"b":3}}})"
       "\n",
       R"({"jsonrpc":"2.0","id":{"a":{"b":3,"y":2},"z":1},"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"Nope","id":"é\n"})"
       "\n",
       R"({"jsonrpc":"2.0","id":"é\n","error":{"code":-32601,"message":"method not found: Nope"}})"},
  };
  expect_exchanges(serve(input_of(exchanges)), exchanges);
}

// A request without an id and one with an explicit null id are both treated alike. Neither is
// answered, and the task.create inside them never runs, so the only reply is the ping with id 2.
TEST_F(ServeTest, RunsNothingForARequestWithoutAnId) {
  const json create = {{"name", "task.create"}, {"arguments", {{"title", "Should not exist"}}}};
  // Task file names are taken before the run, so any task written by the unanswered create calls
  // would show up as a difference.
  const auto before = task_files();
  auto served = serve(request(nullptr, "tools/call", create, false) + request(nullptr, "tools/call", create) +
                      request(nullptr, "ping", nullptr, false) + request(2, "ping"));
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(served.replies, std::vector<std::string>{R"({"jsonrpc":"2.0","id":2,"result":{}})"});
  EXPECT_EQ(task_files(), before);
}

// Each hostile line runs in its own server and is followed by a ping. The second expected reply
// shows the loop survived the rejected line.
TEST_F(ServeTest, AnswersHostileLinesWithAParseErrorAndGoesOn) {
  const std::string next = request(9, "ping");
  const std::string ping_reply = R"({"jsonrpc":"2.0","id":9,"result":{}})";
  std::string many_zeros;  // with the request's other values, one more than a million
  // Each ",0" adds two bytes, so this line is about two million bytes long. That is why the
  // reported column lies near 2,000,000.
  for (int i = 0; i < 999'999; ++i) many_zeros += ",0";
  struct Case {
    std::string name;
    std::string line;
    std::string reply;
  };
  // 200 opening brackets pass the depth limit, which is reported at column 128. The long case is
  // 64 << 20 = 67,108,864 letters plus 10 more and two quotes, so it is just over the length named
  // in the reply.
  const Case cases[] = {
      {"nesting", std::string(200, '[') + std::string(200, ']') + "\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: recursion limit exceeded at line 1 column 128"}})"},
      {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":\"\xc3\x28\"}\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: line is not valid UTF-8"}})"},
      {"over 64 MiB", "\"" + std::string((std::size_t{64} << 20) + 10, 'a') + "\"\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: line longer than 67108864 bytes"}})"},
      {"over a million values",
       R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[0)" + many_zeros + "]}\n",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: value count limit exceeded at line 1 column 2000041"}})"},
  };
  // serve splits standard output at line feeds, so exactly two replies means the hostile line drew
  // one error and nothing else.
  for (const auto& c : cases) {
    auto served = serve(c.line + next);
    EXPECT_EQ(served.status, 0) << c.name << ": " << served.err;
    EXPECT_EQ(served.replies, (std::vector<std::string>{c.reply, ping_reply})) << c.name;
  }
}

// Empty input is an immediate end of input. The server must exit zero without printing anything on
// either stream.
TEST_F(ServeTest, EndsWithStatusZeroAtTheEndOfTheInput) {
  auto served = serve("");
  EXPECT_EQ(served.status, 0);
  EXPECT_EQ(served.out, "");
  EXPECT_EQ(served.err, "");
}

// serve treats every line of standard output as a reply. If --verbose wrote log lines there, the
// reply count would not be 2, or the first reply would fail to parse.
TEST_F(ServeTest, KeepsStandardOutputForRepliesWhenLoggingIsOn) {
  auto served =
      serve(request(1, "tools/call", {{"name", "task.create"}, {"arguments", {{"title", "Logged"}}}}) +
                request(2, "ping"),
            {"--verbose"});
  EXPECT_EQ(served.status, 0) << served.err;
  // ASSERT stops the test here, so the replies[0] and replies[1] lookups below are only reached
  // when both replies exist.
  ASSERT_EQ(served.replies.size(), 2u) << served.out;
  EXPECT_EQ(json::parse(served.replies[0])["result"]["isError"], false);
  EXPECT_EQ(served.replies[1], R"({"jsonrpc":"2.0","id":2,"result":{}})");
}

// The project cannot be loaded, so no request is answered. Standard output stays empty and the
// message goes to standard error with status 1.
TEST_F(ServeTest, FailsWithStatusOneWhenTheProjectCannotBeOpened) {
  const auto elsewhere = dir_.path() / "empty";
  std::filesystem::create_directories(elsewhere);
  // The input file is written by hand because serve always passes root() as the project.
  write_file(dir_.path() / "stdin", request(1, "ping"));
  auto run = cli({"--project", elsewhere.string(), "serve"}, dir_.path() / "stdin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: mcp server error: internal error: failed to load project: no project found at " +
                         elsewhere.string() + " (and no `.vostrel/project.json` in any parent)\n");
}

// The client's protocolVersion and capabilities have no effect: the reply names its own fixed
// protocol version. dump() writes keys in name order, which is the order the expected text uses.
TEST_F(ServeTest, InitializeAnswersTheFixedDescription) {
  EXPECT_EQ(
      result_of("initialize", {{"protocolVersion", "2099-01-01"}, {"capabilities", {{"x", 1}}}}).dump(),
      R"({"capabilities":{"prompts":{"listChanged":false},"resources":{"listChanged":false,"subscribe":false},)"
      R"("tools":{"listChanged":false}},"protocolVersion":"2024-11-05","serverInfo":{"name":"vostrel","version":"0.5.0"}})");
}

// The actor of every audit entry, oldest first.
std::vector<std::string> audit_actors(const std::filesystem::path& root) {
  std::vector<std::string> actors;
  // If the ASSERT inside the lambda fails, it returns only from the lambda. actors is then left
  // with whatever was collected so far.
  test::with_project_index(root, [&](index::sqlite::Database& db) {
    auto entries = ops::audit::list_audit(db, ops::audit::AuditFilter{});
    ASSERT_TRUE(entries) << entries.error().message();
    for (const auto& entry : *entries) actors.push_back(entry.actor);
  });
  // Reversing turns list_audit's order into the oldest-first order the comment above promises.
  std::reverse(actors.begin(), actors.end());
  return actors;
}

// Trace of the expected actors. "one" runs before any initialize, so it uses the option and gives
// mcp:cli-name. "two" follows initialize A, giving mcp:A. "three" follows B, giving mcp:B. A
// clientInfo whose name is 42, and an initialize with no params, both leave B in place, so "four"
// is mcp:B. A second run without --client-name gives mcp:unknown.
TEST_F(ServeTest, AuditsCallsWithTheClientNameOfTheOptionOrTheLatestInitialize) {
  auto create = [](const std::string& title) {
    return request(title, "tools/call", {{"name", "task.create"}, {"arguments", {{"title", title}}}});
  };
  auto initialize = [](const json& client_info) {
    return request("init", "initialize", {{"clientInfo", client_info}});
  };
  auto served =
      serve(create("one") + initialize({{"name", "A"}}) + create("two") + initialize({{"name", "B"}}) +
                create("three") + initialize({{"name", 42}}) + request("bare", "initialize") + create("four"),
            {"--client-name", "cli-name"});
  ASSERT_EQ(served.status, 0) << served.err;
  // Eight replies: four creates and four initializes, each with an id.
  ASSERT_EQ(served.replies.size(), 8u);
  auto default_name = serve(create("five"));
  ASSERT_EQ(default_name.status, 0) << default_name.err;
  auto actors = audit_actors(root());
  // Comparing only the last five entries ignores any audit entries written before these two runs.
  ASSERT_GE(actors.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(actors.end() - 5, actors.end()),
            (std::vector<std::string>{"mcp:cli-name", "mcp:A", "mcp:B", "mcp:B", "mcp:unknown"}));
}

}  // namespace
}  // namespace vostrel::e2e
