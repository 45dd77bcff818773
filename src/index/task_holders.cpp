#include "index/task_holders.h"

#include <filesystem>

#include <fmt/format.h>

namespace vostrel::index::indexer {

std::string own_file_key(std::string_view tasks_folder, std::string_view id) {
  return fmt::format("{}/{}.md", tasks_folder, id);
}

bool listed_before(std::string_view own_file, std::string_view candidate, std::string_view holder) {
  if ((candidate == own_file) != (holder == own_file)) return candidate == own_file;
  return std::filesystem::path(candidate) < std::filesystem::path(holder);
}

std::string duplicate_message(std::string_view id, std::string_view listed) {
  return fmt::format("task id {} is also held by {}, which is listed", id, listed);
}

}  // namespace vostrel::index::indexer
