/*
 * Builds the command parser from the static command table and turns one parse into either a
 * finished answer (help, version, usage error) or the chosen command's action with the global
 * options. The constructor creates only names and help lines and orders them; `parse` runs each
 * reachable command's setup through `prepare`, then lets CLI11 parse, then maps CLI11's exceptions
 * to outputs with "did you mean" tips from suggest. The global options share counters and the
 * `cli_` record across every node, so the tree, not a node, holds the parse state, and a Tree is
 * meant for one parse.
 */
#include "cli/tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/argparse.h"
#include "cli/output/text.h"
#include "cli/suggest.h"

namespace vostrel::cli::tree {

namespace {

// A function-local static is built on first use, so Registration constructors running from other
// files' static initialisers never touch a vector not yet constructed.
std::vector<CommandEntry>& table() {
  static std::vector<CommandEntry> entries;
  return entries;
}

// A broken table is a programming error, so the process aborts instead of reporting a usage error.
[[noreturn]] void bad_tree(const std::string& what) {
  std::fprintf(stderr, "vostrel-cli: broken command tree: %s\n", what.c_str());
  std::abort();
}

std::string joined(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& name : path) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The selected subcommands from the root down, root first.
std::vector<CLI::App*> selected_chain(CLI::App& root) {
  // CLI11 lists the subcommands chosen under each node; the first at each level is followed down
  // until a node has none.
  std::vector<CLI::App*> chain{&root};
  while (true) {
    auto selected = chain.back()->get_subcommands();
    if (selected.empty()) return chain;
    chain.push_back(selected.front());
  }
}

// Counts one more use of a global option and refuses the second one,
// wherever in the command line the two uses are.
void count_use(int& count, int added, const CLI::Option& option) {
  // Each node declares its own copy of a global option, so the count lives in the tree: `--json
  // task list --json` counts 2 and is refused even though two different nodes took the two uses.
  count += added;
  if (count > 1) argparse::throw_repeated(option);
}

}  // namespace

Registration::Registration(CommandEntry entry) { table().push_back(std::move(entry)); }

const std::vector<CommandEntry>& registered() { return table(); }

Tree::Tree(std::string program, const std::vector<CommandEntry>& entries)
    : program_(std::move(program)), root_(std::make_unique<CLI::App>(kAbout, program_)) {
  root_->formatter(formatter_);
  root_->set_help_flag("-h,--help", "Print help");
  root_->set_version_flag("-V,--version", std::string(kProgramName) + " " + kVersion, "Print version");
  // Exactly one subcommand: `vostrel-cli` alone fails with a RequiredError that `parse` turns into
  // help.
  root_->require_subcommand(1, 1);
  nodes_[root_.get()].is_group = true;
  apps_.push_back(root_.get());

  std::vector<const CommandEntry*> ordered;
  for (const auto& entry : entries) ordered.push_back(&entry);
  // Shorter paths first, so every parent is added before its children; among siblings `order` sets
  // the help order, and the stable sort keeps registration order for equal orders.
  std::stable_sort(ordered.begin(), ordered.end(), [](const CommandEntry* a, const CommandEntry* b) {
    if (a->path.size() != b->path.size()) return a->path.size() < b->path.size();
    return a->order < b->order;
  });

  // The empty path names the root, so a one-element path finds it as its parent.
  std::map<std::vector<std::string>, CLI::App*> by_path{{{}, root_.get()}};
  for (const CommandEntry* entry : ordered) {
    if (entry->path.empty()) bad_tree("a command without a name");
    std::vector<std::string> parent_path(entry->path.begin(), entry->path.end() - 1);
    auto parent = by_path.find(parent_path);
    if (parent == by_path.end()) bad_tree("no parent for `" + joined(entry->path) + "`");
    // "help" is refused as a name because every group later gets its own `help` subcommand.
    if (by_path.contains(entry->path) || entry->path.back() == "help") {
      bad_tree("`" + joined(entry->path) + "` registered twice");
    }
    // Having a child makes the parent a group, whether or not it has a setup.
    nodes_.at(parent->second).is_group = true;
    CLI::App* app = parent->second->add_subcommand(entry->path.back(), entry->about);
    Node& node = nodes_[app];
    node.entry = entry;
    node.command = std::make_unique<Command>(*app);
    apps_.push_back(app);
    by_path[entry->path] = app;
  }

  // Help subcommands are added only after all registered children, so `help` is listed last in
  // each group.
  std::vector<CLI::App*> groups;
  for (CLI::App* app : apps_) {
    const Node& node = nodes_.at(app);
    // Without a setup there is no action: such a command must be a group.
    if (!node.is_group && !node.entry->setup) bad_tree("`" + path_of(*app) + "` has no subcommands");
    if (node.is_group) groups.push_back(app);
  }
  for (CLI::App* group : groups) add_help_subcommand(*group);
}

// Runs at most once per node; `prepared` guards against a name that appears twice in the
// arguments.
void Tree::prepare(CLI::App& app, Node& node) {
  if (node.prepared) return;
  node.prepared = true;
  if (node.is_help) {
    // The positional names are stored in a record owned by the node's Command, so `help_names`
    // stays valid as long as the tree.
    auto& names = node.command->args<std::vector<std::string>>();
    app.add_option("command", names, "The subcommand whose help message to display")->type_name("COMMAND");
    node.help_names = &names;
    add_globals(app);
    return;
  }
  if (node.entry != nullptr && node.entry->setup) node.entry->setup(*node.command);
  // The action is known only after the setup ran, so these two checks cannot be made in the
  // constructor.
  bool has_action = node.command && node.command->action();
  if (has_action && node.is_group) bad_tree("`" + path_of(app) + "` has both an action and subcommands");
  if (!has_action && !node.is_group) bad_tree("`" + path_of(app) + "` has no subcommands");
  add_globals(app);
  // A command with a setup but no action is a group, and like the root it must be given exactly
  // one subcommand.
  if (node.command && !has_action) app.require_subcommand(1, 1);
}

void Tree::add_globals(CLI::App& app) {
  app.add_option(
         "--project",
         [this, &app](const CLI::results_t& results) {
           // TakeAll hands every value in one call, so `results.size()` is the number of uses; a
           // second value throws here before `front()` is kept.
           count_use(project_count_, static_cast<int>(results.size()), *app.get_option("--project"));
           cli_.project = std::filesystem::path(results.front());
           return true;
         },
         "Project root. Defaults to walking up from CWD looking for `.vostrel/project.json`")
      ->type_name("PATH")
      ->type_size(1)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag_function(
         "--json",
         [this, &app](std::int64_t count) {
           count_use(json_count_, static_cast<int>(count), *app.get_option("--json"));
           cli_.json = true;
         },
         "Emit JSON instead of pretty output. Auto-engages when stdout is a pipe")
      ->disable_flag_override();
  app.add_flag_function(
         "-v,--verbose",
         [this, &app](std::int64_t count) {
           count_use(verbose_count_, static_cast<int>(count), *app.get_option("--verbose"));
           cli_.verbose = true;
         },
         "Verbose logging to stderr")
      ->disable_flag_override();
}

void Tree::add_help_subcommand(CLI::App& group) {
  CLI::App* help = group.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  Node& node = nodes_[help];
  node.command = std::make_unique<Command>(*help);
  node.is_help = true;
  apps_.push_back(help);
}

std::string Tree::path_of(const CLI::App& app) const {
  std::vector<std::string> names;
  // Walks up parents until the root and prepends the program name: for `create` under `task` this
  // gives "vostrel-cli task create".
  for (const CLI::App* at = &app; at != nullptr && at != root_.get(); at = at->get_parent()) {
    names.insert(names.begin(), at->get_name());
  }
  names.insert(names.begin(), program_);
  return joined(names);
}

std::string Tree::help_text(CLI::App& app) const {
  return formatter_->make_help(&app, path_of(app), CLI::AppFormatMode::Normal);
}

Outcome Tree::parser_error(CLI::App& app, const std::string& message, const std::optional<std::string>& tip) {
  Outcome outcome;
  outcome.exit_status = 2;
  // The message and the tip may echo an argument back: each stays one line.
  outcome.err = "error: " + output::single_line_safe(message) + "\n\n";
  if (tip) outcome.err += "  tip: " + output::single_line_safe(*tip) + "\n\n";
  outcome.err += formatter_->make_usage(&app, path_of(app));
  outcome.err += "\nFor more information, try '--help'.\n";
  return outcome;
}

Outcome Tree::help_request(CLI::App& help_app) {
  CLI::App* target = help_app.get_parent();
  // Each name walks one level down from the group that owns `help`: `task help create` starts at
  // `task` and ends at `create`; no names prints the group's own help.
  for (const auto& name : *nodes_.at(&help_app).help_names) {
    CLI::App* next = nullptr;
    // An empty filter lists all subcommands, selected or not.
    for (CLI::App* sub : target->get_subcommands({})) {
      if (sub->get_name() == name) next = sub;
    }
    if (next == nullptr) {
      std::vector<std::string> candidates;
      for (CLI::App* sub : target->get_subcommands({})) candidates.push_back(sub->get_name());
      auto similar = suggest::closest(name, candidates);
      return parser_error(
          *target, "unrecognized subcommand '" + name + "'",
          similar ? std::optional("a similar subcommand exists: '" + *similar + "'") : std::nullopt);
    }
    target = next;
  }
  Outcome outcome;
  outcome.exit_status = 0;
  outcome.out = help_text(*target);
  return outcome;
}

std::optional<Outcome> Tree::unexpected_argument() {
  auto chain = selected_chain(*root_);
  CLI::App* app = chain.back();
  // From the deepest chosen command upward, the first one holding leftover arguments is the one
  // the stray token belongs to.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!(*it)->remaining().empty()) {
      app = *it;
      break;
    }
  }
  if (app->remaining().empty()) return std::nullopt;
  const std::string token = app->remaining().front();
  std::vector<std::string> candidates;
  // A token starting with "-" is compared with the long names of that command's options, cut at
  // "=" so `--jsno=1` is compared as `--jsno`.
  if (token.rfind("-", 0) == 0) {
    for (const CLI::Option* option : app->get_options()) {
      for (const auto& name : option->get_lnames()) candidates.push_back("--" + name);
    }
    auto similar = suggest::closest(token.substr(0, token.find('=')), candidates);
    return parser_error(
        *app, "unexpected argument '" + token + "' found",
        similar ? std::optional("a similar argument exists: '" + *similar + "'") : std::nullopt);
  }
  // A leftover word on a group is a mistyped subcommand; on a leaf it gets no suggestion.
  if (nodes_.at(app).is_group) {
    for (CLI::App* sub : app->get_subcommands({})) candidates.push_back(sub->get_name());
    auto similar = suggest::closest(token, candidates);
    return parser_error(
        *app, "unrecognized subcommand '" + token + "'",
        similar ? std::optional("a similar subcommand exists: '" + *similar + "'") : std::nullopt);
  }
  return parser_error(*app, "unexpected argument '" + token + "' found", std::nullopt);
}

