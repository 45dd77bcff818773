#include "mcp/tools.h"

#include <fmt/format.h>

#include "error/exception.h"
#include "mcp/params.h"
#include "ops/runner.h"
#include "plugins/types.h"

namespace vostrel::mcp::tools {

namespace {

constexpr std::string_view kMutatingHint =
    " Pass `preview: true` to render a diff without writing. Pass `idempotency_key: <stable-string>` to "
    "dedupe retries.";

nlohmann::json object_schema() { return {{"type", "object"}}; }

nlohmann::json operation_descriptor(const ops::Operation& op) {
  const bool mutating = op.side_effect_class() == ops::runner::SideEffectClass::Mutating;
  std::string description =
      fmt::format("Vostrel operation `{}` ({}).", op.name(), mutating ? "MUTATING" : "read-only");
  if (mutating) description += kMutatingHint;
  nlohmann::json schema = op.input_schema();
  if (!schema.is_object()) schema = object_schema();
  // Declared so that clients which follow the schema send the kinds that
  // call_operation accepts for the members it takes out.
  if (mutating) {
    nlohmann::json& properties = schema["properties"];
    properties["preview"] = {{"type", "boolean"}};
    properties["idempotency_key"] = {{"type", "string"}};
  }
  return {{"name", op.name()}, {"description", std::move(description)}, {"inputSchema", std::move(schema)}};
}

// A declared schema that a client could refuse (not an object schema)
// would spoil the whole listing for it: such tools are listed as taking any
// object.
nlohmann::json plugin_schema(const plugin_tools::PluginTool& tool) {
  return plugins::types::listed_input_schema({tool.name, tool.description, tool.input_schema});
}

// Shown text only: bytes that are not UTF-8 become U+FFFD rather than
// failing the whole reply.
std::string pretty(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json tool_result(std::string text, bool is_error) {
  return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})},
          {"isError", is_error}};
}

// A name with a colon is "{plugin}:{tool}"; operation names have none.
bool is_plugin_tool(std::string_view name) { return name.find(':') != std::string_view::npos; }

nlohmann::json operation_failed(std::string_view name, const VostrelError& error) {
  return error_result(fmt::format("operation `{}` failed: {}", name, compact(error.to_json())));
}

nlohmann::json call_operation(const ops::context::OperationContext& ctx,
                              const ops::registry::Registry& registry, std::string_view name,
                              nlohmann::json arguments) {
  if (registry.get(name) == nullptr) return error_result(fmt::format("unknown tool: {}", name));
  ops::runner::ExecuteOptions options;
  if (arguments.is_object()) {
    // A flag or key of another kind is refused rather than guessed at: read
    // as "no preview" it would write, and dropped a retry would write twice.
    if (auto preview = arguments.find("preview"); preview != arguments.end()) {
      if (!preview->is_boolean() && !preview->is_null()) {
        return error_result("invalid argument `preview`: expected a boolean");
      }
      options.preview = *preview == true;
    }
    if (auto key = arguments.find("idempotency_key"); key != arguments.end()) {
      if (!key->is_string() && !key->is_null()) {
        return error_result("invalid argument `idempotency_key`: expected a string");
      }
      if (key->is_string()) options.idempotency_key = key->get<std::string>();
    }
    arguments.erase("preview");
    arguments.erase("idempotency_key");
  }
  auto result = ops::runner::execute_op(ctx, registry, name, std::move(arguments), std::move(options));
  if (!result) return operation_failed(name, result.error());
  // Every object written with its members in byte order.
  return success_result(pretty(ops::runner::result_to_sorted_json(std::move(*result))));
}

}  // namespace

nlohmann::json list_tools(const ops::registry::Registry& registry,
                          const std::vector<plugin_tools::PluginTool>& plugins) {
  nlohmann::json tools = nlohmann::json::array();
  for (std::string_view name : registry.names()) tools.push_back(operation_descriptor(*registry.get(name)));
  for (const auto& tool : plugins) {
    if (!tool.enabled) continue;
    tools.push_back({{"name", fmt::format("{}:{}", tool.plugin_id, tool.name)},
                     {"description", fmt::format("(via plugin: {}) {}", tool.plugin_id, tool.description)},
                     {"inputSchema", plugin_schema(tool)}});
  }
  return {{"tools", std::move(tools)}};
}

McpResult<ToolCall> extract_tool_call(const nlohmann::json& params) {
  auto name = params::text(params, "name");
  if (!name) return std::unexpected(error::McpError::invalid_params("missing `name`"));
  return ToolCall{std::move(*name), params::arguments(params)};
}

nlohmann::json call_tool(const ops::context::OperationContext& ctx, std::string_view name,
                         nlohmann::json arguments) {
  // Running out of memory fails this call alone, answered as its other
  // failures are; the server goes on with the next request.
  try {
    const auto registry = ops::registry::default_registry();
    if (is_plugin_tool(name)) return call_plugin_tool(plugin_tools::discover(registry), name, arguments);
    return call_operation(ctx, registry, name, std::move(arguments));
  } catch (...) {
    return thrown_result(name, std::current_exception());
  }
}

nlohmann::json thrown_result(std::string_view name, const std::exception_ptr& failure) {
  const VostrelError error = vostrel::error::from_exception(failure);
  if (is_plugin_tool(name)) return error_result(error.message());
  return operation_failed(name, error);
}

nlohmann::json call_plugin_tool(const std::vector<plugin_tools::PluginTool>& plugins, std::string_view name,
                                const nlohmann::json& arguments) {
  const std::size_t colon = name.find(':');
  const std::string_view plugin_id = name.substr(0, colon);
  const std::string_view tool_name = name.substr(colon + 1);
  for (const auto& tool : plugins) {
    if (tool.plugin_id != plugin_id || tool.name != tool_name) continue;
    if (!tool.enabled) {
      return error_result(fmt::format("plugin disabled: {} (re-enable in Settings → Plugins)", plugin_id));
    }
    auto answer = plugin_tools::run(tool, arguments);
    if (!answer) return error_result(std::move(answer.error()));
    return success_result(pretty(*answer));
  }
  return error_result(fmt::format("unknown plugin tool: {}:{}", plugin_id, tool_name));
}

nlohmann::json success_result(std::string text) { return tool_result(std::move(text), false); }

nlohmann::json error_result(std::string text) { return tool_result(std::move(text), true); }

}  // namespace vostrel::mcp::tools
