// The read commands a project that can only be read must answer as its
// owner's writable copy does, and their output made comparable between two
// runs. Header-only.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vostrel::test {

// Each command's arguments after `--project <root>`.
inline const std::vector<std::vector<std::string>>& read_commands() {
  static const std::vector<std::vector<std::string>> commands{
      {"status"}, {"task", "show", "T-001"}, {"task", "list"},     {"doc", "show", "intro.md"},
      {"export"}, {"index-stats"},           {"search", "alerts"}, {"graph"},
  };
  return commands;
}

// `out` as two runs of one read command print it alike: a task's time in
// its status moves on between them.
inline std::string comparable_output(const std::string& out) {
  auto value = nlohmann::json::parse(out, nullptr, false);
  if (value.is_discarded()) return out;
  if (value.is_object()) value.erase("seconds_in_status");
  return value.dump(1);
}

}  // namespace vostrel::test