Outcome Tree::parse(const std::vector<std::string>& arguments) {
  // A command is reached only through its name; the root always is.
  for (CLI::App* app : apps_) {
    // Only nodes whose name appears among the arguments are prepared: `task create --title x`
    // prepares the root, `task`, `create` and any other node named `task` or `create`.
    if (app == root_.get() || std::ranges::find(arguments, app->get_name()) != arguments.end()) {
      prepare(*app, nodes_.at(app));
    }
  }
  // CLI11's vector form of parse takes the arguments in reverse order, consuming them from the
  // back.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    root_->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    Outcome outcome;
    outcome.exit_status = 0;
    outcome.out = root_->help();
    return outcome;
  } catch (const CLI::CallForVersion& version) {
    Outcome outcome;
    outcome.exit_status = 0;
    outcome.out = std::string(version.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& failure) {
    // An unknown argument is the clearest report, whatever else failed.
    if (auto unexpected = unexpected_argument()) return *unexpected;
    CLI::App* app = selected_chain(*root_).back();
    // A RequiredError on a group means it was given without a subcommand (`vostrel-cli task`): its
    // help goes to standard error with status 2.
    bool missing_subcommand =
        dynamic_cast<const CLI::RequiredError*>(&failure) != nullptr && nodes_.at(app).is_group;
    if (missing_subcommand) {
      Outcome outcome;
      outcome.exit_status = 2;
      outcome.err = help_text(*app);
      return outcome;
    }
    return parser_error(*app, failure.what(), std::nullopt);
  }

  CLI::App* chosen = selected_chain(*root_).back();
  const Node& node = nodes_.at(chosen);
  // Only prepared help nodes have `help_names`, so this picks out a chosen `help` subcommand.
  if (node.help_names != nullptr) return help_request(*chosen);
  Outcome outcome;
  // The global options are copied, and the action reads option storage owned by the tree.
  outcome.cli = cli_;
  outcome.action = node.command->action();
  return outcome;
}

}  // namespace vostrel::cli::tree
