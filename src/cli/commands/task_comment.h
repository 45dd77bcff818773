// `task comment add|edit|delete|list`: the changing subcommands hand one
// comment operation to the mutating runner (never a preview); `list` runs
// "comment.list" and prints the comments itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/error.h"

namespace vostrel::cli::args {

struct CommentAddArgs {
  std::string task_id;
  std::string body;
  std::optional<std::string> author;
  std::optional<std::string> idempotency_key;
};

struct CommentEditArgs {
  std::string task_id;
  std::string comment_id;
  std::string body;
  std::optional<std::string> idempotency_key;
};

struct CommentDeleteArgs {
  std::string task_id;
  std::string comment_id;
  std::optional<std::string> idempotency_key;
};

struct CommentListArgs {
  std::string task_id;
};

}  // namespace vostrel::cli::args

namespace vostrel::cli::commands::task {

using CommentProject = std::optional<std::filesystem::path>;

// "comment.add" with {task_id, body} and "author" only when given.
error::CliResult comment_add(const CommentProject& project, bool json, const args::CommentAddArgs& a);
// "comment.update" with {task_id, comment_id, body}.
error::CliResult comment_edit(const CommentProject& project, bool json, const args::CommentEditArgs& a);
// "comment.delete" with {task_id, comment_id}.
error::CliResult comment_delete(const CommentProject& project, bool json, const args::CommentDeleteArgs& a);
// "comment.list": pretty JSON, or one "[{created_at}] {author}: {body}" line
// per comment (a missing or non-text member: "?" for the author, empty
// otherwise); nothing for an empty list.
error::CliResult comment_list(const CommentProject& project, bool json, const args::CommentListArgs& a);

// The text-mode lines of a comment list (empty for anything but an array).
std::string comment_lines(const nlohmann::json& comments);

}  // namespace vostrel::cli::commands::task
