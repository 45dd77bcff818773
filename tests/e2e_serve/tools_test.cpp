// tools/list and tools/call through the real program.
#include <map>
#include <string>
#include <vector>

#include "ops/registry.h"
#include "serve_support.h"

namespace vostrel::e2e {
namespace {

using nlohmann::json;

// A mutating tool's schema also declares the two members that tools/call
// takes out of its arguments.
TEST_F(ServeTest, ListsEveryRegisteredOperationWithItsInputSchema) {
  // Tools are compared with registry names index by index, so tools/list must keep the order of
  // registry.names().
  auto tools = result_of("tools/list")["tools"];
  auto registry = ops::registry::default_registry();
  auto names = registry.names();
  ASSERT_EQ(tools.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // get is dereferenced without a check because every name comes from the same registry.
    const ops::Operation& op = *registry.get(names[i]);
    // The expected schema starts from the operation's own schema. Only the two call options added
    // below may differ from it.
    json schema = op.input_schema();
    if (op.side_effect_class() == ops::runner::SideEffectClass::Mutating) {
      schema["properties"]["preview"] = {{"type", "boolean"}};
      schema["properties"]["idempotency_key"] = {{"type", "string"}};
    }
    EXPECT_EQ(tools[i]["name"], names[i]);
    EXPECT_EQ(tools[i]["inputSchema"], schema) << names[i];
    EXPECT_TRUE(tools[i]["description"].is_string());
  }
}

// The server offers every operation of the system, and exactly the
// read-only ones are not marked as changing files.
TEST_F(ServeTest, ListsTheSixtyOperationsWithTheirSideEffects) {
  // 24 read-only and 36 mutating names, 60 in all, which the last check confirms.
  const std::vector<std::string> read_only = {"audit.list",        "comment.list",
                                              "doc.read",          "docs.tree",
                                              "epic.activity",     "epic.list",
                                              "epic.read",         "explorer.tree",
                                              "graph.read",        "milestone.list",
                                              "milestone.read",    "plugin.list",
                                              "project.export",    "search",
                                              "sprint.list",       "sprint.read",
                                              "task.activity",     "task.attachment.read",
                                              "task.list_by_epic", "task.list_by_sprint",
                                              "task.read",         "template.list",
                                              "theme.list",        "theme.read"};
  const std::vector<std::string> mutating = {"checklist.add",
                                             "checklist.delete",
                                             "checklist.toggle",
                                             "checklist.update",
                                             "comment.add",
                                             "comment.delete",
                                             "comment.update",
                                             "doc.create",
                                             "doc.delete",
                                             "doc.duplicate",
                                             "doc.move",
                                             "doc.update",
                                             "epic.create",
                                             "epic.delete",
                                             "epic.update",
                                             "folder.create",
                                             "folder.delete",
                                             "folder.move",
                                             "index.rebuild",
                                             "index.reconcile",
                                             "milestone.create",
                                             "milestone.delete",
                                             "milestone.update",
                                             "project.update_fields",
                                             "project.update_image",
                                             "project.update_statuses",
                                             "sprint.create",
                                             "sprint.delete",
                                             "sprint.update",
                                             "task.attachment.add",
                                             "task.attachment.remove",
                                             "task.create",
                                             "task.delete",
                                             "task.update",
                                             "template.instantiate_doc",
                                             "template.instantiate_task"};
  // Keying by name collapses duplicates, so a size of 60 also shows the listed names are distinct.
  std::map<std::string, std::string> descriptions;
  const auto tools = result_of("tools/list")["tools"];
  for (const auto& tool : tools) {
    descriptions[tool["name"].get<std::string>()] = tool["description"].get<std::string>();
  }
  EXPECT_EQ(descriptions.size(), 60u);
  // operator[] yields an empty description for an unlisted name, so a missing tool fails these
  // checks instead of being skipped.
  for (const auto& name : read_only) {
    EXPECT_EQ(descriptions[name], "Vostrel operation `" + name + "` (read-only).") << name;
  }
  for (const auto& name : mutating) {
    // Only a prefix is checked for mutating tools, so more text may follow the marker.
    EXPECT_TRUE(descriptions[name].starts_with("Vostrel operation `" + name + "` (MUTATING).")) << name;
  }
  EXPECT_EQ(read_only.size() + mutating.size(), 60u);
}

// An installed plugin's tools are listed after the operations, yet nothing
// from a plugin ever runs: a call is refused with the runner's text.
TEST_F(ServeTest, InstalledPluginToolsAreListedButNeverRun) {
  const auto plugin = dir_.path() / "plugins" / "acme";
  std::filesystem::create_directories(plugin);
  write_file(plugin / "plugin.json",
             R"({"id": "acme", "name": "Acme", "version": "1.0.0", "manifest_version": 1,
    "mcp_tools": [{"name": "sum", "description": "Adds", "input_schema": {"type": "array"}}]})");
  // An unreadable manifest beside acme must not stop the listing. The count check below shows it
  // adds no tool.
  std::filesystem::create_directories(dir_.path() / "plugins" / "broken");
  write_file(dir_.path() / "plugins" / "broken" / "plugin.json", "{");

