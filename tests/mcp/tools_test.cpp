/*
 * Tests the tool side of the MCP server. list_tools turns every registered operation, then every
 * enabled plugin tool, into a tools/list entry. call_plugin_tool, thrown_result and
 * extract_tool_call turn calls and failures into tool results or errors rather than JSON-RPC
 * errors. error_result and success_result wrap text in the content/isError shape that the other
 * checks compare against. Mutating operations get two extra schema properties and a longer
 * description, and plugin tools always get an object schema, whatever they declared.
 */
#include "mcp/tools.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vostrel::mcp::tools {
namespace {

using plugin_tools::PluginTool;

// The expected schema is rebuilt from each operation's own input_schema, so the check follows
// whatever the registry holds.
TEST(ListTools, OffersEveryOperationInNameOrderWithItsSchemaAndSideEffect) {
  auto registry = ops::registry::default_registry();
  auto listed = list_tools(registry, {})["tools"];
  auto names = registry.names();
  ASSERT_EQ(listed.size(), names.size());
  // Comparing index by index requires the listing to keep the order of registry.names().
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto op = registry.get(names[i]);
    const bool mutating = op->side_effect_class() == ops::runner::SideEffectClass::Mutating;
    // A mutating tool also declares the members that a call takes out.
    nlohmann::json schema = op->input_schema();
    if (mutating) {
      // preview and idempotency_key become properties but never required ones, as task.delete's
      // exact schema below shows.
      schema["properties"]["preview"] = {{"type", "boolean"}};
      schema["properties"]["idempotency_key"] = {{"type", "string"}};
    }
    EXPECT_EQ(listed[i]["name"], names[i]);
    EXPECT_EQ(listed[i]["inputSchema"], schema) << names[i];
    // Only mutating operations mention "(MUTATING)" in their description.
    EXPECT_EQ(listed[i]["description"].get<std::string>().find("(MUTATING)") != std::string::npos, mutating);
  }
  // An absent tool yields the string "not listed", so the comparisons fail instead of throwing.
  auto listed_member = [&](std::string_view name, const char* member) {
    for (const auto& tool : listed)
      if (tool["name"] == name) return tool[member];
    return nlohmann::json("not listed");
  };
  auto described = [&](std::string_view name) {
    return listed_member(name, "description").get<std::string>();
  };
  EXPECT_EQ(described("task.read"), "Vostrel operation `task.read` (read-only).");
  EXPECT_EQ(
      described("task.create"),
      "Vostrel operation `task.create` (MUTATING). Pass `preview: true` to render a diff without writing. "
      "Pass `idempotency_key: <stable-string>` to dedupe retries.");
  // Comparing the dumped text also checks the sorted member order and the added $schema and title.
  EXPECT_EQ(
      listed_member("task.read", "inputSchema").dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"}},)"
      R"("required":["id"],"title":"TaskReadInput","type":"object"})");
  EXPECT_EQ(
      listed_member("task.delete", "inputSchema").dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"id":{"type":"string"},)"
      R"("idempotency_key":{"type":"string"},"preview":{"type":"boolean"}},)"
      R"("required":["id"],"title":"TaskDeleteInput","type":"object"})");
}

// Tools are named "plugin:tool". A declared schema is kept only when it is an object whose type is
// "object"; otherwise it becomes {"type":"object"}, even dropping the untyped schema's properties.
// Tools of a disabled plugin are left out.
TEST(ListTools, AppendsEnabledPluginToolsWithObjectSchemasOnly) {
  const std::vector<PluginTool> plugins = {
      {"acme", "sum", "Adds numbers", nlohmann::json{{"type", "object"}, {"required", {"a"}}}, true},
      {"acme", "bare", "No schema", std::nullopt, true},
      {"acme", "array", "Array schema", nlohmann::json{{"type", "array"}}, true},
      {"acme", "text", "A text", nlohmann::json("schema"), true},
      {"acme", "untyped", "No type", nlohmann::json{{"properties", nlohmann::json::object()}}, true},
      {"off", "hidden", "Disabled plugin", std::nullopt, false},
  };
  // An empty registry leaves only plugin tools in the listing.
  auto listed = list_tools(ops::registry::Registry(), plugins)["tools"];
  EXPECT_EQ(
      listed.dump(),
      R"([{"description":"(via plugin: acme) Adds numbers","inputSchema":{"required":["a"],"type":"object"},"name":"acme:sum"},)"
      R"({"description":"(via plugin: acme) No schema","inputSchema":{"type":"object"},"name":"acme:bare"},)"
      R"({"description":"(via plugin: acme) Array schema","inputSchema":{"type":"object"},"name":"acme:array"},)"
      R"({"description":"(via plugin: acme) A text","inputSchema":{"type":"object"},"name":"acme:text"},)"
      R"({"description":"(via plugin: acme) No type","inputSchema":{"type":"object"},"name":"acme:untyped"}])");
}

