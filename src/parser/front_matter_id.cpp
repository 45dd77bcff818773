#include "parser/front_matter_id.h"

#include <yaml.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "parser/frontmatter.h"
#include "parser/yaml/load.h"

namespace vostrel::parser {

namespace {

// What the scan needs of a scalar node, alias targets included.
struct ScalarNode {
  std::string text;     // as written, quotes and tag aside
  bool null = false;    // the reader reads it as null
  bool id_key = false;  // the reader reads it as the text "id"
};

ScalarNode scalar_node(const yaml_event_t& event) {
  const yaml::Value value = yaml::scalar_value(event);
  return {std::string(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length),
          value.is_null(), value.is_string() && value.text == "id"};
}

std::string anchor_name(const yaml_char_t* anchor) {
  return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
}

// Walks libyaml's events for the entries of the root mapping only, so that
// no rule of the full reader (repeated keys, the types of fields) stands
// between a file and the id it gives. Anchors are followed as the reader
// follows them: an anchor names its node once the node is complete, and a
// later anchor of the same name replaces it.
class IdScan {
 public:
  explicit IdScan(std::string_view wanted) : wanted_(wanted) {}

  // False when the YAML cannot be read as a mapping.
  bool take(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        ++documents_;
        return true;
      case YAML_MAPPING_START_EVENT:
      case YAML_SEQUENCE_START_EVENT: {
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        if (depth_ == 0 && documents_ == 1 && !mapping) return false;
        ++depth_;
        open_anchors_.push_back(
            anchor_name(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor));
        return true;
      }
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        --depth_;
        if (!open_anchors_.back().empty()) anchors_.insert_or_assign(open_anchors_.back(), std::nullopt);
        open_anchors_.pop_back();
        if (depth_ == 1) node_done(nullptr);
        return true;
      case YAML_SCALAR_EVENT: {
        if (depth_ == 0 && documents_ == 1) return false;
        const std::string anchor = anchor_name(event.data.scalar.anchor);
        if (depth_ != 1 && anchor.empty()) return true;
        ScalarNode node = scalar_node(event);
        if (anchor.empty()) {
          node_done(&node);
          return true;
        }
        auto named = anchors_.insert_or_assign(anchor, std::move(node)).first;
        if (depth_ == 1) node_done(&*named->second);
        return true;
      }
      case YAML_ALIAS_EVENT: {
        if (depth_ == 0 && documents_ == 1) return false;
        if (depth_ != 1) return true;
        auto named = anchors_.find(anchor_name(event.data.alias.anchor));
        node_done(named != anchors_.end() && named->second ? &*named->second : nullptr);
        return true;
      }
      default:
        return true;
    }
  }

  const std::optional<std::string>& other() const { return other_; }

 private:
  // One key or value of the root mapping of the first document is complete;
  // `scalar` is null for a collection, or an alias of one.
  void node_done(const ScalarNode* scalar) {
    if (documents_ != 1) return;
    const bool was_key = at_key_;
    at_key_ = !at_key_;
    if (was_key) {
      id_key_ = scalar != nullptr && scalar->id_key;
      return;
    }
    if (!id_key_ || scalar == nullptr || other_) return;
    if (!scalar->null && !scalar->text.empty() && scalar->text != wanted_) other_ = scalar->text;
  }

  std::string_view wanted_;
  int documents_ = 0;
  int depth_ = 0;
  bool at_key_ = true;
  bool id_key_ = false;
  std::optional<std::string> other_;
  // Each anchor's node: its scalar, or nothing for a collection.
  std::unordered_map<std::string, std::optional<ScalarNode>> anchors_;
  // The anchors of the collections open, innermost last ("" for none).
  std::vector<std::string> open_anchors_;
};

// YAML's blanks: other white space (a no-break space) is part of a text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// `text` up to a comment: a "#" at its start or after a blank.
std::string_view before_comment(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && (i == 0 || is_blank(text[i - 1]))) return text.substr(0, i);
  }
  return text;
}

// The id the value of an `id:` line shows, if any.
std::optional<std::string_view> line_id(std::string_view value) {
  value = trim_blanks(value);
  // An anchor or a tag stands before the value; an alias names text that
  // another line shows.
  while (!value.empty() && (value.front() == '&' || value.front() == '!')) {
    std::size_t end = 0;
    while (end < value.size() && !is_blank(value[end])) ++end;
    value = trim_blanks(value.substr(end));
  }
  if (value.starts_with('*')) return std::nullopt;
  std::string_view id;
  if (value.starts_with('"') || value.starts_with('\'')) {
    const char quote = value.front();
    // A double-quoted text escapes with a backslash, a single-quoted one
    // by doubling the quote.
    std::size_t end = 1;
    for (; end < value.size(); ++end) {
      if (quote == '"' && value[end] == '\\') {
        ++end;
      } else if (value[end] == quote) {
        if (quote == '"' || value.substr(end + 1, 1) != "'") break;
        ++end;
      }
    }
    // An unclosed quote runs to the end of the line, or to a comment.
    id = end < value.size() ? value.substr(1, end - 1) : trim_blanks(before_comment(value.substr(1)));
  } else {
    id = trim_blanks(before_comment(value));
    if (id.starts_with('[') || id.starts_with('{')) return std::nullopt;
  }
  if (id.empty()) return std::nullopt;
  return id;
}

// The first id other than `wanted` that a line of `yaml` starting with
// "id:" shows, up to a document end: how a front matter that the YAML
// reader cannot read (a conflicted merge's markers, an unclosed quote, a
// bad indent) still shows whose file it is.
std::optional<std::string> other_id_in_lines(std::string_view yaml, std::string_view wanted) {
  std::size_t pos = 0;
  while (pos < yaml.size()) {
    const std::size_t lf = yaml.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? yaml.size() : lf;
    std::string_view line = yaml.substr(pos, end - pos);
    pos = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("...") && (line.size() == 3 || is_blank(line[3]))) break;
    if (!line.starts_with("id:")) continue;
    if (auto id = line_id(line.substr(3)); id && *id != wanted) return std::string(*id);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> other_id_in_front_matter(std::string_view text, std::string_view wanted) {
  const frontmatter::Split split = frontmatter::split(text);
  if (split.kind != frontmatter::SplitKind::Block) return std::nullopt;
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return std::nullopt;
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(split.yaml.data()),
                               split.yaml.size());
  yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
  IdScan scan(wanted);
  // A root that is not a mapping gives no id, but the parser reads on: a
  // syntax error after it (a conflict marker read as the root's text) still
  // leaves the lines to show one.
  bool mapping = true;
  std::size_t nodes = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      // A syntax error: what was read before it counts, and so do the
      // lines, which may show an id the parser never reached.
      if (scan.other()) return scan.other();
      return other_id_in_lines(split.yaml, wanted);
    }
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
    if (event.type == YAML_STREAM_END_EVENT) return mapping ? scan.other() : std::nullopt;
    // Read no further than the full reader does: an id given before the
    // budget is passed still tells whose file it is.
    if (yaml::starts_node(event.type) && ++nodes > yaml::kNodeBudget) {
      return mapping ? scan.other() : std::nullopt;
    }
    if (mapping) mapping = scan.take(event);
  }
}

}  // namespace vostrel::parser
