/*
 * Writes task front matter as YAML text in a fixed key order, quoting scalars only where YAML
 * would otherwise read them as something else. serialize_taskfile builds the whole file with LF
 * ends through the writer helpers, then hands it to with_line_ending. needs_quotes decides whether
 * to quote, and quote_pieces produces the double-quoted form, which quoted_size can measure
 * without building it. Extra entries are turned from JSON back into block YAML by render, which
 * recurses with the indent growing by two per level.
 */
#include "parser/task_writer.h"

#include <algorithm>

#include <fmt/format.h>

#include "parser/writer_parts.h"
#include "parser/yaml/scalar.h"
#include "unicode/unicode.h"

namespace vostrel::parser {

namespace {

// A scalar starting with one of these is quoted, since YAML would read it as an indicator; for
// example -x or [a].
constexpr std::string_view kIndicators = "!\"#%&'*-:>?@`|[]{},";
// Plain words YAML reads as null or booleans; written bare, they would change type on reading
// back.
constexpr std::string_view kReservedWords[] = {"~",   "null", "true", "false", "yes",  "no",    "on",
                                               "off", "Null", "NULL", "True",  "TRUE", "False", "FALSE"};
// The keys the task's own fields are written under; every other key is extra.
const std::initializer_list<std::string_view> kOwnKeys = {
    "id",           "title",      "description", "status",     "priority",
    "story_points", "parent_id",  "due",         "start_date", "estimated_completion",
    "completed_at", "order",      "tags",        "assignees",  "assigned_to",
    "depends_on",   "checklist",  "attachments", "project",    "sprint",
    "epic",         "created_at", "updated_at"};
// A simple (implicit) YAML key must end within 1024 characters; longer keys
// are written in the explicit "? key" form.
constexpr std::size_t kMaxSimpleKeyBytes = 1000;

// Characters YAML reads as line breaks or does not allow unescaped.
bool is_unprintable(char32_t c) {
  // Covers C0 controls (tab and LF included), DEL, C1 controls, U+2028 and U+2029, the byte order
  // mark, and U+FFFE and U+FFFF.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
         c == 0xFFFE || c == 0xFFFF;
}

bool has_unprintable(std::string_view text, bool allow_tab_and_lf) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    // In block-text mode, tab and LF pass, and CR passes only as the first half of CRLF; a lone CR
    // still counts.
    if (allow_tab_and_lf && (c == '\t' || c == '\n')) continue;
    if (allow_tab_and_lf && c == '\r' && pos < text.size() && text[pos] == '\n') continue;
    // decode_next also yields U+FFFD for undecodable input. Bytes other than U+FFFD's own encoding
    // are such input and are not counted.
    if (c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") continue;  // raw invalid byte
    if (is_unprintable(c)) return true;
  }
  return false;
}

bool needs_quotes(std::string_view text) {
  // An empty value is quoted so it reads back as an empty string rather than null.
  if (text.empty()) return true;
  if (kIndicators.find(text.front()) != std::string_view::npos) return true;
  if (std::find(std::begin(kReservedWords), std::end(kReservedWords), text) != std::end(kReservedWords))
    return true;
  // A double quote, hash or colon anywhere forces quotes, as in a:b or issue #4.
  if (text.find_first_of("\"#:") != std::string_view::npos) return true;
  if (text.front() == ' ' || text.back() == ' ') return true;
  if (yaml::is_number_form(text)) return true;
  return has_unprintable(text, false);
}

// Calls `put` with each piece of `text` double-quoted with escapes, in
// order, so that the quoted text can be measured before it is built.
template <class Put>
void quote_pieces(std::string_view text, Put put) {
  put("\"");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    const bool raw_invalid = c == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD";
    if (raw_invalid) {
      put(text.substr(start, pos - start));
    } else if (c == '\r') {
      put("\\r");
    } else if (c == '"') {
      put("\\\"");
    } else if (c == '\\') {
      put("\\\\");
    } else if (c == '\t') {
      put("\\t");
    } else if (c == '\n') {
      put("\\n");
    } else if (c <= 0xFF && is_unprintable(c)) {
      put(fmt::format("\\x{:02x}", static_cast<unsigned>(c)));
    } else if (is_unprintable(c)) {
      put(fmt::format("\\u{:04x}", static_cast<unsigned>(c)));
    } else {
      put(text.substr(start, pos - start));
    }
  }
  put("\"");
}

// `text` quoted, in a buffer of `size` bytes reserved up front (exactly
// what it takes, when measured first).
std::string quote(std::string_view text, std::size_t size) {
  std::string out;
  // yaml_scalar passes only a lower bound, the text size plus two quotes; any escapes simply grow
  // the string past it.
  out.reserve(size);
  quote_pieces(text, [&](std::string_view piece) { out += piece; });
  return out;
}

