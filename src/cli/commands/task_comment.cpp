// The `task comment` group and its four subcommands.
#include "cli/commands/task_comment.h"

#include <fmt/format.h>

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/output/json.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "ops/tasks/comment_add.h"
#include "ops/tasks/comment_delete.h"
#include "ops/tasks/comment_list.h"
#include "ops/tasks/comment_update.h"

namespace vostrel::cli::commands::task {

namespace {

// Returns the member as text, or `otherwise` when the key is missing or holds anything but a
// string, e.g. {"author": 7} with "?" gives "?".
std::string text_member(const nlohmann::json& object, const char* key, std::string_view otherwise) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::string(otherwise);
  return it->get<std::string>();
}

}  // namespace

// Sends "comment.add" with author only when --author was given; like the other changing
// subcommands here, preview is fixed to false.
error::CliResult comment_add(const CommentProject& project, bool json, const args::CommentAddArgs& a) {
  using In = ops::tasks::CommentAddInput;
  auto input =
      OpInput<In>().set(&In::task_id, a.task_id).set(&In::body, a.body).set_given(&In::author, a.author);
  return mutate::run(project, "comment.add", input.json(), {a.idempotency_key, false}, json);
}

// The subcommand is named edit but the operation is "comment.update".
error::CliResult comment_edit(const CommentProject& project, bool json, const args::CommentEditArgs& a) {
  using In = ops::tasks::CommentUpdateInput;
  auto input =
      OpInput<In>().set(&In::task_id, a.task_id).set(&In::comment_id, a.comment_id).set(&In::body, a.body);
  return mutate::run(project, "comment.update", input.json(), {a.idempotency_key, false}, json);
}

error::CliResult comment_delete(const CommentProject& project, bool json, const args::CommentDeleteArgs& a) {
  using In = ops::tasks::CommentDeleteInput;
  auto input = OpInput<In>().set(&In::task_id, a.task_id).set(&In::comment_id, a.comment_id);
  return mutate::run(project, "comment.delete", input.json(), {a.idempotency_key, false}, json);
}

// Builds one line per array element, so the output has as many lines as the array has elements.
std::string comment_lines(const nlohmann::json& comments) {
  std::string out;
  // Anything but an array yields an empty string, so nothing is printed.
  if (!comments.is_array()) return out;
  for (const auto& comment : comments) {
    // A non-object element is read as an empty object, so it still prints, as "[] ?: " followed by
    // a newline.
    const nlohmann::json& c = comment.is_object() ? comment : nlohmann::json::object();
    out += fmt::format("[{}] {}: {}\n", text_member(c, "created_at", ""), text_member(c, "author", "?"),
                       text_member(c, "body", ""));
  }
  return out;
}

error::CliResult comment_list(const CommentProject& project, bool json, const args::CommentListArgs& a) {
  // The project context opens before any operation runs; a failure to open is returned at once.
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  using In = ops::tasks::CommentListInput;
  auto input = OpInput<In>().set(&In::task_id, a.task_id);
  // Runs through run_read instead of the mutating runner, so list takes no idempotency key.
  auto output = common::run_read(*ctx, registry, "comment.list", input.json(), "comment.list");
  if (!output) return error::fail(output.error());
  // JSON mode emits the operation output as it is; only text mode goes through comment_lines and
  // terminal_safe.
  if (json) return output::emit_json(*output);
  // Stored text on a terminal: no control sequences get through.
  return common::print(output::terminal_safe(comment_lines(*output)));
}

namespace {

const tree::Registration kGroup({.path = {"task", "comment"},
                                 .order = 7,
                                 .about = "Per-task comment thread"});

// Same helper as in the checklist commands, kept local to this file.
void add_key(CLI::App& app, std::optional<std::string>& key) {
  argparse::add_text(app, "--idempotency-key", key, "IDEMPOTENCY_KEY");
}

const tree::Registration kAdd({
    .path = {"task", "comment", "add"},
    .order = 1,
    .about = "Append a comment",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::CommentAddArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "--body", a.body, "BODY");
          argparse::add_text(app, "--author", a.author, "AUTHOR");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return comment_add(inv.project, inv.json, *p); });
        },
});

const tree::Registration kEdit({
    .path = {"task", "comment", "edit"},
    .order = 2,
    .about = "Update a comment's body",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::CommentEditArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "comment_id", a.comment_id, "COMMENT_ID");
          argparse::add_required_text(app, "--body", a.body, "BODY");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return comment_edit(inv.project, inv.json, *p); });
        },
});

// delete takes order 3 here, and list takes order 4.
const tree::Registration kDelete({
    .path = {"task", "comment", "delete"},
    .order = 3,
    .about = "Delete a comment",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::CommentDeleteArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "comment_id", a.comment_id, "COMMENT_ID");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return comment_delete(inv.project, inv.json, *p); });
        },
});

const tree::Registration kList({
    .path = {"task", "comment", "list"},
    .order = 4,
    .about = "List comments for a task",
    .setup =
        [](tree::Command& command) {
          // The only argument is the positional task id.
          auto& a = command.args<args::CommentListArgs>();
          argparse::add_required_text(command.app(), "task_id", a.task_id, "TASK_ID");
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return comment_list(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
