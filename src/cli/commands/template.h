// The `template` commands: list the project's templates and make a new task
// or document from one.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/error.h"

namespace vostrel::cli::args {

// One `--var` occurrence: a non-empty name and a value that may be empty.
using VarPair = std::pair<std::string, std::string>;

struct TemplateNewTaskArgs {
  std::string template_id;
  std::string title;
  std::vector<VarPair> vars;  // command-line order
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

struct TemplateNewDocArgs {
  std::string template_id;
  std::string rel_path;
  std::string title;
  std::vector<VarPair> vars;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

// Splits "name=value" at the first "=": nothing trimmed, the value may be
// empty or hold more "=". Failures: "expected `key=value`, got `{raw}`"
// without "=", "variable name must be non-empty" for an empty name.
std::expected<VarPair, std::string> parse_var(std::string_view raw);

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::template_cmd {

using ProjectArg = std::optional<std::filesystem::path>;

// The pairs as one JSON object of strings; a name given twice keeps its
// last value.
nlohmann::json vars_to_map(const std::vector<args::VarPair>& vars);

// Runs "template.list" for "task" then "doc", or for the one `kind` asked
// (exactly "task" or "doc", else invalid input, checked after the project
// is opened); prints nothing unless every run succeeds.
error::CliResult list(const ProjectArg& project, bool json, const std::optional<std::string>& kind);
// Run "template.instantiate_task" / "template.instantiate_doc" through the
// mutating runner, "vars" always sent.
error::CliResult new_task(const ProjectArg& project, bool json, const args::TemplateNewTaskArgs& a);
error::CliResult new_doc(const ProjectArg& project, bool json, const args::TemplateNewDocArgs& a);

}  // namespace vostrel::cli::commands::template_cmd
