// The `task checklist` group and its four subcommands.
#include "cli/commands/task_checklist.h"

#include "cli/argparse.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/tree.h"
#include "ops/tasks/checklist_add.h"
#include "ops/tasks/checklist_delete.h"
#include "ops/tasks/checklist_toggle.h"
#include "ops/tasks/checklist_update.h"

namespace vostrel::cli::commands::task {

// Sends {task_id, text} to the mutating runner as "checklist.add"; the second member of the
// options pair is the preview switch, fixed to false, so no checklist subcommand ever asks for a
// preview.
error::CliResult checklist_add(const ChecklistProject& project, bool json, const args::ChecklistAddArgs& a) {
  using In = ops::tasks::ChecklistAddInput;
  auto input = OpInput<In>().set(&In::task_id, a.task_id).set(&In::text, a.text);
  return mutate::run(project, "checklist.add", input.json(), {a.idempotency_key, false}, json);
}

error::CliResult checklist_edit(const ChecklistProject& project, bool json,
                                const args::ChecklistEditArgs& a) {
  using In = ops::tasks::ChecklistUpdateInput;
  // The subcommand is named edit but the operation is "checklist.update"; the task and the item
  // are both addressed by id.
  auto input = OpInput<In>().set(&In::task_id, a.task_id).set(&In::item_id, a.item_id).set(&In::text, a.text);
  return mutate::run(project, "checklist.update", input.json(), {a.idempotency_key, false}, json);
}

error::CliResult checklist_toggle(const ChecklistProject& project, bool json,
                                  const args::ChecklistToggleArgs& a) {
  using In = ops::tasks::ChecklistToggleInput;
  // set_given leaves "done" out of the input when --done was not given, so the operation flips the
  // item; with --done true or false that value is sent.
  auto input =
      OpInput<In>().set(&In::task_id, a.task_id).set(&In::item_id, a.item_id).set_given(&In::done, a.done);
  return mutate::run(project, "checklist.toggle", input.json(), {a.idempotency_key, false}, json);
}

error::CliResult checklist_delete(const ChecklistProject& project, bool json,
                                  const args::ChecklistDeleteArgs& a) {
  using In = ops::tasks::ChecklistDeleteInput;
  auto input = OpInput<In>().set(&In::task_id, a.task_id).set(&In::item_id, a.item_id);
  return mutate::run(project, "checklist.delete", input.json(), {a.idempotency_key, false}, json);
}

namespace {

// Among the `task` children the order values are list 1, show 2, create 3, update 4, delete 5,
// checklist 6 and comment 7.
const tree::Registration kGroup({.path = {"task", "checklist"},
                                 .order = 6,
                                 .about = "Per-task checklist mutations"});

// Shared by the four subcommands, so each gets an optional --idempotency-key bound to its own args
// record.
void add_key(CLI::App& app, std::optional<std::string>& key) {
  argparse::add_text(app, "--idempotency-key", key, "IDEMPOTENCY_KEY");
}

const tree::Registration kAdd({
    .path = {"task", "checklist", "add"},
    .order = 1,
    .about = "Append a checklist item",
    .setup =
        [](tree::Command& command) {
          // The record belongs to the command, and its address is captured by the run callback
          // below, so the values parsed into it are the ones the callback reads.
          auto& a = command.args<args::ChecklistAddArgs>();
          auto& app = command.app();
          // task_id is a required positional argument; --text is a required option.
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "--text", a.text, "TEXT");
          add_key(app, a.idempotency_key);
          // Runs after parsing, so *p already holds every value the options wrote.
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return checklist_add(inv.project, inv.json, *p); });
        },
});

const tree::Registration kEdit({
    .path = {"task", "checklist", "edit"},
    .order = 2,
    .about = "Update a checklist item's text",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::ChecklistEditArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "item_id", a.item_id, "ITEM_ID");
          argparse::add_required_text(app, "--text", a.text, "TEXT");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return checklist_edit(inv.project, inv.json, *p); });
        },
});

const tree::Registration kToggle({
    .path = {"task", "checklist", "toggle"},
    .order = 3,
    .about = "Toggle (or set) a checklist item's done state",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::ChecklistToggleArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "item_id", a.item_id, "ITEM_ID");
          // Takes an explicit boolean value; leaving --done out keeps a.done empty rather than
          // false.
          argparse::add_bool(app, "--done", a.done, "DONE", "Explicit `done` value. Omit to flip");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return checklist_toggle(inv.project, inv.json, *p); });
        },
});

const tree::Registration kDelete({
    .path = {"task", "checklist", "delete"},
    .order = 4,
    .about = "Delete a checklist item",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<args::ChecklistDeleteArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "task_id", a.task_id, "TASK_ID");
          argparse::add_required_text(app, "item_id", a.item_id, "ITEM_ID");
          add_key(app, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return checklist_delete(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::task
