// The `doc` commands: show, rewrite the body of, and delete one document of
// the project's docs folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/error.h"

namespace vostrel::cli::args {

struct DocUpdateArgs {
  std::string rel_path;
  std::string body;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

struct DocDeleteArgs {
  std::string rel_path;
  bool preview = false;
  std::optional<std::string> idempotency_key;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::doc {

using ProjectArg = std::optional<std::filesystem::path>;

// Runs "doc.read"; any FS failure (missing, unreadable, outside docs) is
// the not-found error "doc {rel_path}".
error::CliResult show(const ProjectArg& project, bool json, const std::string& rel_path);
// Run "doc.update" / "doc.delete" through the mutating runner.
error::CliResult update(const ProjectArg& project, bool json, const args::DocUpdateArgs& a);
error::CliResult remove(const ProjectArg& project, bool json, const args::DocDeleteArgs& a);

}  // namespace vostrel::cli::commands::doc
