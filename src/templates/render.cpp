#include "templates/render.h"

#include <optional>
#include <set>
#include <utility>

#include "parser/frontmatter.h"
#include "parser/task_writer.h"

namespace vostrel::templates::render {

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The length of the placeholder starting at `at`, its name in `name`; 0 when
// none starts there.
std::size_t placeholder_at(std::string_view text, std::size_t at, std::string_view& name) {
  if (text.substr(at, 2) != "{{") return 0;
  std::size_t end = at + 2;
  if (end >= text.size() || !is_name_start(text[end])) return 0;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (text.substr(end, 2) != "}}") return 0;
  name = text.substr(at + 2, end - at - 2);
  return end + 2 - at;
}

// Calls `on_text` with each run of plain text and `on_name` with each
// placeholder's name, in order, while they return true; false when one
// returned false.
template <class OnText, class OnName>
bool scan(std::string_view text, OnText on_text, OnName on_name) {
  std::size_t plain = 0;
  std::size_t at = text.find("{{");
  while (at != std::string_view::npos) {
    std::string_view name;
    if (const std::size_t length = placeholder_at(text, at, name)) {
      if (!on_text(text.substr(plain, at - plain)) || !on_name(name)) return false;
      plain = at + length;
      at = text.find("{{", plain);
    } else {
      at = text.find("{{", at + 1);
    }
  }
  return on_text(text.substr(plain));
}

// A render's output, held to its limit: a piece that would pass the limit
// is refused. A counting output keeps no text, only its size.
class Output {
 public:
  // Keeps the text in a buffer of `size` bytes, or only counts when `size`
  // is nothing.
  Output(std::size_t limit, std::optional<std::size_t> size) : limit_(limit), keep_(size.has_value()) {
    if (size) text_.reserve(*size);
  }

  // The bytes the output may still take.
  std::size_t room() const { return limit_ - size_; }

  std::size_t size() const { return size_; }

  // Appends `piece`; false, with nothing appended, when it does not fit.
  bool append(std::string_view piece) {
    if (piece.size() > room()) return false;
    size_ += piece.size();
    if (keep_) text_.append(piece);
    return true;
  }

  std::string take() && { return std::move(text_); }