  auto tools = result_of("tools/list")["tools"];
  ASSERT_FALSE(tools.empty());
  // The listed entry differs from the manifest. The name is prefixed with the plugin id and a
  // colon, the description with the plugin's origin, and the array input_schema is listed as type
  // object.
  EXPECT_EQ(tools.back().dump(),
            R"({"description":"(via plugin: acme) Adds","inputSchema":{"type":"object"},"name":"acme:sum"})");
  // Exactly one more tool than the registry holds: acme's sum, and nothing from the broken plugin.
  EXPECT_EQ(tools.size(), ops::registry::default_registry().names().size() + 1);

  // call_tool goes through result_of, so the refusal must come as a tool result flagged isError,
  // not as a JSON-RPC error.
  auto answer = call_tool("acme:sum", {{"a", 1}});
  EXPECT_TRUE(answer.is_error);
  EXPECT_EQ(answer.text, "plugin runner not active in v1 (plugin acme, tool sum)");
}

// A preview answers with kind "preview" and one planned change, while the task directory stays as
// it was.
TEST_F(ServeTest, PreviewOfAMutatingCallWritesNothing) {
  const auto before = task_files();
  auto preview = call_tool("task.create", {{"title", "Draft only"}, {"preview", true}});
  EXPECT_FALSE(preview.is_error) << preview.text;
  auto shown = json::parse(preview.text);
  EXPECT_EQ(shown["kind"], "preview");
  EXPECT_EQ(shown["changes"].size(), 1u);
  EXPECT_EQ(task_files(), before);
  // The result text is indented JSON with the members in name order.
  EXPECT_EQ(preview.text, json(shown).dump(2));

  // A preview given as a text is refused, never taken for a real write.
  auto refused = call_tool("task.create", {{"title", "Real one"}, {"preview", "true"}});
  // The string "true" is not taken as true: the call is an error and no task file appears.
  EXPECT_TRUE(refused.is_error) << refused.text;
  EXPECT_EQ(task_files(), before);
}

// Both calls share one run and the key "retry-1". The second result must equal the first in full,
// and only one task file may be added.
TEST_F(ServeTest, AnIdempotencyKeyTextReplaysTheFirstResult) {
  const auto before = task_files();
  const json call = {{"name", "task.create"},
                     {"arguments", {{"title", "Once"}, {"idempotency_key", "retry-1"}}}};
  auto served = serve(request(1, "tools/call", call) + request(2, "tools/call", call));
  ASSERT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), 2u);
  auto first = json::parse(served.replies[0])["result"];
  auto second = json::parse(served.replies[1])["result"];
  EXPECT_FALSE(first["isError"].get<bool>()) << first;
  EXPECT_EQ(second, first);
  EXPECT_EQ(task_files().size(), before.size() + 1);

  // A key that is not a text is refused, so a retry never writes twice.
  const json numbered = {{"name", "task.create"},
                         {"arguments", {{"title", "Twice"}, {"idempotency_key", 7}}}};
  // A numeric key of 7 makes both calls errors. The count stays at before + 1, which is the single
  // task written by "Once".
  served = serve(request(1, "tools/call", numbered) + request(2, "tools/call", numbered));
  ASSERT_EQ(served.status, 0) << served.err;
  for (const auto& reply : served.replies)
    EXPECT_TRUE(json::parse(reply)["result"]["isError"].get<bool>()) << reply;
  EXPECT_EQ(task_files().size(), before.size() + 1);
}

