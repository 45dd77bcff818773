#include "parser/yaml/load.h"

#include <yaml.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "parser/yaml/diagnostic.h"
#include "parser/yaml/scalar.h"
#include "parser/yaml/tag.h"

namespace vostrel::parser::yaml {

namespace {

struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct Shape {
  std::size_t nodes = 1;
  std::size_t height = 0;  // collection levels, the node's own included
  std::size_t text = 0;    // bytes of text held, keys and tags included
};

Shape shape_of(const Value& v) {
  Shape s;
  s.text = v.text.size();
  std::size_t child_height = 0;
  auto add = [&](const Value& child) {
    const Shape c = shape_of(child);
    s.nodes += c.nodes;
    s.text += c.text;
    child_height = std::max(child_height, c.height);
  };
  for (const Value& item : v.items) add(item);
  for (const Entry& e : v.mapping.entries) {
    add(e.key);
    add(e.value);
  }
  const bool collection = v.kind == Value::Kind::Sequence || v.kind == Value::Kind::Mapping;
  s.height = child_height + (collection ? 1 : 0);
  return s;
}

// Core tags that only restate the node's own kind are dropped ("!!str"
// makes a text); any other tag is kept around the value.
Value apply_tag(std::string_view tag, Value inner, const std::string& scalar_text) {
  const bool scalar = inner.kind != Value::Kind::Sequence && inner.kind != Value::Kind::Mapping;
  if (tag == "!" && scalar) return Value::string(scalar_text);
  if (tag.starts_with(kCoreTagPrefix)) {
    const std::string_view name = tag.substr(kCoreTagPrefix.size());
    if (scalar && name == "str") return Value::string(scalar_text);
    if (scalar) {
      Value typed = type_plain_scalar(scalar_text);
      const bool matches =
          (name == "null" && typed.kind == Value::Kind::Null) ||
          (name == "bool" && typed.kind == Value::Kind::Bool) ||
          (name == "int" && (typed.kind == Value::Kind::Unsigned || typed.kind == Value::Kind::Signed)) ||
          (name == "float" && typed.kind == Value::Kind::Float);
      if (matches) return typed;
    }
    if ((name == "seq" && inner.kind == Value::Kind::Sequence) ||
        (name == "map" && inner.kind == Value::Kind::Mapping))
      return inner;
  }
  Value tagged;
  tagged.kind = Value::Kind::Tagged;
  tagged.text = display_tag(tag);
  tagged.items.push_back(std::move(inner));
  return tagged;
}

class Loader {
 public:
  Loader(std::string_view text, std::size_t first_line) : text_(text), first_line_(first_line) {}

  std::expected<Mapping, std::string> run() {
    yaml_parser_t parser;
    // Memory running out is no fault of the text: it is the failure every
    // allocation reports, not a parse error the file would be recorded with.
    if (!yaml_parser_initialize(&parser)) throw std::bad_alloc();
    std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) {
        if (parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        return std::unexpected(parser_message(parser));
      }
      std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
      if (event.type == YAML_STREAM_END_EVENT) break;
      if (auto err = handle(event); !err.empty()) return std::unexpected(std::move(err));
    }
    if (!root_) return Mapping{};
    if (root_->kind != Value::Kind::Mapping) {
      return std::unexpected("front matter must be a YAML mapping, found " + kind_name(*root_));
    }
    return std::move(root_->mapping);
  }

 private:
  struct Frame {
    Value node;
    Mark start;
    std::string anchor;
    std::optional<Value> pending_key;
    Mark pending_key_mark;
    std::unordered_set<std::string> seen_keys;
  };

  static std::string kind_name(const Value& v) {
    switch (v.kind) {
      case Value::Kind::Null:
        return "null";
      case Value::Kind::Bool:
        return "a boolean";
      case Value::Kind::Unsigned:
      case Value::Kind::Signed:
      case Value::Kind::Float:
        return "a number";
      case Value::Kind::String:
        return "a string";
      case Value::Kind::Sequence:
        return "a sequence";
      case Value::Kind::Mapping:
        return "a mapping";
      case Value::Kind::Tagged:
        return "a tagged value";
    }
    return "a value";
  }

  std::string at(Mark m) const {
    return fmt::format(" at line {} column {}", m.line + first_line_, m.column + 1);
  }

  // Charges one more copy of a node of `shape` to the budgets of anchors
  // and aliases; the message when it passes one of them, else the empty text.
  std::string charge_copy(const Shape& shape, Mark m) {
    copied_nodes_ += shape.nodes;
    if (copied_nodes_ > kAliasBudget)
      return fmt::format("anchors and aliases expand to more than {} nodes{}", kAliasBudget, at(m));
    copied_text_ += shape.text;
    if (copied_text_ > kAliasTextBudget)
      return fmt::format("anchors and aliases copy more than {} bytes of text{}", kAliasTextBudget, at(m));
    return {};
  }

  Mark mark_of(const yaml_mark_t& m) const { return {m.line, m.column}; }

  // Line and column of a byte offset (reader errors carry only an offset).
  Mark mark_of_offset(std::size_t offset) const {
    Mark m;
    offset = std::min(offset, text_.size());
    for (std::size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++m.line;
        m.column = 0;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++m.column;
      }
    }
    return m;
  }

