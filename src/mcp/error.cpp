/*
 * Builds McpError values of each kind and maps each to a numeric code and a message. code returns
 * the JSON-RPC 2.0 error codes, except Io, which gives 0. Library shares -32603 with Internal, but
 * its message comes from the wrapped VostrelError rather than text_.
 */
#include "mcp/error.h"

namespace vostrel::mcp::error {

McpError McpError::parse(std::string text) { return McpError(Kind::Parse, std::move(text)); }

McpError McpError::invalid_request(std::string text) {
  return McpError(Kind::InvalidRequest, std::move(text));
}

McpError McpError::method_not_found(std::string method) {
  return McpError(Kind::MethodNotFound, std::move(method));
}

McpError McpError::invalid_params(std::string text) { return McpError(Kind::InvalidParams, std::move(text)); }

McpError McpError::internal(std::string text) { return McpError(Kind::Internal, std::move(text)); }

McpError McpError::library(VostrelError error) {
  // text_ stays empty for this kind, because message reads library_ instead.
  McpError e(Kind::Library, {});
  e.library_ = std::move(error);
  return e;
}

McpError McpError::io(std::string text) { return McpError(Kind::Io, std::move(text)); }

int McpError::code() const {
  switch (kind_) {
    case Kind::Parse:
      return -32700;
    case Kind::InvalidRequest:
      return -32600;
    case Kind::MethodNotFound:
      return -32601;
    case Kind::InvalidParams:
      return -32602;
    case Kind::Internal:
    case Kind::Library:
      return -32603;
    case Kind::Io:
      // Io gives 0 rather than a JSON-RPC error code.
      return 0;
  }
  // Reached only for a value outside the enumerators.
  return -32603;
}

std::string McpError::message() const {
  switch (kind_) {
    case Kind::Parse:
      // Each of these kinds adds a label before the text, so invalid_params("x") gives "invalid
      // params: x".
      return "parse error: " + text_;
    case Kind::InvalidRequest:
      return "invalid request: " + text_;
    case Kind::MethodNotFound:
      return "method not found: " + text_;
    case Kind::InvalidParams:
      return "invalid params: " + text_;
    case Kind::Internal:
      return "internal error: " + text_;
    case Kind::Library:
      // library_ is set by library(), the only function here that makes Kind::Library.
      return library_->message();
    case Kind::Io:
      // Io text is returned as it is, with no label.
      return text_;
  }
  return text_;
}

}  // namespace vostrel::mcp::error
