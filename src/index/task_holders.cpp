/*
 * Builds the row key of an id's own task file, decides which of two files holding one id is
 * listed, and words the error recorded for the file that is not.
 */
#include "index/task_holders.h"

#include <filesystem>

#include <fmt/format.h>

#include "index/files_meta.h"

namespace vostrel::index::indexer {

std::string own_file_key(std::string_view root, std::string_view id) {
  return fmt::format("{}/tasks/{}.md", root, id);
}

bool listed_before(std::string_view own_file, std::string_view candidate, std::string_view holder) {
  // When exactly one of the two is the own file, that one wins; for example, with own file
  // "r/tasks/a.md", a candidate "r/tasks/a.md" beats a holder "r/x/a.md" before any path
  // comparison.
  if ((candidate == own_file) != (holder == own_file)) return candidate == own_file;
  return std::filesystem::path(candidate) < std::filesystem::path(holder);
}

std::string duplicate_message(std::string_view id, std::string_view listed, std::string_view root) {
  return fmt::format("task id {} is also held by {}, which is listed", id, relative_key(listed, root));
}

}  // namespace vostrel::index::indexer