std::size_t quoted_size(std::string_view text) {
  std::size_t size = 0;
  // Counts the same pieces quote appends, so the result equals the built size: a"b gives 6.
  quote_pieces(text, [&](std::string_view piece) { size += piece.size(); });
  return size;
}

// `text` as it is, when it takes at most `limit` bytes.
std::optional<std::string> unquoted_within(std::string_view text, std::size_t limit) {
  if (text.size() > limit) return std::nullopt;
  return std::string(text);
}

void append_spaces(std::string& out, std::size_t n) { out.append(n, ' '); }

void append_key(std::string& out, std::size_t indent, std::string_view key, const std::string& value_text) {
  const std::string k = task::yaml_scalar(key);
  append_spaces(out, indent);
  // A key whose quoted form exceeds the limit goes on a "? " line. The value then follows ": " on
  // the next line at the same indent.
  if (k.size() > kMaxSimpleKeyBytes) {
    out += "? ";
    out += k;
    out += '\n';
    append_spaces(out, indent);
    out += ": ";
  } else {
    out += k;
    out += ": ";
  }
  // value_text is appended as is. A nested collection's text begins with its own newline, so it
  // continues below the key.
  out += value_text;
}

void render(std::string& out, const nlohmann::json& v, std::size_t indent) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      out += task::yaml_scalar(v.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array:
      // Empty collections use the flow forms [] and {}, because the block forms need at least one
      // entry.
      if (v.empty()) {
        out += "[]";
        return;
      }
      // Example: ["x"] at indent 0 gives a newline, two spaces and "- x". append_extra then writes
      // it as "k: " followed by that text and a newline.
      for (const auto& item : v) {
        out += '\n';
        append_spaces(out, indent + 2);
        out += "- ";
        render(out, item, indent + 2);
      }
      return;
    case nlohmann::json::value_t::object:
      if (v.empty()) {
        out += "{}";
        return;
      }
      for (const auto& [key, item] : v.items()) {
        out += '\n';
        append_key(out, indent + 2, key, task::render_json_as_yaml(item, indent + 2));
      }
      return;
    default:
      // Writes the JSON text of null, booleans and numbers, for example null, true or 12.
      out += v.dump();
      return;  // null, booleans, numbers
  }
}

}  // namespace

namespace writer {

void append_scalar_line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  out += task::yaml_scalar(value);
  out += '\n';
}

void append_description(std::string& out, std::string_view text) {
  // Single-line text, or text holding anything unprintable other than tab, LF and CRLF, goes out
  // as a one-line scalar instead of a block.
  if (text.find('\n') == std::string_view::npos || has_unprintable(text, true)) {
    append_scalar_line(out, "description", text);
    return;
  }
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    // The CR of each CRLF is dropped so block lines hold only content. A lone CR never reaches
    // here, because has_unprintable rejects it.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  out += "description: |";
  // The block's indentation is otherwise taken from its first non-empty
  // line, which must then not start with a blank or a tab.
  auto first = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
  // The indicator 2 states the block's indent explicitly, matching the two spaces written before
  // each line.
  if (first != lines.end() && (first->front() == ' ' || first->front() == '\t')) out += '2';
  // Trailing empty lines are kept ("+"), so the text reads back as written.
  if (lines.back().empty()) out += '+';
  out += '\n';
  // Example: "a\n\n" splits into "a" and "", so the header is "|+", followed by "  a" and a line
  // of two spaces.
  for (std::string_view line : lines) {
    out += "  ";
    out += line;
    out += '\n';
  }
}

void append_extra(std::string& out, const task::Extra& extra,
                  std::initializer_list<std::string_view> own_keys) {
  // Extra is a std::map, so entries come out in key byte order. Keys in own_keys are skipped so no
  // field is written twice.
  for (const auto& [key, value] : extra) {
    if (std::find(own_keys.begin(), own_keys.end(), key) != own_keys.end()) continue;
    append_key(out, 0, key, task::render_json_as_yaml(value, 0));
    out += '\n';
  }
}

}  // namespace writer

