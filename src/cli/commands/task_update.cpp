// `task update`.
#include <algorithm>

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/commands/task.h"
#include "cli/tree.h"
#include "ops/tasks/task_read.h"
#include "ops/tasks/task_update.h"

namespace vostrel::cli::commands::task {

namespace {

// A linear scan with exact string equality.
bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The tags task `id` holds now, as "task.read" gives them.
std::expected<std::vector<std::string>, error::CliError> current_tags(
    const ops::context::OperationContext& ctx, const ops::registry::Registry& registry,
    const std::string& id) {
  using Read = ops::tasks::TaskReadInput;
  // Reads the task's current state at run time through "task.read"; a read failure is returned as
  // the error.
  auto read =
      common::run_read(ctx, registry, "task.read", OpInput<Read>().set(&Read::id, id).json(), "task.read");
  if (!read) return std::unexpected(read.error());
  std::vector<std::string> current;
  // A missing metadata object, a non-array tags member or non-string entries give an empty list or
  // are skipped, e.g. tags ["a", 3] gives {"a"}.
  if (read->is_object() && read->contains("metadata")) {
    const auto& metadata = (*read)["metadata"];
    if (metadata.is_object() && metadata.contains("tags") && metadata["tags"].is_array()) {
      for (const auto& tag : metadata["tags"]) {
        if (tag.is_string()) current.push_back(tag.get<std::string>());
      }
    }
  }
  return current;
}

}  // namespace

// Removes first, then appends each added tag not already present, keeping the current order. E.g.
// current {a, b}, add {b, c}, remove {b}: erasing gives {a}, then b and c are appended, giving {a,
// b, c}. A tag both added and removed therefore ends up present and at the end, and a tag repeated
// in add is appended once.
std::vector<std::string> merge_tags(std::vector<std::string> current, const std::vector<std::string>& add,
                                    const std::vector<std::string>& remove) {
  std::erase_if(current, [&](const std::string& tag) { return contains(remove, tag); });
  for (const auto& tag : add) {
    if (!contains(current, tag)) current.push_back(tag);
  }
  return current;
}

// Passing nullopt for tags leaves the tags member out, so the task's tags are not changed.
nlohmann::json update_input(const args::TaskUpdateArgs& a,
                            const std::optional<std::vector<std::string>>& tags) {
  using In = ops::tasks::TaskUpdateInput;
  return OpInput<In>()
      .set(&In::id, a.id)
      .set_given(&In::title, a.title)
      .set_given(&In::description, a.description)
      .set_given(&In::clear_description, a.clear_description)
      .set_given(&In::status, a.status)
      .set_given(&In::priority, a.priority)
      .set_given(&In::story_points, a.story_points)
      .set_given(&In::clear_story_points, a.clear_story_points)
      .set_given(&In::parent_id, a.parent_id)
      .set_given(&In::clear_parent_id, a.clear_parent_id)
      .set_given(&In::due, a.due)
      .set_given(&In::clear_due, a.clear_due)
      .set_given(&In::start_date, a.start)
      .set_given(&In::clear_start_date, a.clear_start)
      .set_given(&In::estimated_completion, a.estimate)
      .set_given(&In::clear_estimated_completion, a.clear_estimate)
      .set_given(&In::assignees, a.assignees)
      .set_given(&In::assign_me, a.assign_me)
      .set_given(&In::depends_on, a.depends_on)
      .set_given(&In::body, a.body)
      .set_given(&In::tags, tags)
      .json();
}

error::CliResult update(const ProjectArg& project, bool json, const args::TaskUpdateArgs& a) {
  // One context and registry serve both the tag read and the update.
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  const mutate::RunOptions options{a.idempotency_key, a.preview};
  // With no tag edits the update runs at once and the current tags are never read.
  if (a.tag_add.empty() && a.tag_remove.empty()) {
    return mutate::run_mutating(*ctx, registry, "task.update", update_input(a, std::nullopt), options, json);
  }
  // The edit applies to the tags the task holds when it runs, whoever
  // changed them last.
  auto with_merged_tags = [&]() -> std::expected<nlohmann::json, error::CliError> {
    // If the read fails, the error is returned before any update input is built.
    auto current = current_tags(*ctx, registry, a.id);
    if (!current) return std::unexpected(current.error());
    return update_input(a, merge_tags(std::move(*current), a.tag_add, a.tag_remove));
  };
  // Gets the input builder instead of a fixed input, so the merge uses the tags read when this
  // update runs.
  return mutate::run_from_current(*ctx, registry, "task.update", with_merged_tags, options, json);
}

namespace {

// The values of repeatable comma-split options; every occurrence adds at
// least one piece, so an empty list means the option was not given.
struct ListOptions {
  std::vector<std::string> assignees;
  std::vector<std::string> depends_on;
};

const tree::Registration kRegistration({
    .path = {"task", "update"},
    .order = 4,
    .about = "Update an existing task",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::TaskUpdateArgs>();
          // A second args record of the same command; its lists are moved into the optional fields
          // only when non-empty.
          auto& lists = command.args<ListOptions>();
          auto& app = command.app();
          using argparse::Split;
          argparse::add_required_text(app, "id", a.id, "ID");
          argparse::add_text(app, "--title", a.title, "TITLE");
          argparse::add_text(app, "--description", a.description, "DESCRIPTION");
          argparse::add_flag(app, "--clear-description", a.clear_description);
          argparse::add_text(app, "--status", a.status, "STATUS");
          argparse::add_text(app, "--priority", a.priority, "PRIORITY");
          argparse::add_u32(app, "--story-points", a.story_points, "STORY_POINTS");
          argparse::add_flag(app, "--clear-story-points", a.clear_story_points);
          argparse::add_text(app, "--parent-id", a.parent_id, "PARENT_ID");
          argparse::add_flag(app, "--clear-parent-id", a.clear_parent_id);
          argparse::add_text(app, "--due", a.due, "DUE");
          argparse::add_flag(app, "--clear-due", a.clear_due);
          argparse::add_text(app, "--start", a.start, "START");
          argparse::add_flag(app, "--clear-start", a.clear_start);
          argparse::add_text(app, "--estimate", a.estimate, "ESTIMATE");
          argparse::add_flag(app, "--clear-estimate", a.clear_estimate);
          // Both repeat with one tag per occurrence and no comma splitting.
          argparse::add_text_list(app, "--tag-add", a.tag_add, "TAG_ADD", Split::None);
          argparse::add_text_list(app, "--tag-remove", a.tag_remove, "TAG_REMOVE", Split::None);
          argparse::add_text_list(app, "--assignees", lists.assignees, "ASSIGNEES", Split::Comma,
                                  "Replace the assignees list. Comma-separated");
          argparse::add_flag(app, "--assign-me", a.assign_me);
          argparse::add_text_list(app, "--depends-on", lists.depends_on, "DEPENDS_ON", Split::Comma,
                                  "Replace the depends_on list. Comma-separated");
          argparse::add_text(app, "--body", a.body, "BODY");
          argparse::add_flag(app, "--preview", a.preview);
          argparse::add_text(app, "--idempotency-key", a.idempotency_key, "IDEMPOTENCY_KEY");
          command.on_run([p = &a, l = &lists](const tree::Invocation& inv) {
            // The only place assignees and depends_on get set, so when the option is left out they
            // stay absent and the lists keep their current values.
            if (!l->assignees.empty()) p->assignees = l->assignees;
            if (!l->depends_on.empty()) p->depends_on = l->depends_on;
            return update(inv.project, inv.json, *p);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
