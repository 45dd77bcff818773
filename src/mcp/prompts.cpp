/*
 * Serves six fixed prompts from constexpr tables. Each Prompt points at a static Argument array
 * through a span. list_prompts turns the tables into JSON, and get_prompt resolves one prompt's
 * argument values and substitutes them into the "{{name}}" placeholders of its text. The only
 * inputs are the request's prompt name and arguments.
 */
#include "mcp/prompts.h"

#include <array>
#include <span>
#include <string>

#include <fmt/format.h>

namespace vostrel::mcp::prompts {

namespace {

// required decides only whether absence fails; fallback fills in both an absent optional argument
// and any argument given as something other than a text.
struct Argument {
  std::string_view name;
  std::string_view description;
  bool required;
  std::string_view fallback;  // the value when not given as a text
};

// arguments is a span over one of the static arrays below, so those arrays must stay alive as long
// as kPrompts; an empty {} means the prompt takes none.
struct Prompt {
  std::string_view name;
  std::string_view description;
  std::span<const Argument> arguments;
  std::string_view text;
};

// A required argument's "" fallback is used only when its member is present but is not a text.
constexpr std::array<Argument, 1> kWeekOf{
    {{"week_of", "ISO date of any day in the week (defaults to today).", false, "today"}}};
constexpr std::array<Argument, 1> kDependencyTask{{{"task_id", "UUID of the task to inspect.", true, ""}}};
constexpr std::array<Argument, 1> kParentTask{{{"task_id", "UUID of the parent task.", true, ""}}};
constexpr std::array<Argument, 2> kSprint{
    {{"goal", "One-line sprint goal.", true, ""},
     {"capacity", "Approximate tasks the team can take on (default 8).", false, "8"}}};

// The order here is the listing's order. The texts are plain strings, not format strings, so
// "{{week_of}}" and its like stay literal placeholders. Names must stay distinct, because
// get_prompt keeps the last match.
constexpr std::array<Prompt, 6> kPrompts{{
    {"review-open-tasks",
     "Summarize what's open across todo + in-progress, grouped by priority.",
     {},
     "Call the `search` tool with `query: \"status:in-progress status:todo\"` then group the results by "
     "priority and surface the top 5 with their due dates. Highlight anything blocked."},
    {"find-blocked-work",
     "Surface every blocked task plus what's blocking it via the graph.",
     {},
     "Call the `search` tool with `query: \"status:blocked\"`. For each blocked task, call `task.read` to "
     "inspect the body and `graph.read` with `focus_id: <id>` and `depth: 1` so I can see what's "
     "preventing progress."},
    {"weekly-summary", "List everything shipped in the given week (defaults to this week).", kWeekOf,
     "Call the `search` tool with `query: \"status:done\"` and a `from` / `to` filter for the week "
     "containing {{week_of}}. Return a bullet list of shipped work with one-line summaries."},
    {"task-dependencies", "Walk the depends-on chain for a task.", kDependencyTask,
     "Call `graph.read` with `focus_id: {{task_id}}` and `depth: 2` and `relations: [\"depends-on\"]`. "
     "Describe the dependency chain, noting any cycles or terminal leaves."},
    {"subtask-roll-up", "Summarize a parent task and the status of its subtasks.", kParentTask,
     "Call `task.read` with `id: {{task_id}}` for the parent. Then call `search` with `query: "
     "\"parent:{{task_id}}\"` to enumerate subtasks. For each child, summarize: status, story_points (if "
     "set), checklist progress (N/M done), assignees. Conclude with a roll-up: total subtasks, % done, sum "
     "of story points, any blocked children. Surface anything overdue (due < today)."},
    // The goal is part of the text: the assistant cannot search for it otherwise.
    {"draft-sprint-plan", "Propose a sprint plan covering the goal.", kSprint,
     "Call the `search` tool with the goal \"{{goal}}\" as the query. Of the matching open tasks, propose a "
     "sprint of {{capacity}} tasks ordered by priority and dependency. Flag anything that needs to be "
     "broken down or unblocked first."},
}};

// Searching resumes after each inserted value, so a value that contains the placeholder itself is
// not expanded again and the loop ends: "{{goal}}" replaced by "{{goal}}" leaves one copy per
// original occurrence.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

}  // namespace

// Fallback values are not listed; clients see only name, description and required.
nlohmann::json list_prompts() {
  nlohmann::json prompts = nlohmann::json::array();
  for (const Prompt& prompt : kPrompts) {
    nlohmann::json arguments = nlohmann::json::array();
    for (const Argument& argument : prompt.arguments) {
      arguments.push_back(
          {{"name", argument.name}, {"description", argument.description}, {"required", argument.required}});
    }
    prompts.push_back(
        {{"name", prompt.name}, {"description", prompt.description}, {"arguments", std::move(arguments)}});
  }
  return {{"prompts", std::move(prompts)}};
}

// Returns the prompt's description and one user message whose text content has every argument
// placeholder filled.
McpResult<nlohmann::json> get_prompt(std::string_view name, const nlohmann::json& arguments) {
  const Prompt* prompt = nullptr;
  for (const Prompt& candidate : kPrompts) {
    if (candidate.name == name) prompt = &candidate;
  }
  if (prompt == nullptr) {
    return std::unexpected(error::McpError::invalid_params(fmt::format("unknown prompt: {}", name)));
  }
  // values[i] belongs to prompt->arguments[i]; the substitution loop below relies on this pairing.
  std::vector<std::string> values;
  for (const Argument& argument : prompt->arguments) {
    const nlohmann::json* given = nullptr;
    if (arguments.is_object()) {
      if (auto member = arguments.find(argument.name); member != arguments.end()) given = &*member;
    }
    // For draft-sprint-plan, {"capacity": "5"} gives "5", while {"capacity": 5} falls through to
    // the fallback "8".
    if (given != nullptr && given->is_string()) {
      values.push_back(given->get<std::string>());
    } else if (given == nullptr && argument.required) {
      return std::unexpected(error::McpError::invalid_params(
          fmt::format("prompt `{}` requires argument `{}`", prompt->name, argument.name)));
    } else {
      values.emplace_back(argument.fallback);
    }
  }
  // Applied in definition order, each on the text the earlier ones left.
  std::string text(prompt->text);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // In a format string "{{" emits one "{", so "{{{{{}}}}}" with task_id builds "{{task_id}}". In
    // draft-sprint-plan, a goal containing "{{capacity}}" is later filled by the capacity pass.
    replace_all(text, fmt::format("{{{{{}}}}}", prompt->arguments[i].name), values[i]);
  }
  return nlohmann::json{
      {"description", prompt->description},
      {"messages",
       nlohmann::json::array({{{"role", "user"}, {"content", {{"type", "text"}, {"text", text}}}}})}};
}

}  // namespace vostrel::mcp::prompts
