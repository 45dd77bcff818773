// `task create`.
#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/task.h"
#include "cli/tree.h"

namespace vostrel::cli::commands::task {

namespace {

void put(nlohmann::json& input, const char* key, const std::optional<std::string>& value) {
  if (value) input[key] = *value;
}

void put(nlohmann::json& input, const char* key, const std::vector<std::string>& values) {
  if (!values.empty()) input[key] = values;
}

}  // namespace

error::CliResult create(const ProjectArg& project, bool json, const args::TaskCreateArgs& a) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();

  nlohmann::json input = {{"title", a.title}};
  put(input, "description", a.description);
  put(input, "status", a.status);
  put(input, "priority", a.priority);
  if (a.story_points) input["story_points"] = *a.story_points;
  put(input, "parent_id", a.parent_id);
  put(input, "due", a.due);
  put(input, "start_date", a.start);
  put(input, "estimated_completion", a.estimate);
  put(input, "tags", a.tags);
  put(input, "assignees", a.assignees);
  if (a.assign_me) input["assign_me"] = true;
  put(input, "depends_on", a.depends_on);
  put(input, "body", a.body);
  return mutate::run_mutating(*ctx, registry, "task.create", std::move(input),
                              {a.idempotency_key, a.preview}, json);
}

namespace {

const tree::Registration kRegistration({
    .path = {"task", "create"},
    .order = 3,
    .about = "Create a new task",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::TaskCreateArgs>();
          auto& app = command.app();
          using argparse::Split;
          argparse::add_required_text(app, "--title", a.title, "TITLE");
          argparse::add_text(app, "--description", a.description, "DESCRIPTION");
          argparse::add_text(app, "--status", a.status, "STATUS");
          argparse::add_text(app, "--priority", a.priority, "PRIORITY");
          argparse::add_u32(app, "--story-points", a.story_points, "STORY_POINTS");
          argparse::add_text(app, "--parent-id", a.parent_id, "PARENT_ID");
          argparse::add_text(app, "--due", a.due, "DUE");
          argparse::add_text(app, "--start", a.start, "START");
          argparse::add_text(app, "--estimate", a.estimate, "ESTIMATE");
          argparse::add_text_list(app, "--tag", a.tags, "TAGS", Split::None);
          argparse::add_text_list(app, "--assignees", a.assignees, "ASSIGNEES", Split::Comma,
                                  "Comma-separated list of assignee ids");
          argparse::add_flag(app, "--assign-me", a.assign_me,
                             "Prepend the configured `me.id` (from `vostrel-cli me set`) to assignees");
          argparse::add_text_list(app, "--depends-on", a.depends_on, "DEPENDS_ON", Split::Comma,
                                  "Comma-separated list of task ids this task depends on");
          argparse::add_text(app, "--body", a.body, "BODY");
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          command.on_run([p = &a](const tree::Invocation& inv) { return create(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