  std::string parser_message(const yaml_parser_t& p) const {
    const std::string problem = p.problem ? p.problem : "invalid YAML";
    if (p.error == YAML_READER_ERROR) return problem + at(mark_of_offset(p.problem_offset));
    std::string msg = problem + at(mark_of(p.problem_mark));
    if (p.context) msg += fmt::format(", {}{}", p.context, at(mark_of(p.context_mark)));
    return msg;
  }

  // Returns an error message, or the empty text.
  std::string handle(const yaml_event_t& e) {
    if (starts_node(e.type) && ++read_nodes_ > kNodeBudget) {
      return fmt::format("front matter holds more than {} nodes{}", kNodeBudget, at(mark_of(e.start_mark)));
    }
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents_ > 1)
          return "front matter holds more than one YAML document" + at(mark_of(e.start_mark));
        return {};
      case YAML_SCALAR_EVENT:
        return complete(scalar_value(e), mark_of(e.start_mark), anchor_of(e.data.scalar.anchor));
      case YAML_ALIAS_EVENT: {
        const std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return "unknown anchor `" + name + "`" + at(mark_of(e.start_mark));
        // An alias counts as the nodes it expands to, and its depth as
        // the depth it reaches once expanded.
        if (stack_.size() + it->second.shape.height > kMaxDepth) {
          return fmt::format("nesting deeper than {} levels{}", kMaxDepth, at(mark_of(e.start_mark)));
        }
        if (auto err = charge_copy(it->second.shape, mark_of(e.start_mark)); !err.empty()) return err;
        return complete(it->second.value, mark_of(e.start_mark), {});
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (stack_.size() >= kMaxDepth) {
          return fmt::format("nesting deeper than {} levels{}", kMaxDepth, at(mark_of(e.start_mark)));
        }
        Frame f;
        const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        f.node.kind = seq ? Value::Kind::Sequence : Value::Kind::Mapping;
        const yaml_char_t* tag = seq ? e.data.sequence_start.tag : e.data.mapping_start.tag;
        if (tag) f.node.text = reinterpret_cast<const char*>(tag);  // resolved when the node ends
        f.start = mark_of(e.start_mark);
        f.anchor = anchor_of(seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor);
        stack_.push_back(std::move(f));
        return {};
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        Value node = std::move(f.node);
        std::string tag = std::move(node.text);
        node.text.clear();
        if (!tag.empty()) node = apply_tag(tag, std::move(node), {});
        return complete(std::move(node), f.start, f.anchor);
      }
      default:
        return {};
    }
  }

  static std::string anchor_of(const yaml_char_t* anchor) {
    return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
  }

  std::string complete(Value node, Mark start, const std::string& anchor) {
    if (!anchor.empty()) {
      // The anchor keeps a copy of its node, so the copy is charged like
      // an alias expansion: nested anchors cannot multiply memory either.
      const Shape shape = shape_of(node);
      if (auto err = charge_copy(shape, start); !err.empty()) return err;
      anchors_.insert_or_assign(anchor, Anchored{node, shape});
    }
    if (stack_.empty()) {
      root_ = std::move(node);
      return {};
    }
    Frame& parent = stack_.back();
    if (parent.node.kind == Value::Kind::Sequence) {
      parent.node.items.push_back(std::move(node));
      return {};
    }
    if (!parent.pending_key) {
      if (auto dup = duplicate_key(parent, node); !dup.empty()) return dup + at(start);
      parent.pending_key = std::move(node);
      parent.pending_key_mark = start;
      return {};
    }
    parent.node.mapping.entries.push_back(Entry{std::move(*parent.pending_key), std::move(node)});
    parent.pending_key.reset();
    return {};
  }

  // A message when `key` is already a key of the mapping being built. Keys
  // are remembered by their text (strings) or diagnostic form (others), so
  // a mapping with many keys is checked in linear time.
  static std::string duplicate_key(Frame& f, const Value& key) {
    const bool is_text = key.kind == Value::Kind::String;
    std::string seen = is_text ? "s" + key.text : "o" + diagnostic(key);
    if (f.seen_keys.insert(std::move(seen)).second) return {};
    return is_text ? "duplicate key `" + key.text + "`" : "duplicate key " + diagnostic(key);
  }

  struct Anchored {
    Value value;
    Shape shape;
  };

  std::string_view text_;
  std::size_t first_line_;
  std::vector<Frame> stack_;
  std::optional<Value> root_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::size_t copied_nodes_ = 0;  // by anchors and aliases
  std::size_t copied_text_ = 0;   // bytes, by anchors and aliases
  std::size_t read_nodes_ = 0;    // as written, aliases aside
  int documents_ = 0;
};

}  // namespace

Value scalar_value(const yaml_event_t& event) {
  const auto& s = event.data.scalar;
  std::string text(reinterpret_cast<const char*>(s.value), s.length);
  Value inner = s.style == YAML_PLAIN_SCALAR_STYLE ? type_plain_scalar(text) : Value::string(text);
  if (!s.tag) return inner;
  return apply_tag(reinterpret_cast<const char*>(s.tag), std::move(inner), text);
}

std::expected<Mapping, std::string> load_mapping(std::string_view text, std::size_t first_line) {
  return Loader(text, first_line).run();
}

}  // namespace vostrel::parser::yaml