// A preview flag or an idempotency key of another kind is never guessed at:
// the call is refused, naming the member and the kind it must be, and
// nothing runs. Null stands for an absent member.
TEST_F(ServeTest, CallOptionsOfAnotherKindAreRefusedAndNothingRuns) {
  const std::string preview = "invalid argument `preview`: expected a boolean";
  const std::string key = "invalid argument `idempotency_key`: expected a string";
  const json title = {{"title", "Not written"}};
  // arguments is taken by value, so title is never changed. update() adds the options and replaces
  // any member with the same name.
  auto with = [](json arguments, const json& options) {
    arguments.update(options);
    return arguments;
  };
  struct Case {
    std::string name;
    json arguments;
    std::string text;
  };
  // The fourth case has both options wrong and reports preview, so preview is checked first. The
  // seventh has a valid preview and reports the key. The last shows the checks also apply to a
  // read-only tool.
  const Case cases[] = {
      {"task.create", with(title, {{"preview", "true"}}), preview},
      {"task.create", with(title, {{"preview", 1}}), preview},
      {"task.create", with(title, {{"preview", json::object()}}), preview},
      {"task.create", with(title, {{"preview", "yes"}, {"idempotency_key", 7}}), preview},
      {"task.create", with(title, {{"idempotency_key", 7}}), key},
      {"task.create", with(title, {{"idempotency_key", false}}), key},
      {"task.create", with(title, {{"preview", true}, {"idempotency_key", json::array({"k"})}}), key},
      {"task.read", {{"id", "T-001"}, {"preview", "false"}}, preview},
  };
  const auto before = task_files();
  std::string input;
  for (const auto& c : cases)
    input += request(1, "tools/call", {{"name", c.name}, {"arguments", c.arguments}});
  auto served = serve(input);
  ASSERT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), std::size(cases));
  for (std::size_t i = 0; i < served.replies.size(); ++i) {
    // Both sides are dumped with keys in name order. The refusal must be exactly one text item
    // plus isError true, with nothing else.
    EXPECT_EQ(json::parse(served.replies[i])["result"].dump(),
              json({{"content", {{{"text", cases[i].text}, {"type", "text"}}}}, {"isError", true}}).dump())
        << cases[i].arguments;
  }
  EXPECT_EQ(task_files(), before);

  // Null for both options counts as absent. The call runs for real, answers kind "mutating" and
  // adds one task file.
  auto created = call_tool("task.create", with(title, {{"preview", nullptr}, {"idempotency_key", nullptr}}));
  EXPECT_FALSE(created.is_error) << created.text;
  EXPECT_EQ(json::parse(created.text)["kind"], "mutating");
  EXPECT_EQ(task_files().size(), before.size() + 1);
}

TEST_F(ServeTest, FailuresAreToolResultsFlaggedAsErrors) {
  // The missing task's full path appears inside the error text as a JSON string, with context.path
  // and the OS message.
  const std::string missing = (root() / "tasks" / "T-999.md").string();
  struct Case {
    std::string name;
    json arguments;
    std::string text;
  };
  // Null arguments fail deserialization with code SERDE. A dotted unknown name is an unknown tool,
  // while a name with a colon is looked up as a plugin tool.
  const Case cases[] = {
      {"task.read",
       {{"id", "T-999"}},
       "operation `task.read` failed: {\"code\":\"FS\",\"context\":{\"path\":\"" + missing +
           "\"},\"message\":\"filesystem error at " + missing +
           ": No such file or directory (os error 2)\"}"},
      {"comment.add",
       {{"task_id", "T-999"}, {"body", "x"}},
       "operation `comment.add` failed: {\"code\":\"FS\",\"context\":{\"path\":\"" + missing +
           "\"},\"message\":\"filesystem error at " + missing +
           ": No such file or directory (os error 2)\"}"},
      {"task.create", nullptr,
       "operation `task.create` failed: {\"code\":\"SERDE\",\"context\":{},\"message\":\"serialization "
       "error: "
       "invalid type: null, expected struct TaskCreateInput\"}"},
      {"no.such.op", json::object(), "unknown tool: no.such.op"},
      {"acme:tool", json::object(), "unknown plugin tool: acme:tool"},
  };
  for (const auto& c : cases) {
    auto answer = call_tool(c.name, c.arguments);
    EXPECT_TRUE(answer.is_error) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
  }
  // The failed comment.add must leave no comments directory behind.
  EXPECT_FALSE(std::filesystem::exists(root() / ".vostrel" / "comments"));
}

