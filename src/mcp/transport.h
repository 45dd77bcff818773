// One JSON-RPC 2.0 message per line: reading a request, writing the two
// reply forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/error.h"

namespace vostrel::mcp::transport {

// Lines longer than this many bytes are refused unread (a parse error).
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

struct JsonRpcRequest {
  std::string method;
  nlohmann::json params;  // null when absent
  nlohmann::json id;      // null when absent: the message gets no reply
};

// Reads one line as a request. Fails with Parse "invalid JSON-RPC: {}" and
// the reader's description (ending in " at line L column C") when the line
// is not valid UTF-8, is not one JSON object, lacks `jsonrpc` or `method`,
// has them as non-texts, or repeats a member of the record; members outside
// the record are ignored. A `jsonrpc` other than "2.0" fails with
// InvalidRequest "expected jsonrpc=2.0, got {}".
McpResult<JsonRpcRequest> parse_request(std::string_view line);

// {"jsonrpc":"2.0","id":…,"result":…}, compact, without a line feed; object
// members inside `id` and `result` in byte order. The fallback line when the
// reply cannot be written as text (invalid UTF-8 in a string).
std::string encode_response(const nlohmann::json& id, const nlohmann::json& result);

// {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":…,"data":…}}, compact,
// without a line feed; `data` is the library error's JSON form for a Library
// error and absent otherwise. The fallback line as encode_response.
std::string encode_error(const nlohmann::json& id, const error::McpError& error);

// The reply written when another reply cannot be turned into text.
inline constexpr std::string_view kEncodeFailedLine =
    R"({"error":{"code":-32603,"message":"encode failed"},"jsonrpc":"2.0"})";

}  // namespace vostrel::mcp::transport
