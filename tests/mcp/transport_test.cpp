/*
 * Tests how a line of text becomes a JSON-RPC request and how a reply becomes one line.
 * parse_request refuses lines that are not requests with -32700, its message carrying the reader's
 * description and position. A well-formed request with the wrong protocol version gets -32600
 * instead. encode_response and encode_error write jsonrpc, id, then result or error in that order,
 * with nested members sorted. When the reply cannot be written as text, both fall back to one
 * fixed line.
 */
#include "mcp/transport.h"

#include <string>

#include <gtest/gtest.h>

namespace vostrel::mcp::transport {
namespace {

// An input line and the exact code and message that parse_request must return for it.
struct BadLine {
  std::string line;
  int code;
  std::string message;
};

TEST(ParseRequest, RefusesLinesThatAreNotRequestsWithTheReadersDescription) {
  // 200 nested arrays; the expected message shows the reader stopping at column 128, well before
  // the innermost bracket.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Valid JSON that is not a request object (missing or mistyped members, an array, a string,
  // null, a duplicate key, trailing text) still gets -32700. Only a jsonrpc value other than
  // exactly "2.0" gets -32600, and it is not trimmed, so "2.0 " fails.
  const BadLine cases[] = {
      {"not json", -32700, "parse error: invalid JSON-RPC: expected ident at line 1 column 2"},
      {"xyz", -32700, "parse error: invalid JSON-RPC: expected value at line 1 column 1"},
      {R"({"jsonrpc":"2.0","id":1})", -32700,
       "parse error: invalid JSON-RPC: missing field `method` at line 1 column 24"},
      {R"({"jsonrpc":2,"method":"ping","id":1})", -32700,
       "parse error: invalid JSON-RPC: invalid type: integer `2`, expected a string at line 1 column 12"},
      {R"({"jsonrpc":"2.0","method":5,"id":1})", -32700,
       "parse error: invalid JSON-RPC: invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"([{"jsonrpc":"2.0","method":"ping","id":1}])", -32700,
       "parse error: invalid JSON-RPC: invalid type: sequence, expected struct JsonRpcRequest at line 1 "
       "column 1"},
      {R"("ping")", -32700,
       "parse error: invalid JSON-RPC: invalid type: string \"ping\", expected struct JsonRpcRequest at line "
       "1 column 6"},
      {"null", -32700,
       "parse error: invalid JSON-RPC: invalid type: null, expected struct JsonRpcRequest at line 1 column "
       "4"},
      {R"({"jsonrpc":"2.0","method":"a","method":"b","id":1})", -32700,
       "parse error: invalid JSON-RPC: duplicate field `method` at line 1 column 38"},
      {R"({"jsonrpc":"2.0","method":"ping","id":1} x)", -32700,
       "parse error: invalid JSON-RPC: trailing characters at line 1 column 42"},
      {deep, -32700, "parse error: invalid JSON-RPC: recursion limit exceeded at line 1 column 128"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":\"\xff\"}", -32700,
       "parse error: invalid JSON-RPC: line is not valid UTF-8"},
      {R"({"jsonrpc":"1.0","method":"ping","id":7})", -32600,
       "invalid request: expected jsonrpc=2.0, got 1.0"},
      {R"({"jsonrpc":"2.0 ","method":"ping","id":7})", -32600,
       "invalid request: expected jsonrpc=2.0, got 2.0 "},
  };
  for (const auto& c : cases) {
    auto request = parse_request(c.line);
    ASSERT_FALSE(request) << c.line;
    EXPECT_EQ(request.error().code(), c.code) << c.line;
    EXPECT_EQ(request.error().message(), c.message) << c.line;
  }
}

// params and id may be any JSON, unknown members are ignored, and whitespace around the object is
// accepted.
TEST(ParseRequest, KeepsParamsAndIdOfAnyTypeAndIgnoresOtherMembers) {
  auto request = parse_request(
      R"(  {"extra":[1,2],"id":{"b":1,"a":[null]},"params":[1,"x"],"method":"tools/list","jsonrpc":"2.0"} )");
  ASSERT_TRUE(request) << request.error().message();
  EXPECT_EQ(request->method, "tools/list");
  EXPECT_EQ(request->params, nlohmann::json::parse(R"([1,"x"])"));
  // The id object compares equal to its parsed form whatever the member order in the line.
  EXPECT_EQ(request->id, nlohmann::json::parse(R"({"a":[null],"b":1})"));

  // Missing params and a missing id both read as null, so this field cannot tell an absent id from
  // an explicit null one.
  auto bare = parse_request(R"({"jsonrpc":"2.0","method":"ping"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->params.is_null());
  EXPECT_TRUE(bare->id.is_null());
}

// The envelope keeps jsonrpc, id, result in that order, while members inside id and result are
// sorted; "é" is written as is and the newline is escaped.
TEST(EncodeReply, WritesTheEnvelopeInItsOrderAndEverythingElseSorted) {
  EXPECT_EQ(encode_response(1, nlohmann::json::object()), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_EQ(encode_response(nlohmann::json::parse(R"({"z":1,"a":"é"})"),
                            nlohmann::json::parse(R"({"b":"x\ny","a":null})")),
            R"({"jsonrpc":"2.0","id":{"a":"é","z":1},"result":{"a":null,"b":"x\ny"}})");
  // A fractional id and a null result are both written unchanged.
  EXPECT_EQ(encode_response(1.5, nullptr), R"({"jsonrpc":"2.0","id":1.5,"result":null})");

  // Each McpError factory adds its prefix and code: parse -32700, method_not_found -32601,
  // invalid_params -32602, internal -32603.
  EXPECT_EQ(
      encode_error(nullptr, error::McpError::parse("invalid JSON-RPC: x")),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid JSON-RPC: x"}})");
  EXPECT_EQ(encode_error("a", error::McpError::method_not_found("Ping")),
            R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"method not found: Ping"}})");
  EXPECT_EQ(encode_error(2, error::McpError::invalid_params("missing `uri`")),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"invalid params: missing `uri`"}})");
  EXPECT_EQ(
      encode_error(3, error::McpError::internal("expected read result from task.read")),
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"internal error: expected read result from task.read"}})");
  // A library error becomes -32603 with its message, and the library error's own JSON goes in
  // data.
  EXPECT_EQ(
      encode_error(4,
                   error::McpError::library(VostrelError::parse("/p/tasks/T-1.md", "missing frontmatter"))),
      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"parse error in /p/tasks/T-1.md: missing frontmatter",)"
      R"("data":{"code":"PARSE","context":{"detail":"missing frontmatter","path":"/p/tasks/T-1.md"},)"
      R"("message":"parse error in /p/tasks/T-1.md: missing frontmatter"}}})");
}

// The fixed line carries no id and sorted members, unlike the normal envelope, so it can be
// written without the failing reply.
TEST(EncodeReply, FallsBackToTheFixedLineWhenTheReplyIsNotText) {
  const std::string fallback = R"({"error":{"code":-32603,"message":"encode failed"},"jsonrpc":"2.0"})";
  EXPECT_EQ(encode_response(1, nlohmann::json("\xff")), fallback);
  EXPECT_EQ(encode_error(1, error::McpError::internal("\xff")), fallback);
}

}  // namespace
}  // namespace vostrel::mcp::transport
