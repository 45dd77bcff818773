// The tool server's one error type: the JSON-RPC error codes and texts of
// every failure a reply can carry, plus the I/O failure that ends the server.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "error/error.h"

namespace vostrel::mcp::error {

class McpError {
 public:
  enum class Kind { Parse, InvalidRequest, MethodNotFound, InvalidParams, Internal, Library, Io };

  // A line that does not read as a request (-32700).
  static McpError parse(std::string text);
  // A request whose `jsonrpc` is not "2.0" (-32600).
  static McpError invalid_request(std::string text);
  // A method outside the method table (-32601), carrying the name.
  static McpError method_not_found(std::string method);
  // Missing or wrong parameters (-32602).
  static McpError invalid_params(std::string text);
  // Anything else that went wrong inside the server (-32603).
  static McpError internal(std::string text);
  // A failure of the project services (-32603), kept whole for the reply's data.
  static McpError library(VostrelError error);
  // Reading the input or writing a reply failed; `text` is the I/O error's
  // own text. Ends the server, never sent.
  static McpError io(std::string text);

  Kind kind() const { return kind_; }
  // The JSON-RPC code of the kind; 0 for Io, which has none.
  int code() const;
  // "parse error: {}", "invalid request: {}", "method not found: {}",
  // "invalid params: {}", "internal error: {}"; a library error's own
  // display text; an I/O error's own text.
  std::string message() const;
  // The carried library error, for Library only.
  const std::optional<VostrelError>& library_error() const { return library_; }

 private:
  McpError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::optional<VostrelError> library_;
};

}  // namespace vostrel::mcp::error

namespace vostrel::mcp {

template <class T>
using McpResult = std::expected<T, error::McpError>;

}  // namespace vostrel::mcp
