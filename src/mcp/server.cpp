#include "mcp/server.h"

#include <unistd.h>

#include <cerrno>
#include <exception>

#include <fmt/format.h>

#include "error/exception.h"
#include "error/os_error.h"
#include "interrupt/hold.h"
#include "mcp/context.h"
#include "mcp/line_reader.h"
#include "mcp/params.h"
#include "mcp/plugin_tools.h"
#include "mcp/prompts.h"
#include "mcp/resources.h"
#include "mcp/tools.h"
#include "mcp/transport.h"
#include "ops/registry.h"
#include "platform/app_info.h"
#include "unicode/unicode.h"

namespace vostrel::mcp::server {

namespace {

using vostrel::error::os_error_text;

McpResult<void> write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(
          error::McpError::io(os_error_text(std::error_code(errno, std::generic_category()))));
    }
    if (wrote == 0) return std::unexpected(error::McpError::io("failed to write whole buffer"));
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// The line feed goes out on its own: appended, it could copy a reply of
// hundreds of MB into a larger buffer.
McpResult<void> write_line(int fd, std::string_view text) {
  if (auto written = write_all(fd, text); !written) return written;
  return write_all(fd, "\n");
}

// The reply to `request` (null when the line had not been read as one yet)
// whose handling ended in `failure`: for a tool call, the tool error that
// call_tool gives the exceptions of the call's own work, so that the client
// hears the same whichever step ran out; else the Internal error of the
// exception's text.
std::string thrown_reply(const transport::JsonRpcRequest* request, const std::exception_ptr& failure) {
  if (request != nullptr && request->method == "tools/call") {
    if (auto name = params::text(request->params, "name")) {
      return transport::encode_response(request->id, tools::thrown_result(*name, failure));
    }
  }
  return transport::encode_error(request != nullptr ? request->id : nlohmann::json(),
                                 error::McpError::internal(vostrel::error::exception_text(failure)));
}

}  // namespace

nlohmann::json Server::initialize(const nlohmann::json& params) {
  if (params.is_object()) {
    auto info = params.find("clientInfo");
    if (info != params.end()) {
      if (auto name = params::text(*info, "name")) ctx_.actor = ops::actor::Actor::mcp(std::move(*name));
    }
  }
  return {{"protocolVersion", "2024-11-05"},
          {"capabilities",
           {{"prompts", {{"listChanged", false}}},
            {"resources", {{"listChanged", false}, {"subscribe", false}}},
            {"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "vostrel"}, {"version", platform::kAppVersion}}}};
}

McpResult<nlohmann::json> Server::dispatch(std::string_view method, const nlohmann::json& params) {
  if (method == "initialize") return initialize(params);
  if (method == "ping") return nlohmann::json::object();
  if (method == "shutdown") return nullptr;
  if (method == "tools/list") {
    const auto registry = ops::registry::default_registry();
    return tools::list_tools(registry, plugin_tools::discover(registry));
  }
  if (method == "tools/call") {
    auto call = tools::extract_tool_call(params);
    if (!call) return std::unexpected(call.error());
    return worker_.run([copy = ctx_, call = std::move(*call)]() mutable -> McpResult<nlohmann::json> {
      return tools::call_tool(copy, call.name, std::move(call.arguments));
    });
  }
  if (method == "resources/list") {
    return worker_.run([copy = ctx_] { return resources::list_resources(copy); });
  }
  if (method == "resources/read") {
    auto uri = params::text(params, "uri");
    if (!uri) return std::unexpected(error::McpError::invalid_params("missing `uri`"));
    return worker_.run([copy = ctx_, uri = std::move(*uri)] { return resources::read_resource(copy, uri); });
  }
  if (method == "resources/templates/list") return resources::list_resource_templates(ctx_);
  if (method == "prompts/list") return prompts::list_prompts();
  if (method == "prompts/get") {
    auto name = params::text(params, "name");
    if (!name) return std::unexpected(error::McpError::invalid_params("missing `name`"));
    return prompts::get_prompt(*name, params::arguments(params));
  }
  return std::unexpected(error::McpError::method_not_found(std::string(method)));
}

std::optional<std::string> Server::handle_line(std::string_view line) {
  std::optional<transport::JsonRpcRequest> request;
  // A failure that arrives as an exception (memory exhausted), from reading
  // the line to encoding its reply, is this request's failure; the server
  // goes on with the next one.
  try {
    auto parsed = transport::parse_request(line);
    if (!parsed) return transport::encode_error(nullptr, parsed.error());
    if (parsed->id.is_null()) return std::nullopt;
    request = std::move(*parsed);
    auto result = dispatch(request->method, request->params);
    if (!result) return transport::encode_error(request->id, result.error());
    return transport::encode_response(request->id, *result);
  } catch (...) {
    return thrown_reply(request ? &*request : nullptr, std::current_exception());
  }
}

McpResult<void> serve(Server& server, int in_fd, int out_fd) {
  line_reader::LineReader reader(in_fd, transport::kMaxLineBytes);
  for (;;) {
    // One per request, so that a long line is freed with its request.
    std::string line;
    auto got = reader.next(line);
    if (!got) return std::unexpected(error::McpError::io(os_error_text(got.error())));
    std::optional<std::string> reply;
    switch (*got) {
      case line_reader::Got::End:
        return {};
      case line_reader::Got::TooLong:
        reply = transport::encode_error(
            nullptr, error::McpError::parse(fmt::format("invalid JSON-RPC: line longer than {} bytes",
                                                        transport::kMaxLineBytes)));
        break;
      case line_reader::Got::Line:
        if (unicode::trim(line).empty()) continue;
        reply = server.handle_line(line);
        break;
    }
    // The request's change, if it made one, is whole: a signal held since
    // its step began waits for its reply only briefly, so that a client that
    // stopped reading cannot keep the server alive, and ends it once the
    // reply is out.
    interrupt::settle();
    const auto written = reply ? write_line(out_fd, *reply) : McpResult<void>{};
    reply.reset();
    interrupt::release();
    if (!written) return written;
    server.after_reply();
  }
}

McpResult<void> run(const std::optional<std::filesystem::path>& project, std::string client_name) {
  auto ctx = context::load_for_mcp(project, std::move(client_name));
  if (!ctx) {
    return std::unexpected(error::McpError::internal("failed to load project: " + ctx.error().message()));
  }
  Server server(std::move(*ctx));
  return serve(server, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace vostrel::mcp::server
