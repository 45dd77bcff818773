// Tools: every registered operation, then the tools of installed plugins.
// Failures of a call are tool results flagged `isError`, never JSON-RPC errors.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/error.h"
#include "mcp/plugin_tools.h"
#include "ops/context.h"
#include "ops/registry.h"

namespace vostrel::mcp::tools {

// {"tools": [...]}: one descriptor per operation of `registry` in byte order
// of the names, then one per tool of `plugins` in the given order. An
// operation is described as "Vostrel operation `{name}` (read-only)." or
// "(MUTATING)." followed by the preview and idempotency hint; its input
// schema is used when it is an object, else {"type":"object"}, and a
// mutating operation's also declares the properties "preview" (a boolean)
// and "idempotency_key" (a string) that call_tool takes out. A plugin tool
// is named "{plugin}:{tool}" and described "(via plugin: {plugin}) {text}";
// its declared schema is used only when it is an object whose "type" is
// "object", else {"type":"object"}. Tools of disabled plugins are left out.
nlohmann::json list_tools(const ops::registry::Registry& registry,
                          const std::vector<plugin_tools::PluginTool>& plugins);

struct ToolCall {
  std::string name;
  nlohmann::json arguments;  // as given, any value; an empty object when absent
};

// `name` (a text) and `arguments` of the tools/call parameters; InvalidParams
// "missing `name`" when `params` is not an object or `name` is not a text.
McpResult<ToolCall> extract_tool_call(const nlohmann::json& params);

// Runs one tool and always answers with a tool result. A name with a colon
// is a plugin tool ("{plugin}:{tool}", split at the first colon) looked up
// among plugin_tools::discover() over a fresh default registry; any other
// name is an operation of that registry, run through ops::runner::execute_op with `ctx` after
// "preview" (true asks for a preview) and "idempotency_key" (a text) are
// taken out of object arguments; null stands for an absent member, and any
// other kind refuses the call, running nothing, with "invalid argument
// `preview`: expected a boolean" or "invalid argument `idempotency_key`:
// expected a string". The text of a success is the operation result's JSON
// form, indented by two spaces; that of a failure "operation `{name}` failed:
// {the error's compact JSON form}". An exception escaping the tool's work
// (memory exhausted) is answered with thrown_result(name, it).
nlohmann::json call_tool(const ops::context::OperationContext& ctx, std::string_view name,
                         nlohmann::json arguments);

// The tool error of a call to the tool `name` that ended in an exception
// (memory exhausted) instead of an answer: error::from_exception's error,
// worded as that tool's own failures are, "operation `{name}` failed:
// {compact JSON}" for an operation and the error's display text ("internal
// error: out of memory") for a plugin tool.
nlohmann::json thrown_result(std::string_view name, const std::exception_ptr& failure);

// The plugin-tool half of call_tool over a given list: "unknown plugin
// tool: {}:{}", "plugin disabled: {} (re-enable in Settings → Plugins)", the
// runner's error text, or the runner's answer as indented JSON.
nlohmann::json call_plugin_tool(const std::vector<plugin_tools::PluginTool>& plugins, std::string_view name,
                                const nlohmann::json& arguments);

// {"content":[{"text":text,"type":"text"}],"isError":false}.
nlohmann::json success_result(std::string text);
// As success_result with "isError" true.
nlohmann::json error_result(std::string text);

}  // namespace vostrel::mcp::tools
