// The tool server: one client's requests, one line each, answered strictly
// one after the other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/blocking.h"
#include "mcp/error.h"
#include "mcp/heap.h"
#include "ops/context.h"

namespace vostrel::mcp::server {

// The state the loop owns for the whole run: the operation context, whose
// actor only `initialize` changes, and the memory each request hands back.
class Server {
 public:
  explicit Server(ops::context::OperationContext ctx)
      : ctx_(std::move(ctx)), worker_([this] { reclaimer_.after_stage(); }) {}

  // One input line to at most one reply line (without its line feed): the
  // error reply with the id null when the line is not a request; nothing for
  // a request without an id (its method is not run); else the method's
  // result or error with the request's id. An exception met on the way (as
  // memory exhausted), wherever it arises, answers a tools/call that names
  // its tool with tools::thrown_result; any other request with the Internal
  // error of error::exception_text ("internal error: out of memory"), with
  // the id null when it arose before the line was read as a request.
  std::optional<std::string> handle_line(std::string_view line);

  // Runs `method` with `params`. Tool calls and resource listings and reads
  // run on the worker thread with a copy of the context while this call
  // waits. A tool call answers the exceptions of its own work with a tool
  // error (tools::call_tool); one escaping a resource listing or read, or a
  // worker thread that cannot be started, is Internal "blocking task
  // panicked: {}".
  McpResult<nlohmann::json> dispatch(std::string_view method, const nlohmann::json& params);

  const ops::context::OperationContext& context() const { return ctx_; }

  // Called once a request's reply is written and freed: hands back what the
  // request left, as the worker did once its part was done (heap::Reclaimer).
  void after_reply() { reclaimer_.after_stage(); }

 private:
  nlohmann::json initialize(const nlohmann::json& params);

  ops::context::OperationContext ctx_;
  heap::Reclaimer reclaimer_;
  blocking::BlockingWorker worker_;  // last: its thread uses the members above
};

// Answers the lines of `in_fd` on `out_fd` until the input ends (success).
// Blank lines (Unicode white space only) are skipped; each reply is written
// whole with one line feed before the next line is read; a line longer than
// transport::kMaxLineBytes is answered with a parse error. A failed read or
// write is the Io error. Once a request's reply is ready, the signals its
// change held are settled (interrupt::settle): one that arrived while the
// request was changing the project, or that arrives while its reply is
// written, ends the process interrupt::kGrace later if the reply is not
// out by then. After the reply is written (or failed) they are released
// (interrupt::release): such a signal ends the process then; else the
// request's memory is handed back (Server::after_reply).
McpResult<void> serve(Server& server, int in_fd, int out_fd);

// Opens the project (mcp::context::load_for_mcp with the actor
// "mcp:" + `client_name`) and serves standard input and output. A project
// that cannot be opened is Internal "failed to load project: {}" with the
// workspace error's text (the command line's too), and nothing is read.
McpResult<void> run(const std::optional<std::filesystem::path>& project, std::string client_name);

}  // namespace vostrel::mcp::server