// A search whose work passes the budget (here a needle whose '_' match any
// character, compared again at every 'a' of a 4 MiB document) is answered
// with the search error, and the next request at once; the command line
// prints the same error.
TEST_F(ServeTest, ASearchTooExpensiveIsAToolErrorAndTheNextRequestIsAnswered) {
  const std::string words = "a" + std::string(16'000, '_') + "b";
  // 4 << 20 is 4,194,304 letters 'a', each a place where the 16,002-character needle could start.
  write_file(root() / "docs" / "long.md", std::string(std::size_t{4} << 20, 'a'));
  const json search{{"name", "search"}, {"arguments", {{"query", words}}}};
  // The three requests share one process. The ping reply in the third slot shows the failed search
  // neither stalled nor ended the loop.
  auto served = serve(request(1, "tools/call", {{"name", "index.rebuild"}, {"arguments", json::object()}}) +
                      request(2, "tools/call", search) + request(3, "ping"));
  EXPECT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), 3u) << served.out;
  EXPECT_EQ(
      served.replies[1],
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"operation `search` failed: {\"code\":\"SEARCH\",\"context\":{},\"message\":\"search error: search too expensive; narrow the query\"}","type":"text"}],"isError":true}})");
  EXPECT_EQ(served.replies[2], R"({"jsonrpc":"2.0","id":3,"result":{}})");

  // The command line runs the same query against the same project and must fail with status 1 and
  // the same search error text.
  auto printed = cli({"--project", root().string(), "search", words});
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.err, "error: search error: search too expensive; narrow the query\n");
  EXPECT_EQ(printed.out, "");
}

// A NUL in a path once cut the path short: deletes hit another file and the
// folder walk recursed until the server died. Each call is now an error
// result, and the server goes on to answer the next line.
TEST_F(ServeTest, PathsHoldingANulAreToolErrorsAndTheServerGoesOn) {
  using namespace std::string_literals;
  write_file(root() / "docs" / "PRD.md", "# PRD\n");
  write_file(root() / "docs" / "architecture" / "sub" / "a.md", "# A\n");
  // Read only up to the NUL, the first path would be "..", the second "arch2" and the third
  // "PRD.md". The checks below confirm the files those names point at stay untouched.
  const json calls[] = {
      {{"name", "folder.delete"}, {"arguments", {{"rel_path", "..\0"s}}}},
      {{"name", "folder.move"}, {"arguments", {{"from_rel", "architecture"}, {"to_rel", "arch2\0"s}}}},
      {{"name", "doc.delete"}, {"arguments", {{"path", "PRD.md\0.bak"s}}}},
      {{"name", "doc.read"}, {"arguments", {{"path", "PRD.md"}}}},
  };
  std::string input;
  // Ids run from 1 upward, so reply i belongs to call i.
  for (std::size_t i = 0; i < std::size(calls); ++i) input += request(i + 1, "tools/call", calls[i]);
  auto served = serve(input);
  EXPECT_EQ(served.status, 0) << served.err;
  ASSERT_EQ(served.replies.size(), std::size(calls)) << served.out;
  // Every call except the last, doc.read, must be an error result naming the path escape.
  for (std::size_t i = 0; i + 1 < std::size(calls); ++i) {
    auto result = json::parse(served.replies[i])["result"];
    EXPECT_TRUE(result["isError"].get<bool>()) << served.replies[i];
    EXPECT_NE(result["content"][0]["text"].get<std::string>().find("path escapes project root"),
              std::string::npos)
        << served.replies[i];
  }
  // The closing doc.read succeeds, which shows the server is still answering after the three
  // refusals.
  EXPECT_FALSE(json::parse(served.replies.back())["result"]["isError"].get<bool>()) << served.replies.back();
  // PRD.md keeps its content, and the nested architecture file is still in place.
  EXPECT_EQ(read_file(root() / "docs" / "PRD.md"), "# PRD\n");
  EXPECT_EQ(read_file(root() / "docs" / "architecture" / "sub" / "a.md"), "# A\n");
  // project.json still existing shows the ".." delete did not reach the project root.
  EXPECT_TRUE(std::filesystem::exists(root() / "project.json"));
}

TEST_F(ServeTest, AReadCallAnswersTheReadResult) {
  // The task file holds front matter between "---" lines followed by a body. task() gives its path
  // in the project.
  write_file(task("T-001"), "---\nid: T-001\ntitle: Ship it\nstatus: todo\npriority: high\n---\nBody text\n");
  // A false preview and a null key are accepted on a read-only tool, and the call runs normally.
  auto answer = call_tool("task.read", {{"id", "T-001"}, {"preview", false}, {"idempotency_key", nullptr}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  auto shown = json::parse(answer.text);
  // A read result has kind "read", with the front matter under output.metadata and the text after
  // it under output.body.
  EXPECT_EQ(shown["kind"], "read");
  EXPECT_EQ(shown["output"]["metadata"]["title"], "Ship it");
  EXPECT_EQ(shown["output"]["body"], "Body text\n");
}

}  // namespace
}  // namespace vostrel::e2e
