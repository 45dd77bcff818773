// `task create`.
#include "ops/tasks/task_create.h"
#include "cli/argparse.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/commands/task.h"
#include "cli/tree.h"

namespace vostrel::cli::commands::task {

// Maps the options onto the "task.create" input. title is always set; every other field goes
// through set_given, so an option left out is left out of the input rather than sent empty.
// --start becomes start_date and --estimate becomes estimated_completion.
nlohmann::json create_input(const args::TaskCreateArgs& a) {
  using In = ops::tasks::TaskCreateInput;
  return OpInput<In>()
      .set(&In::title, a.title)
      .set_given(&In::description, a.description)
      .set_given(&In::status, a.status)
      .set_given(&In::priority, a.priority)
      .set_given(&In::story_points, a.story_points)
      .set_given(&In::parent_id, a.parent_id)
      .set_given(&In::due, a.due)
      .set_given(&In::start_date, a.start)
      .set_given(&In::estimated_completion, a.estimate)
      .set_given(&In::tags, a.tags)
      .set_given(&In::assignees, a.assignees)
      .set_given(&In::assign_me, a.assign_me)
      .set_given(&In::depends_on, a.depends_on)
      .set_given(&In::body, a.body)
      .json();
}

error::CliResult create(const ProjectArg& project, bool json, const args::TaskCreateArgs& a) {
  // Unlike the checklist and comment commands, this passes the --preview flag through to the
  // runner together with the idempotency key.
  return mutate::run(project, "task.create", create_input(a), {a.idempotency_key, a.preview}, json);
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
          // --tag is repeated with one tag per occurrence and no splitting; --assignees and
          // --depends-on split on commas, e.g. "--assignees a,b" gives {"a", "b"}.
          argparse::add_text_list(app, "--tag", a.tags, "TAGS", Split::None);
          argparse::add_text_list(app, "--assignees", a.assignees, "ASSIGNEES", Split::Comma,
                                  "Comma-separated list of assignee ids");
          // Only sets assign_me; prepending the configured id is left to the operation.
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
