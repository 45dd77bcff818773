// `template list`, `template new-task`, `template new-doc` and the
// `template` group.
#include "cli/commands/template.h"

#include "cli/argparse.h"
#include "cli/commands/command_context.h"
#include "cli/commands/mutate.h"
#include "cli/commands/op_input.h"
#include "cli/output/json.h"
#include "cli/output/tables.h"
#include "cli/tree.h"
#include "ops/templates/template_inputs.h"
#include "unicode/unicode.h"

namespace vostrel::cli::args {

// When "=" is the last character, eq + 1 equals the size and substr returns an empty value, so
// "x=" gives ("x", ""). Because the npos test comes first, "=v" gets the empty-name error and "v"
// the key=value one.
std::expected<VarPair, std::string> parse_var(std::string_view raw) {
  const std::size_t eq = raw.find('=');
  if (eq == std::string_view::npos) {
    return std::unexpected("expected `key=value`, got `" + std::string(raw) + "`");
  }
  if (eq == 0) return std::unexpected(std::string("variable name must be non-empty"));
  return VarPair{std::string(raw.substr(0, eq)), std::string(raw.substr(eq + 1))};
}

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::template_cmd {

namespace {

// "--var", repeatable, each value split by parse_var while the command line
// is parsed, so a bad pair is a usage error before any project is opened.
void add_var_option(CLI::App& app, std::vector<args::VarPair>& target, const std::string& help) {
  // The callback gets the raw strings and fills `target` itself, so the pairs land in the
  // command's argument struct while parsing. `target` is captured by reference and must outlive
  // the parse.
  auto* option = app.add_option(
      "--var",
      [&target](const CLI::results_t& results) {
        for (const auto& value : results) {
          // UTF-8 is checked before splitting, so a bad byte gets the encoding message rather than
          // a key=value one. A thrown ValidationError stops CLI11's parse.
          if (!unicode::is_valid_utf8(value)) {
            throw CLI::ValidationError("invalid UTF-8 was detected in one or more arguments");
          }
          auto pair = args::parse_var(value);
          if (!pair) {
            throw CLI::ValidationError("invalid value '" + value + "' for '--var <VARS>': " + pair.error());
          }
          // Duplicates are kept here in command-line order; vars_to_map settles them later.
          target.push_back(std::move(*pair));
        }
        // Returning true tells CLI11 the values were accepted.
        return true;
      },
      help);
  option->type_name("VARS");
  // Each occurrence takes exactly one value. TakeAll keeps every occurrence instead of only the
  // last, so `--var a=1 --var b=2` yields two pairs.
  option->type_size(1);
  option->expected(1);
  option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Both instantiate commands share these two options. Their values reach mutate::run together as
// {idempotency_key, preview}.
void add_common_tail(CLI::App& app, bool& preview, std::optional<std::string>& key) {
  argparse::add_flag(app, "--preview", preview);
  argparse::add_text(app, "--idempotency-key", key, "IDEMPOTENCY_KEY");
}

// The kind's heading in bold cyan, its table, then an empty line.
std::string section(const std::string& kind, const nlohmann::json& templates) {
  // Escapes 36 and 1 set cyan and bold. After the heading, 0 resets attributes and 39 the
  // foreground, so the table starts unstyled.
  return "\x1b[36m\x1b[1m" + kind + " templates\x1b[0m\x1b[39m\n" +
         output::render_template_table(templates).to_string() + "\n\n";
}

}  // namespace

nlohmann::json vars_to_map(const std::vector<args::VarPair>& vars) {
  // Starts as an object, so no pairs yields {} and the operation always receives "vars" as an
  // object.
  nlohmann::json out = nlohmann::json::object();
  // operator[] overwrites, so `a=1` then `a=2` leaves {"a":"2"}.
  for (const auto& [name, value] : vars) out[name] = value;
  return out;
}

error::CliResult list(const ProjectArg& project, bool json, const std::optional<std::string>& kind) {
  // The project is opened before --kind is looked at. On a folder with no project, a bad kind
  // therefore reports the missing project instead.
  auto ctx = common::open_context(project);
  if (!ctx) return error::fail(ctx.error());
  auto registry = ops::registry::default_registry();
  // This order is also the section order in both outputs.
  std::vector<std::string> kinds{"task", "doc"};
  if (kind) {
    if (*kind != "task" && *kind != "doc") {
      return error::fail(error::CliError::invalid_input("--kind must be task or doc, got `" + *kind + "`"));
    }
    kinds = {*kind};
  }
  nlohmann::json results = nlohmann::json::object();
  for (const auto& k : kinds) {
    using In = ops::templates_ops::TemplateListInput;
    // One read per kind, each input carrying only that kind.
    auto input = OpInput<In>().set(&In::kind, k);
    auto output = common::run_read(*ctx, registry, "template.list", input.json(), "template.list");
    // The first failed read returns at once, before anything has been printed.
    if (!output) return error::fail(output.error());
    results[k] = std::move(*output);
  }
  // JSON keys each output by its kind; with --kind task the object holds only "task".
  if (json) return output::emit_json(results);
  std::string text;
  // Sections follow the same loop order as the reads, so each results[k] is already filled.
  for (const auto& k : kinds) text += section(k, results[k]);
  return common::print(text);
}

error::CliResult new_task(const ProjectArg& project, bool json, const args::TemplateNewTaskArgs& a) {
  using In = ops::templates_ops::TemplateInstantiateTaskInput;
  // OpInput builds the operation's JSON from typed fields. vars is always set, and is {} when no
  // --var was given.
  auto input = OpInput<In>()
                   .set(&In::template_id, a.template_id)
                   .set(&In::title, a.title)
                   .set(&In::vars, vars_to_map(a.vars));
  // Only the project path is passed on, not an opened context. The runner receives the key and the
  // preview flag together as one argument.
  return mutate::run(project, "template.instantiate_task", input.json(), {a.idempotency_key, a.preview},
                     json);
}

error::CliResult new_doc(const ProjectArg& project, bool json, const args::TemplateNewDocArgs& a) {
  using In = ops::templates_ops::TemplateInstantiateDocInput;
  auto input = OpInput<In>()
                   .set(&In::template_id, a.template_id)
                   .set(&In::rel_path, a.rel_path)
                   .set(&In::title, a.title)
                   .set(&In::vars, vars_to_map(a.vars));
  return mutate::run(project, "template.instantiate_doc", input.json(), {a.idempotency_key, a.preview}, json);
}

namespace {

// Registrations are namespace-scope constants, so they are constructed during static
// initialization, before main runs.
const tree::Registration kGroup({.path = {"template"},
                                 .order = 6,
                                 .about = "Template listing + instantiation"});

const tree::Registration kList({
    .path = {"template", "list"},
    .order = 1,
    .about = "List templates",
    .setup =
        [](tree::Command& command) {
          // The storage comes from command.args and is filled by parsing after setup runs. The run
          // callback captures its address, so it reads the parsed value, not a copy taken while
          // still empty.
          auto& kind = command.args<std::optional<std::string>>();
          argparse::add_text(command.app(), "--kind", kind, "KIND",
                             "Restrict to a specific kind. Defaults to both (separate sections)");
          command.on_run(
              [p = &kind](const tree::Invocation& inv) { return list(inv.project, inv.json, *p); });
        },
});

const tree::Registration kNewTask({
    .path = {"template", "new-task"},
    .order = 2,
    .about = "Instantiate a task template",
    .setup =
        [](tree::Command& command) {
          // Same pointer capture as in kList: `a` is read only when the command runs, after every
          // option has been parsed into it.
          auto& a = command.args<args::TemplateNewTaskArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "--template-id", a.template_id, "TEMPLATE_ID");
          argparse::add_required_text(app, "--title", a.title, "TITLE");
          add_var_option(app, a.vars, "Repeat `--var key=value` for each variable");
          add_common_tail(app, a.preview, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return new_task(inv.project, inv.json, *p); });
        },
});

const tree::Registration kNewDoc({
    .path = {"template", "new-doc"},
    .order = 3,
    .about = "Instantiate a doc template",
    .setup =
        [](tree::Command& command) {
          // As in kNewTask, the callback holds a pointer to the parsed struct rather than a copy.
          auto& a = command.args<args::TemplateNewDocArgs>();
          auto& app = command.app();
          argparse::add_required_text(app, "--template-id", a.template_id, "TEMPLATE_ID");
          argparse::add_required_text(app, "--rel-path", a.rel_path, "REL_PATH");
          argparse::add_required_text(app, "--title", a.title, "TITLE");
          add_var_option(app, a.vars, "");
          add_common_tail(app, a.preview, a.idempotency_key);
          command.on_run(
              [p = &a](const tree::Invocation& inv) { return new_doc(inv.project, inv.json, *p); });
        },
});

}  // namespace
}  // namespace vostrel::cli::commands::template_cmd
