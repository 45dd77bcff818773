/*
 * Tests the prompt catalog. list_prompts must produce an exact JSON listing, and get_prompt fills
 * each prompt's text from string arguments or from their defaults. get_prompt answers with the
 * description and one user message. Unknown prompt names and missing required arguments come back
 * as invalid-params errors.
 */
#include "mcp/prompts.h"

#include <string>

#include <gtest/gtest.h>

namespace vostrel::mcp::prompts {
namespace {

// The text of the one message of `name` with `arguments`; the call must succeed.
std::string text_of(const std::string& name, const nlohmann::json& arguments) {
  auto prompt = get_prompt(name, arguments);
  EXPECT_TRUE(prompt) << name << ": " << (prompt ? "" : prompt.error().message());
  // On failure the error is logged and an empty text returned, so the case fails on comparison
  // instead of reading a value the result lacks.
  if (!prompt) return {};
  // The path follows the reply shape that AnswersWithOneUserMessageAndTheDescription checks in
  // full.
  return (*prompt)["messages"][0]["content"]["text"].get<std::string>();
}

// The test holds the catalog to six prompts in a fixed order, with task_id and goal required and
// week_of and capacity optional.
TEST(Prompts, ListsTheSixPromptsWithTheirArguments) {
  // nlohmann::json's default object keeps its keys sorted, which is why each entry dumps as
  // arguments, description, name, while the prompts themselves keep their array order.
  EXPECT_EQ(
      list_prompts().dump(),
      R"({"prompts":[)"
      R"({"arguments":[],"description":"Summarize what's open across todo + in-progress, grouped by priority.","name":"review-open-tasks"},)"
      R"({"arguments":[],"description":"Surface every blocked task plus what's blocking it via the graph.","name":"find-blocked-work"},)"
      R"({"arguments":[{"description":"ISO date of any day in the week (defaults to today).","name":"week_of","required":false}],"description":"List everything shipped in the given week (defaults to this week).","name":"weekly-summary"},)"
      R"({"arguments":[{"description":"UUID of the task to inspect.","name":"task_id","required":true}],"description":"Walk the depends-on chain for a task.","name":"task-dependencies"},)"
      R"({"arguments":[{"description":"UUID of the parent task.","name":"task_id","required":true}],"description":"Summarize a parent task and the status of its subtasks.","name":"subtask-roll-up"},)"
      R"({"arguments":[{"description":"One-line sprint goal.","name":"goal","required":true},{"description":"Approximate tasks the team can take on (default 8).","name":"capacity","required":false}],"description":"Propose a sprint plan covering the goal.","name":"draft-sprint-plan"})"
      R"(]})");
}

// A prompt without arguments ignores whatever it is given, as review-open-tasks shows with
// "anything".
TEST(Prompts, FillsPlaceholdersWithTextsAndDefaults) {
  struct Case {
    std::string name;
    nlohmann::json arguments;
    std::string text;
  };
  // Defaults traced here: weekly-summary without week_of says "today", and draft-sprint-plan
  // without capacity says 8. Capacity "12" replaces the 8, but the number 5 falls back to 8. A
  // numeric task_id fills in nothing, and arguments that are not an object leave every default in
  // place.
  const Case cases[] = {
      {"review-open-tasks",
       {{"anything", "ignored"}},
       "Call the `search` tool with `query: \"status:in-progress status:todo\"` then group the results by "
       "priority "
       "and surface the top 5 with their due dates. Highlight anything blocked."},
      {"find-blocked-work", nlohmann::json::object(),
       "Call the `search` tool with `query: \"status:blocked\"`. For each blocked task, call `task.read` to "
       "inspect "
       "the body and `graph.read` with `focus_id: <id>` and `depth: 1` so I can see what's preventing "
       "progress."},
      {"weekly-summary", nlohmann::json::object(),
       "Call the `search` tool with `query: \"status:done\"` and a `from` / `to` filter for the week "
       "containing "
       "today. Return a bullet list of shipped work with one-line summaries."},
      {"weekly-summary",
       {{"week_of", "2025-03-03"}},
       "Call the `search` tool with `query: \"status:done\"` and a `from` / `to` filter for the week "
       "containing "
       "2025-03-03. Return a bullet list of shipped work with one-line summaries."},
      {"task-dependencies",
       {{"task_id", "T-007"}},
       "Call `graph.read` with `focus_id: T-007` and `depth: 2` and `relations: [\"depends-on\"]`. Describe "
       "the "
       "dependency chain, noting any cycles or terminal leaves."},
      {"subtask-roll-up",
       {{"task_id", "T-012"}},
       "Call `task.read` with `id: T-012` for the parent. Then call `search` with `query: \"parent:T-012\"` "
       "to "
       "enumerate subtasks. For each child, summarize: status, story_points (if set), checklist progress "
       "(N/M "
       "done), assignees. Conclude with a roll-up: total subtasks, % done, sum of story points, any blocked "
       "children. Surface anything overdue (due < today)."},
      {"draft-sprint-plan",
       {{"goal", "Ship billing"}},
       "Call the `search` tool with the goal \"Ship billing\" as the query. Of the matching open tasks, "
       "propose a "
       "sprint of 8 tasks ordered by priority and dependency. Flag anything that needs to be broken down or "
       "unblocked first."},
      {"draft-sprint-plan",
       {{"goal", "g"}, {"capacity", "12"}},
       "Call the `search` tool with the goal \"g\" as the query. Of the matching open tasks, propose a "
       "sprint of 12 "
       "tasks ordered by priority and dependency. Flag anything that needs to be broken down or unblocked "
       "first."},
      // Values that are not texts count as not given: the default, or the
      // empty text for a required argument that is present.
      {"draft-sprint-plan",
       {{"goal", "g"}, {"capacity", 5}},
       "Call the `search` tool with the goal \"g\" as the query. Of the matching open tasks, propose a "
       "sprint of 8 "
       "tasks ordered by priority and dependency. Flag anything that needs to be broken down or unblocked "
       "first."},
      {"task-dependencies",
       {{"task_id", 12}},
       "Call `graph.read` with `focus_id: ` and `depth: 2` and `relations: [\"depends-on\"]`. Describe the "
       "dependency chain, noting any cycles or terminal leaves."},
      {"weekly-summary", "not an object",
       "Call the `search` tool with `query: \"status:done\"` and a `from` / `to` filter for the week "
       "containing "
       "today. Return a bullet list of shipped work with one-line summaries."},
  };
  // The name and arguments are streamed so a mismatch shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(text_of(c.name, c.arguments), c.text) << c.name << " " << c.arguments;
}

TEST(Prompts, AnswersWithOneUserMessageAndTheDescription) {
  // The full dump pins the whole reply: the description beside a messages array of exactly one
  // entry, with role user and content of type text.
  auto prompt = get_prompt("task-dependencies", {{"task_id", "T-1"}});
  ASSERT_TRUE(prompt);
  EXPECT_EQ(
      prompt->dump(),
      R"({"description":"Walk the depends-on chain for a task.","messages":[{"content":{"text":"Call `graph.read` with `focus_id: T-1` and `depth: 2` and `relations: [\"depends-on\"]`. Describe the dependency chain, noting any cycles or terminal leaves.","type":"text"},"role":"user"}]})");
}

// Every refusal comes as an error, never as a prompt with an empty placeholder, unlike a required
// argument given a value that is not text.
TEST(Prompts, RefusesUnknownPromptsAndMissingRequiredArguments) {
  struct Case {
    std::string name;
    nlohmann::json arguments;
    std::string message;
  };
  // null arguments are treated like an empty object, and a given optional argument does not stand
  // in for a missing required one. "review-open", a prefix of a real name, is still unknown.
  const Case cases[] = {
      {"review-open", nlohmann::json::object(), "invalid params: unknown prompt: review-open"},
      {"task-dependencies", nlohmann::json::object(),
       "invalid params: prompt `task-dependencies` requires argument `task_id`"},
      {"subtask-roll-up", nullptr, "invalid params: prompt `subtask-roll-up` requires argument `task_id`"},
      {"draft-sprint-plan",
       {{"capacity", "3"}},
       "invalid params: prompt `draft-sprint-plan` requires argument `goal`"},
  };
  for (const auto& c : cases) {
    auto prompt = get_prompt(c.name, c.arguments);
    // The name is streamed so an unexpected success names the prompt.
    ASSERT_FALSE(prompt) << c.name;
    // -32602 is the JSON-RPC invalid params code.
    EXPECT_EQ(prompt.error().code(), -32602);
    EXPECT_EQ(prompt.error().message(), c.message);
  }
}

}  // namespace
}  // namespace vostrel::mcp::prompts
