/*
 * Builds the text view of one read result from its path, body and metadata members, each made
 * terminal_safe before styling, and prints it through write_stdout.
 */
#include "cli/output/task_view.h"

#include "cli/output/stdout.h"
#include "cli/output/text.h"
#include "unicode/unicode.h"

namespace vostrel::cli::output {

namespace {

std::string text_or(const nlohmann::json& object, const char* key, const char* fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return fallback;
  return found->get<std::string>();
}

}  // namespace

std::string format_task_show(const nlohmann::json& read_output) {
  // A missing or non-object read_output leaves metadata null, so only the title "—" and an empty
  // path line are shown.
  nlohmann::json metadata =
      read_output.is_object() ? read_output.value("metadata", nlohmann::json()) : nlohmann::json();
  std::string path = text_or(read_output, "path", "");
  std::string body = text_or(read_output, "body", "");
  std::string title = text_or(metadata, "title", "—");

  std::string out = bold(terminal_safe(title)) + "\n";
  out += dim(terminal_safe(path)) + "\n";
  out += "\n";
  if (metadata.is_object()) {
    for (const auto& [key, value] : metadata.items()) {
      if (key == "title" || value.is_null()) continue;
      std::string label = "  " + terminal_safe(key);
      // Not counting the two-space indent, keys shorter than 14 characters are padded so values
      // line up; "due" gets 11 spaces. Lengths are counted in scalars, not display columns.
      std::size_t length = unicode::count_scalars(label) - 2;
      if (length < 14) label += std::string(14 - length, ' ');
      out += cyan(label) + " " +
             terminal_safe(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
    }
  }
  if (!body.empty()) {
    out += "\n";
    out += dim("---") + "\n";
    out += terminal_safe(body) + "\n";
  }
  return out;
}

void render_task_show(const nlohmann::json& read_output) {
  (void)write_stdout(format_task_show(read_output));
}

}  // namespace vostrel::cli::output
