#include "mcp/transport.h"

#include "json/bound_record.h"
#include "json/messages.h"
#include "json/reader.h"
#include "json/writer.h"
#include "unicode/unicode.h"

namespace vostrel::mcp::transport {

namespace {

// A request as read, before its version is checked.
struct RequestRecord {
  std::string jsonrpc;
  std::string method;
  nlohmann::json params;
  nlohmann::json id;
};

const json::BoundRecord<RequestRecord>& request_record() {
  static const auto r = json::BoundRecord<RequestRecord>("JsonRpcRequest")
                            .field("jsonrpc", &RequestRecord::jsonrpc, json::Kind::string())
                            .field("method", &RequestRecord::method, json::Kind::string())
                            .field("params", &RequestRecord::params, json::Kind::optional(json::Kind::any()))
                            .field("id", &RequestRecord::id, json::Kind::optional(json::Kind::any()));
  return r;
}

error::McpError invalid_json(std::string description) {
  return error::McpError::parse("invalid JSON-RPC: " + description);
}

}  // namespace

McpResult<JsonRpcRequest> parse_request(std::string_view line) {
  if (!unicode::is_valid_utf8(line)) return std::unexpected(invalid_json("line is not valid UTF-8"));
  auto doc = json::Document::parse(line);
  if (!doc) return std::unexpected(invalid_json(std::move(doc.error())));
  const json::Node& root = doc->root();
  // The record reader would take an array as the record's fields in order;
  // a request is an object, and a batch is not supported.
  if (root.type == json::Node::Type::array) {
    return std::unexpected(invalid_json(
        doc->at(json::invalid_type(nlohmann::json::array(), "struct JsonRpcRequest"), root.begin + 1)));
  }
  auto request = request_record().decode_node(*doc, root);
  if (!request) return std::unexpected(invalid_json(std::move(request.error())));
  if (request->jsonrpc != "2.0") {
    return std::unexpected(error::McpError::invalid_request("expected jsonrpc=2.0, got " + request->jsonrpc));
  }
  return JsonRpcRequest{std::move(request->method), std::move(request->params), std::move(request->id)};
}

// Each reply is written straight into one text: a reply can run to hundreds
// of MB, and no copy of it is made on the way.
std::string encode_response(const nlohmann::json& id, const nlohmann::json& result) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  if (!json::append_compact(line, id)) return std::string(kEncodeFailedLine);
  line += R"(,"result":)";
  if (!json::append_compact(line, result)) return std::string(kEncodeFailedLine);
  line += '}';
  return line;
}

std::string encode_error(const nlohmann::json& id, const error::McpError& error) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  if (!json::append_compact(line, id)) return std::string(kEncodeFailedLine);
  line += R"(,"error":{"code":)" + std::to_string(error.code()) + R"(,"message":)";
  if (!json::append_compact(line, error.message())) return std::string(kEncodeFailedLine);
  if (error.library_error()) {
    // No data when the library error's JSON form cannot be written.
    std::string data;
    if (json::append_compact(data, error.library_error()->to_json())) line += R"(,"data":)" + data;
  }
  line += "}}";
  return line;
}

}  // namespace vostrel::mcp::transport
