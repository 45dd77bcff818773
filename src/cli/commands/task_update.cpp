// `task update`.
#include <algorithm>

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

void put_flag(nlohmann::json& input, const char* key, bool flag) {
  if (flag) input[key] = true;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<std::string> merge_tags(std::vector<std::string> current,
                                    const std::vector<std::string>& add,
                                    const std::vector<std::string>& remove) {
  std::erase_if(current, [&](const std::string& tag) { return contains(remove, tag); });
  for (const auto& tag : add) {
    if (!contains(current, tag)) current.push_back(tag);
  }
  return current;
}

error::CliResult update(const ProjectArg& project, bool json, const args::TaskUpdateArgs& a) {
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();

  nlohmann::json input = {{"id", a.id}};
  put(input, "title", a.title);
  put(input, "description", a.description);
  put_flag(input, "clear_description", a.clear_description);
  put(input, "status", a.status);
  put(input, "priority", a.priority);
  if (a.story_points) input["story_points"] = *a.story_points;
  put_flag(input, "clear_story_points", a.clear_story_points);
  put(input, "parent_id", a.parent_id);
  put_flag(input, "clear_parent_id", a.clear_parent_id);
  put(input, "due", a.due);
  put_flag(input, "clear_due", a.clear_due);
  put(input, "start_date", a.start);
  put_flag(input, "clear_start_date", a.clear_start);
  put(input, "estimated_completion", a.estimate);
  put_flag(input, "clear_estimated_completion", a.clear_estimate);
  if (a.assignees) input["assignees"] = *a.assignees;
  put_flag(input, "assign_me", a.assign_me);
  if (a.depends_on) input["depends_on"] = *a.depends_on;
  put(input, "body", a.body);

  if (!a.tag_add.empty() || !a.tag_remove.empty()) {
    auto read = common::run_read(*ctx, registry, "task.read", {{"id", a.id}}, "task.read");
    if (!read) return error::fail(read.error());
    std::vector<std::string> current;
    if (read->is_object() && read->contains("metadata")) {
      const auto& metadata = (*read)["metadata"];
      if (metadata.is_object() && metadata.contains("tags") && metadata["tags"].is_array()) {
        for (const auto& tag : metadata["tags"]) {
          if (tag.is_string()) current.push_back(tag.get<std::string>());
        }
      }
    }
    input["tags"] = merge_tags(std::move(current), a.tag_add, a.tag_remove);
  }
  return mutate::run_mutating(*ctx, registry, "task.update", std::move(input),
                              {a.idempotency_key, a.preview}, json);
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
            if (!l->assignees.empty()) p->assignees = l->assignees;
            if (!l->depends_on.empty()) p->depends_on = l->depends_on;
            return update(inv.project, inv.json, *p);
          });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