 private:
  std::size_t limit_;
  bool keep_;
  std::size_t size_ = 0;
  std::string text_;
};

// The output `fill` writes into an Output: counted first, so that a render
// past the limit is refused before a byte is kept, then written into a
// buffer of exactly its size. Nothing when it passes `limit`.
template <class Fill>
std::optional<std::string> bounded(std::size_t limit, Fill fill) {
  Output count(limit, std::nullopt);
  if (!fill(count)) return std::nullopt;
  Output out(limit, count.size());
  if (!fill(out)) return std::nullopt;
  return std::move(out).take();
}

// Appends `text` with its placeholders filled to `out`; false when the
// output passes its limit.
bool fill(Output& out, std::string_view text, const std::map<std::string, std::string>& vars) {
  return scan(
      text, [&](std::string_view plain) { return out.append(plain); },
      [&](std::string_view name) {
        const auto it = vars.find(std::string(name));
        return it == vars.end() || out.append(it->second);
      });
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// True for what may follow a whole value on its line: blanks, then nothing
// or a comment.
bool is_value_tail(std::string_view tail) {
  std::size_t n = 0;
  while (n < tail.size() && is_blank(tail[n])) ++n;
  return n == tail.size() || (n > 0 && tail[n] == '#');
}

// Where a front-matter line's value starts, after its indentation, any "- "
// list entries and a "key:" with a blank after it; and the column of the
// last entry or key, which the lines of a block scalar opened there are
// indented past; and the key when it stands at the top of the block. Nothing
// for a line with neither (a comment, a line of a block scalar).
struct ValueStart {
  std::size_t at = 0;
  std::size_t column = 0;
  std::optional<std::string_view> top_key;
};

std::optional<ValueStart> value_start(std::string_view line) {
  std::size_t at = indentation(line);
  std::optional<ValueStart> found;
  while (line.substr(at, 2) == "- ") {
    const std::size_t column = at;
    at += 2;
    while (at < line.size() && line[at] == ' ') ++at;
    found = ValueStart{at, column, std::nullopt};
  }
  std::size_t colon = line.find(':', at);
  while (colon != std::string_view::npos && colon + 1 < line.size() && !is_blank(line[colon + 1])) {
    colon = line.find(':', colon + 1);
  }
  if (colon == std::string_view::npos || colon == at || colon + 1 == line.size()) return found;
  // Quoted and flow keys are left alone, and so is a "#" that starts a comment.
  const std::string_view key = line.substr(at, colon - at);
  if (std::string_view("#'\"[{").find(key.front()) != std::string_view::npos) return found;
  if (key.find(" #") != std::string_view::npos || key.find("\t#") != std::string_view::npos) return found;
  std::size_t value = colon + 1;
  while (value < line.size() && is_blank(line[value])) ++value;
  std::optional<std::string_view> top_key;
  if (at == 0) top_key = key;
  return ValueStart{value, at, top_key};
}

// A whole value as the task writer writes it, by the key it stands under at
// the top of the block (none for a list item or a nested key) and the
// placeholder's name: each is quoted once however often it stands, as a
// template may hold one placeholder a hundred thousand times.
using Written = std::map<std::pair<std::optional<std::string_view>, std::string_view>, std::optional<std::string>>;

// Appends the front-matter block of a task template, line by line, to
// `out`; false when the output passes its limit.
bool fill_front_matter(Output& out, std::string_view yaml, const std::map<std::string, std::string>& vars,
                       Written& written) {
  std::optional<std::size_t> block_column;  // set while inside a block scalar
  while (!yaml.empty()) {
    const std::size_t lf = yaml.find('\n');
    const std::string_view line = yaml.substr(0, lf == std::string_view::npos ? yaml.size() : lf + 1);
    yaml.remove_prefix(line.size());
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
    const std::string_view ending = line.substr(content.size());

    if (block_column) {
      const std::size_t indent = indentation(content);
      if (indent == content.size() || indent > *block_column) {
        if (!fill(out, line, vars)) return false;
        continue;
      }
      block_column.reset();
    }
    const auto start = value_start(content);
    if (!start) {
      if (!fill(out, line, vars)) return false;
      continue;
    }
    const std::string_view value = content.substr(start->at);
    std::string_view name;
    if (const std::size_t length = placeholder_at(value, 0, name);
        length != 0 && is_value_tail(value.substr(length))) {
      if (!fill(out, content.substr(0, start->at), vars)) return false;
      if (const auto it = vars.find(std::string(name)); it != vars.end()) {
        // Quoted within the room left, so a value never takes more; the room
        // only shrinks, so a value once too large for it stays so.
        auto [at, fresh] = written.try_emplace({start->top_key, name});
        if (fresh) {
          at->second = start->top_key ? parser::task::yaml_value_of_key(*start->top_key, it->second, out.room())
                                      : parser::task::yaml_scalar_within(it->second, out.room());
        }
        if (!at->second || !out.append(*at->second)) return false;
      }
      if (!out.append(value.substr(length)) || !out.append(ending)) return false;
      continue;
    }
    if (!fill(out, line, vars)) return false;
    if (value.starts_with('|') || value.starts_with('>')) block_column = start->column;
  }
  return true;
}

}  // namespace

std::vector<std::string> discover_variables(std::string_view text) {
  std::set<std::string> names;
  scan(
      text, [](std::string_view) { return true; },
      [&](std::string_view name) {
        names.emplace(name);
        return true;
      });
  return {names.begin(), names.end()};
}

std::optional<std::string> render(std::string_view text, const std::map<std::string, std::string>& vars,
                                  std::size_t limit) {
  return bounded(limit, [&](Output& out) { return fill(out, text, vars); });
}

std::optional<std::string> render_task(std::string_view text, const std::map<std::string, std::string>& vars,
                                       std::size_t limit) {
  const auto split = parser::frontmatter::split(text);
  if (split.kind != parser::frontmatter::SplitKind::Block) return render(text, vars, limit);
  const std::size_t yaml_at = static_cast<std::size_t>(split.yaml.data() - text.data());
  Written written;
  return bounded(limit, [&](Output& out) {
    return fill(out, text.substr(0, yaml_at), vars) && fill_front_matter(out, split.yaml, vars, written) &&
           fill(out, text.substr(yaml_at + split.yaml.size()), vars);
  });
}

}  // namespace vostrel::templates::render