namespace task {

std::string yaml_scalar(std::string_view text) {
  // Plain text is returned unchanged; otherwise it is quoted, so yes becomes "yes".
  return needs_quotes(text) ? quote(text, text.size() + 2) : std::string(text);
}

std::optional<std::string> yaml_scalar_within(std::string_view text, std::size_t limit) {
  // Returns nullopt when the written form exceeds limit bytes. Quoted text is measured first, so
  // over-long text is never built.
  if (!needs_quotes(text)) return unquoted_within(text, limit);
  const std::size_t size = quoted_size(text);
  if (size > limit) return std::nullopt;
  return quote(text, size);
}

std::optional<std::string> yaml_value_of_key(std::string_view key, std::string_view text, std::size_t limit) {
  // Own keys other than story_points are read back as text, so their typed-looking values are
  // quoted. story_points and unknown keys keep a number or reserved word bare.
  const bool read_as_text =
      key != "story_points" && std::find(kOwnKeys.begin(), kOwnKeys.end(), key) != kOwnKeys.end();
  const bool typed_word =
      yaml::is_number_form(text) ||
      std::find(std::begin(kReservedWords), std::end(kReservedWords), text) != std::end(kReservedWords);
  // Example: status with true gives "true" in quotes, story_points with 5 gives 5, and an unknown
  // key with null gives bare null.
  if (!read_as_text && typed_word) return unquoted_within(text, limit);
  return yaml_scalar_within(text, limit);
}

std::string render_json_as_yaml(const nlohmann::json& value, std::size_t indent) {
  std::string out;
  render(out, value, indent);
  return out;
}

std::string serialize_taskfile(const TaskFile& file) {
  const TaskMetadata& m = file.metadata;
  std::string out;
  out.reserve(file.body.size() + 256);
  out += "---\n";
  writer::append_scalar_line(out, "id", m.id.str());
  writer::append_scalar_line(out, "title", m.title);
  if (m.description) writer::append_description(out, *m.description);
  // An empty status reads back as "todo"; writing it so keeps files stable.
  writer::append_scalar_line(out, "status", m.status.slug.empty() ? "todo" : m.status.slug);
  out += "priority: ";
  out += to_string(m.priority);
  out += '\n';
  if (m.story_points) out += "story_points: " + std::to_string(*m.story_points) + "\n";
  if (m.parent_id) writer::append_scalar_line(out, "parent_id", m.parent_id->str());
  // Dates and timestamps go out bare in their file forms. Items use format_file here, while their
  // to_json uses format_record.
  if (m.due) out += "due: " + timestamp::format_date(*m.due) + "\n";
  if (m.start_date) out += "start_date: " + timestamp::format_date(*m.start_date) + "\n";
  if (m.estimated_completion) {
    out += "estimated_completion: " + timestamp::format_date(*m.estimated_completion) + "\n";
  }
  if (m.completed_at) out += "completed_at: " + timestamp::format_file(*m.completed_at) + "\n";
  if (m.order) writer::append_scalar_line(out, "order", *m.order);
  // Empty lists are left out; the reader gives an empty list for an absent key, so the metadata
  // reads back equal.
  for (const auto& [key, list] :
       {std::pair<std::string_view, const std::vector<std::string>*>{"tags", &m.tags},
        {"assignees", &m.assignees},
        {"depends_on", &m.depends_on}}) {
    if (list->empty()) continue;
    out += key;
    out += ":\n";
    for (const std::string& item : *list) {
      out += "  - ";
      out += yaml_scalar(item);
      out += '\n';
    }
  }
  if (!m.checklist.empty()) {
    out += "checklist:\n";
    for (const ChecklistItem& item : m.checklist) {
      out += "  - id: " + uuid::to_string(item.id) + "\n";
      out += "    text: " + yaml_scalar(item.text) + "\n";
      out += item.done ? "    done: true\n" : "    done: false\n";
      if (item.completed_at) out += "    completed_at: " + timestamp::format_file(*item.completed_at) + "\n";
    }
  }
  if (!m.attachments.empty()) {
    out += "attachments:\n";
    for (const Attachment& a : m.attachments) {
      out += "  - id: " + uuid::to_string(a.id) + "\n";
      out += "    filename: " + yaml_scalar(a.filename) + "\n";
      out += "    rel_path: " + yaml_scalar(a.rel_path) + "\n";
      out += "    size_bytes: " + std::to_string(a.size_bytes) + "\n";
      if (a.content_type) out += "    content_type: " + yaml_scalar(*a.content_type) + "\n";
      out += "    added_by: " + yaml_scalar(a.added_by) + "\n";
      out += "    added_at: " + timestamp::format_file(a.added_at) + "\n";
    }
  }
  if (m.project) writer::append_scalar_line(out, "project", *m.project);
  if (m.sprint) writer::append_scalar_line(out, "sprint", *m.sprint);
  if (m.epic) writer::append_scalar_line(out, "epic", *m.epic);
  if (m.created_at) out += "created_at: " + timestamp::format_file(*m.created_at) + "\n";
  if (m.updated_at) out += "updated_at: " + timestamp::format_file(*m.updated_at) + "\n";
  // kOwnKeys also lists assigned_to, which has no field of its own, so an extra entry under that
  // key is not written.
  writer::append_extra(out, m.extra, kOwnKeys);
  out += "---\n";
  out += file.body;
  // Everything above is built with LF. The whole text, body included, then goes through
  // with_line_ending with the file's recorded ending.
  return with_line_ending(std::move(out), file.line_ending);
}

}  // namespace task

}  // namespace vostrel::parser
