/*
 * Reads and writes the identity in the per-user settings for `me show`, `me set` and `me clear`,
 * and registers those three commands under a `me` group in the command tree. Each command loads
 * the whole settings with settings::load; set and clear change only the `me` field and write
 * everything back with settings::save, and a failed load or save becomes a Core error. Text output
 * goes through identity_line, which makes the display name and id terminal-safe, while JSON output
 * carries the stored strings. Each registration's run callback forwards the invocation's JSON flag
 * to these functions.
 */
#include "cli/commands/me.h"

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/output/json.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "settings/settings.h"
#include "unicode/unicode.h"

namespace vostrel::cli::commands::me {

namespace {

// Two blanks separate the name from the parenthesised id, so name "Ada" and id "u1" give "Ada
// (u1)\n".
std::string identity_line(const settings::Identity& me) {
  return output::terminal_safe(me.display_name) + "  (" + output::terminal_safe(me.id) + ")\n";
}

// Unlike the text line, this form also carries the avatar tone, and its strings are left as stored
// rather than made terminal-safe.
nlohmann::json identity_json(const settings::Identity& me) {
  return {{"avatar_tone", settings::avatar_tone_json(me.avatar_tone)},
          {"display_name", me.display_name},
          {"id", me.id}};
}

}  // namespace

std::string show_text(const std::optional<settings::Identity>& me) {
  // The hint names both flags because `me set` requires both of them.
  if (!me) return "No identity set. Run `vostrel-cli me set --id <id> --display-name <name>`.\n";
  return identity_line(*me);
}

std::string saved_text(const settings::Identity& me) { return "Identity saved: " + identity_line(me); }

error::CliResult show(bool json) {
  auto loaded = settings::load();
  if (!loaded) return error::fail(error::CliError::core(loaded.error()));
  if (json)
    return output::emit_json({{"me", loaded->me ? identity_json(*loaded->me) : nlohmann::json(nullptr)}});
  return common::print(show_text(loaded->me));
}

error::CliResult set(bool json, const std::string& id, const std::string& display_name) {
  // Trimming comes before the emptiness checks, so a value made only of blanks is rejected as
  // empty.
  const std::string trimmed_id(unicode::trim(id));
  const std::string trimmed_name(unicode::trim(display_name));
  if (trimmed_id.empty()) return error::fail(error::CliError::invalid_input("--id must be non-empty"));
  if (trimmed_name.empty())
    return error::fail(error::CliError::invalid_input("--display-name must be non-empty"));
  auto loaded = settings::load();
  if (!loaded) return error::fail(error::CliError::core(loaded.error()));
  // The new identity replaces the old one as a whole, and the avatar tone cannot be given on the
  // command line.
  settings::Identity me{trimmed_id, trimmed_name,
                        loaded->me ? loaded->me->avatar_tone : settings::AvatarTone::Blue};
  loaded->me = me;
  // When the save fails, nothing is printed and the change exists only in the in-memory copy,
  // which is then dropped.
  if (auto saved = settings::save(*loaded); !saved) return error::fail(error::CliError::core(saved.error()));
  // The reply echoes the trimmed values, not the flags exactly as typed, and leaves out the avatar
  // tone.
  if (json) return output::emit_json({{"display_name", me.display_name}, {"id", me.id}, {"ok", true}});
  return common::print(saved_text(me));
}

error::CliResult clear(bool json) {
  auto loaded = settings::load();
  if (!loaded) return error::fail(error::CliError::core(loaded.error()));
  // Resetting an empty optional does nothing, so with no identity the settings are still saved
  // unchanged and success is reported.
  loaded->me.reset();
  if (auto saved = settings::save(*loaded); !saved) return error::fail(error::CliError::core(saved.error()));
  if (json) return output::emit_json({{"ok", true}});
  return common::print("Identity cleared.\n");
}

namespace {

// The flags of `me set` are parsed into this storage, which is obtained per command through
// command.args.
struct SetArgs {
  std::string id;
  std::string display_name;
};

const tree::Registration kGroup({
    .path = {"me"},
    .order = 13,
    .about = "Manage the per-machine app identity used by \"Assign to me\"",
});

const tree::Registration kShow({
    .path = {"me", "show"},
    .order = 1,
    .about = "Print the current identity (display name + id)",
    .setup =
        [](tree::Command& command) {
          command.on_run([](const tree::Invocation& inv) { return show(inv.json); });
        },
});

const tree::Registration kSet({
    .path = {"me", "set"},
    .order = 2,
    .about = "Set the identity. Both flags required",
    .setup =
        [](tree::Command& command) {
          auto& a = command.args<SetArgs>();
          argparse::add_required_text(command.app(), "--id", a.id, "ID");
          argparse::add_required_text(command.app(), "--display-name", a.display_name, "DISPLAY_NAME");
          // The callback captures the storage's address rather than a copy, because the flags are
          // parsed into it after setup returns and a copy would keep the empty values.
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return set(inv.json, p->id, p->display_name); });
        },
});

const tree::Registration kClear({
    .path = {"me", "clear"},
    .order = 3,
    .about = "Clear the identity",
    .setup =
        [](tree::Command& command) {
          command.on_run([](const tree::Invocation& inv) { return clear(inv.json); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::me
