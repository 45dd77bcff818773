// The command tree of vostrel-cli and the parser's own answers (help,
// version, usage errors).
//
// Adding a command: write one file, src/cli/commands/<name>.cpp, holding the
// command function and one registration at namespace scope:
//
//   namespace vostrel::cli::commands::status {
//   error::CliResult run(const std::optional<std::filesystem::path>& project, bool json) { ... }
//   namespace {
//   const tree::Registration kRegistration({
//       .path = {"status"},                 // {"task", "create"} for a subcommand
//       .order = 2,                         // position among its siblings in the help
//       .about = "Show project info + task counts",
//       .setup = [](tree::Command& command) {
//         // Options: declare them with cli/argparse.h into a record owned by the tree.
//         //   auto& a = command.args<args::TaskCreateArgs>();
//         //   argparse::add_required_text(command.app(), "--title", a.title, "TITLE");
//         command.on_run([](const tree::Invocation& inv) { return run(inv.project, inv.json); });
//       }});
//   }  // namespace
//   }  // namespace vostrel::cli::commands::status
//
// A group (`task`, `doc`, ...) is registered the same way with a setup that
// does not call on_run (or no setup at all); its subcommands name it as the
// first element of their path. Groups demand exactly one subcommand, get a
// `help` subcommand, and print their help on standard error (status 2) when
// given alone. The global options --project, --json and -v/--verbose are added
// to every command by the tree; commands receive them through Invocation.
//
// Registrations run from static initialisers; src/cli/module.cmake links this
// module as a whole archive so that no command file is dropped by the linker.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/args.h"
#include "cli/error.h"

namespace vostrel::cli::tree {

// What the dispatcher hands every command: the global --project path and the
// output mode (true for JSON).
struct Invocation {
  std::optional<std::filesystem::path> project;
  bool json = false;
};

using Action = std::function<error::CliResult(const Invocation&)>;

// One command under construction, handed to its setup function.
class Command {
 public:
  explicit Command(CLI::App& app) : app_(&app) {}

  // The command's parser node, where its options are declared.
  CLI::App& app() { return *app_; }

  // A default-constructed T that lives as long as the tree: the storage the
  // command's options write into and its action reads.
  template <class T>
  T& args() {
    auto record = std::make_shared<T>();
    storage_.push_back(record);
    return *record;
  }

  // What runs when this command is chosen. A command without an action is a
  // group and needs subcommands.
  void on_run(Action action) { action_ = std::move(action); }

  const Action& action() const { return action_; }

 private:
  CLI::App* app_;
  Action action_;
  std::vector<std::shared_ptr<void>> storage_;
};

// One line of the command table: where a command sits and how it is set up.
struct CommandEntry {
  std::vector<std::string> path;                  // names from the root, e.g. {"task", "create"}
  int order = 0;                                  // position among its siblings in the help
  std::string about;                              // the one-line help text
  std::function<void(Command&)> setup = nullptr;  // declares options, sets the action
};

// Adds `entry` to the process-wide command table (static initialisation).
class Registration {
 public:
  explicit Registration(CommandEntry entry);
};

// The command table: every registered command, in registration order.
const std::vector<CommandEntry>& registered();

// What the parser decided.
struct Outcome {
  // Set when the parser answered by itself: print `out` on standard output and
  // `err` on standard error, then exit with this status (0 or 2). An argument
  // that `err` echoes back is made one safe line (output::single_line_safe).
  std::optional<int> exit_status;
  std::string out;
  std::string err;
  // Otherwise the global options and the chosen command's action.
  args::Cli cli;
  Action action;
};

class Tree {
 public:
  // Builds the tree from the command table `entries`. `program` is the name
  // in usage lines (the file name the program was started under). An entry
  // whose parent is missing, a duplicate path, a group without subcommands
  // and a command with both an action and subcommands are programming errors
  // and abort (the last two, for commands with a setup, when the command is
  // first prepared).
  //
  // Only the names and help lines are built here; a command's options are
  // declared (its setup run) by `parse` when its name is one of the
  // arguments, since no other command can be reached, shown or suggested
  // with its options.
  Tree(std::string program, const std::vector<CommandEntry>& entries);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Parses the arguments after the program path. The tree must outlive the
  // returned action, which reads option storage owned by the tree.
  Outcome parse(const std::vector<std::string>& arguments);

 private:
  struct Node {
    const CommandEntry* entry = nullptr;  // null for the root and `help` nodes
    std::unique_ptr<Command> command;
    bool is_group = false;
    bool is_help = false;
    bool prepared = false;
    std::vector<std::string>* help_names = nullptr;  // set for prepared `help` nodes
  };

  // Declares the node's options (its setup, then the global options) once.
  void prepare(CLI::App& app, Node& node);
  void add_globals(CLI::App& app);
  void add_help_subcommand(CLI::App& group);
  Outcome parser_error(CLI::App& app, const std::string& message, const std::optional<std::string>& tip);
  Outcome help_request(CLI::App& help_app);
  // The report of the first argument that no command took, if any.
  std::optional<Outcome> unexpected_argument();
  std::string path_of(const CLI::App& app) const;
  std::string help_text(CLI::App& app) const;

  std::string program_;
  std::shared_ptr<CLI::Formatter> formatter_ = std::make_shared<CLI::Formatter>();
  std::unique_ptr<CLI::App> root_;
  std::map<const CLI::App*, Node> nodes_;
  std::vector<CLI::App*> apps_;  // every node, parents before children
  args::Cli cli_;
  int project_count_ = 0;
  int json_count_ = 0;
  int verbose_count_ = 0;
};

// The root command's fixed texts.
inline constexpr const char* kProgramName = "vostrel-cli";
inline constexpr const char* kVersion = "0.5.0";
inline constexpr const char* kAbout = "Vostrel — local-first project management. Plain files. Real projects.";

}  // namespace vostrel::cli::tree
