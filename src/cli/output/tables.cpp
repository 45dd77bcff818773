/*
 * Turns operation JSON into Tables. Each renderer reads members through text_member, which falls
 * back to a placeholder for anything missing or not a string. Cell colours come from fixed maps on
 * the status and priority texts. Non-array input gives the bare header, except for tasks, which
 * show one placeholder row.
 */
#include "cli/output/tables.h"

#include "cli/output/text.h"

namespace vostrel::cli::output {

namespace {

constexpr const char* kMissing = "—";

// The member `key` of `element` when it is a text, else `fallback`.
std::string text_member(const nlohmann::json& element, const char* key, const char* fallback) {
  if (element.is_object()) {
    auto found = element.find(key);
    if (found != element.end() && found->is_string()) return found->get<std::string>();
  }
  return fallback;
}

// Unknown statuses, the "—" placeholder among them, are white.
Color status_color(const std::string& status) {
  if (status == "in-progress") return Color::Blue;
  if (status == "blocked") return Color::Red;
  if (status == "todo") return Color::Grey;
  if (status == "done") return Color::Green;
  return Color::White;
}

Color priority_color(const std::string& priority) {
  if (priority == "critical") return Color::Red;
  if (priority == "high") return Color::Yellow;
  if (priority == "medium") return Color::Blue;
  if (priority == "low") return Color::Grey;
  return Color::White;
}

}  // namespace

Table render_task_table(const nlohmann::json& hits) {
  Table table({"ID", "Title", "Status", "Priority", "Due"});
  // Five centred "—" cells, one per header column, so an empty result still reads as a table.
  if (!hits.is_array() || hits.empty()) {
    std::vector<Cell> row;
    for (int i = 0; i < 5; ++i) row.push_back(Cell{kMissing, std::nullopt, Align::Center});
    table.add_row(std::move(row));
    return table;
  }
  for (const auto& hit : hits) {
    // Status and priority are read once, so each cell's text and its colour come from the same
    // value.
    std::string status = text_member(hit, "status", kMissing);
    std::string priority = text_member(hit, "priority", kMissing);
    // Only the title is shortened to 60 characters; ids and dates are shown whole.
    table.add_row({
        Cell{text_member(hit, "id", "?"), Color::Grey},
        Cell{truncate(text_member(hit, "title", kMissing)), std::nullopt},
        Cell{status, status_color(status)},
        Cell{priority, priority_color(priority)},
        Cell{text_member(hit, "due", kMissing), Color::Grey},
    });
  }
  return table;
}

Table render_theme_table(const nlohmann::json& themes) {
  Table table({"ID", "Name", "Base", "Built-in"});
  if (!themes.is_array()) return table;
  for (const auto& theme : themes) {
    auto builtin = theme.is_object() ? theme.find("builtin") : theme.end();
    // Only a boolean true counts as built-in; a missing, non-boolean or false member shows "no".
    bool is_builtin =
        theme.is_object() && builtin != theme.end() && builtin->is_boolean() && builtin->get<bool>();
    table.add_row({
        Cell{text_member(theme, "id", "?"), Color::Cyan},
        Cell{text_member(theme, "name", kMissing), std::nullopt},
        Cell{text_member(theme, "base", kMissing), std::nullopt},
        is_builtin ? Cell{"yes", Color::Green} : Cell{"no", Color::Yellow},
    });
  }
  return table;
}

Table render_template_table(const nlohmann::json& templates) {
  Table table({"ID", "Label", "Description", "Variables"});
  if (!templates.is_array()) return table;
  for (const auto& entry : templates) {
    // Stays "—" when the member is missing or not an array; an array, even an empty one, replaces
    // it with its string elements joined by ", ", skipping the others.
    std::string variables = kMissing;
    if (entry.is_object()) {
      auto found = entry.find("variables");
      if (found != entry.end() && found->is_array()) {
        variables.clear();
        for (const auto& name : *found) {
          if (!name.is_string()) continue;
          if (!variables.empty()) variables += ", ";
          variables += name.get<std::string>();
        }
      }
    }
    table.add_row({
        Cell{text_member(entry, "id", "?"), Color::Cyan},
        Cell{text_member(entry, "label", kMissing), std::nullopt},
        Cell{truncate(text_member(entry, "description", kMissing)), std::nullopt},
        Cell{variables, Color::Grey},
    });
  }
  return table;
}

}  // namespace vostrel::cli::output
