// One line sent to `serve`: it reads as a request or fails with a JSON-RPC
// error, and the reply written for it, whichever it is, is one line of JSON.
#include <nlohmann/json.hpp>

#include "../fuzz_check.h"
#include "mcp/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace transport = vostrel::mcp::transport;
  using vostrel::fuzz::check;
  const std::string_view line = vostrel::fuzz::as_text(data, size);
  auto request = transport::parse_request(line);
  const std::string reply = request ? transport::encode_response(request->id, request->params)
                                    : transport::encode_error(nullptr, request.error());
  check(reply.find('\n') == std::string::npos, "a reply is one line");
  check(nlohmann::json::accept(reply), "a reply is JSON");
  return 0;
}