// Whether the tool is unknown, disabled or found, the call gives an error result and never a
// JSON-RPC error.
TEST(CallPluginTool, AnswersEveryCaseWithAToolResult) {
  const std::vector<PluginTool> plugins = {
      {"acme", "a:b", "Colon in the tool name", std::nullopt, true},
      {"off", "tool", "Disabled", std::nullopt, false},
  };
  struct Case {
    std::string name;
    std::string text;
  };
  // "acme:a:b" finds plugin acme's tool "a:b", so only the first colon separates plugin from tool.
  // "ACME:a:b" is unknown, so matching is case-sensitive, and ":" with both parts empty is unknown
  // too.
  const Case cases[] = {
      {"acme:a:b", "plugin runner not active in v1 (plugin acme, tool a:b)"},
      {"off:tool", "plugin disabled: off (re-enable in Settings → Plugins)"},
      {"acme:missing", "unknown plugin tool: acme:missing"},
      {"ACME:a:b", "unknown plugin tool: ACME:a:b"},
      {":", "unknown plugin tool: :"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_plugin_tool(plugins, c.name, nlohmann::json::object()), error_result(c.text)) << c.name;
  }
  // The exact shape of both result builders: a single text content item, plus the isError flag.
  EXPECT_EQ(error_result("x").dump(), R"({"content":[{"text":"x","type":"text"}],"isError":true})");
  EXPECT_EQ(success_result("y").dump(), R"({"content":[{"text":"y","type":"text"}],"isError":false})");
}

// A call whose work ended in an exception reads as that tool's other
// failures: an operation's with the library's INTERNAL error as its JSON, a
// plugin tool's as the error's text.
TEST(ThrownResult, WordsTheExceptionAsTheToolsOwnFailure) {
  struct Case {
    std::string name;
    std::exception_ptr failure;
    std::string result;
  };
  // Operation names get "operation `name` failed:" followed by the INTERNAL error's JSON, while a
  // plugin tool's result is the text alone. bad_alloc reads "out of memory", and other exceptions
  // give their what() text.
  const Case cases[] = {
      {"task.read", std::make_exception_ptr(std::bad_alloc()),
       R"({"content":[{"text":"operation `task.read` failed: {\"code\":\"INTERNAL\",\"context\":{},)"
       R"(\"message\":\"internal error: out of memory\"}","type":"text"}],"isError":true})"},
      {"index.rebuild", std::make_exception_ptr(std::runtime_error("boom")),
       R"({"content":[{"text":"operation `index.rebuild` failed: {\"code\":\"INTERNAL\",\"context\":{},)"
       R"(\"message\":\"internal error: boom\"}","type":"text"}],"isError":true})"},
      {"acme:sum", std::make_exception_ptr(std::bad_alloc()),
       R"({"content":[{"text":"internal error: out of memory","type":"text"}],"isError":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(thrown_result(c.name, c.failure).dump(), c.result) << c.name;
}

// The name must be a string member of an object; every other shape fails with the same message.
TEST(ExtractToolCall, NeedsANameTextAndKeepsArgumentsAsGiven) {
  const nlohmann::json refused[] = {nullptr,
                                    nlohmann::json::array({"task.read"}),
                                    "task.read",
                                    {{"arguments", nlohmann::json::object()}},
                                    {{"name", 7}}};
  // Refused inputs: null params, an array, a bare string, arguments without a name, and a name
  // that is a number.
  for (const auto& params : refused) {
    auto call = extract_tool_call(params);
    ASSERT_FALSE(call) << params;
    EXPECT_EQ(call.error().message(), "invalid params: missing `name`");
  }
  auto plain = extract_tool_call({{"name", "search"}});
  ASSERT_TRUE(plain);
  // Missing arguments default to an empty object, while an explicit null is kept as null, so
  // callers see the difference.
  EXPECT_EQ(plain->arguments, nlohmann::json::object());
  auto null_arguments = extract_tool_call({{"name", "search"}, {"arguments", nullptr}});
  ASSERT_TRUE(null_arguments);
  EXPECT_TRUE(null_arguments->arguments.is_null());
}

}  // namespace
}  // namespace vostrel::mcp::tools
