#include "parser/front_matter_id.h"

#include <yaml.h>

#include <memory>

#include "parser/frontmatter.h"
#include "parser/yaml/load.h"
#include "parser/yaml/scalar.h"

namespace vostrel::parser {

namespace {

// A scalar event's data (libyaml's struct has no name of its own).
using Scalar = decltype(yaml_event_t::data.scalar);

// Walks libyaml's events for the entries of the root mapping only, so that
// no rule of the full reader (repeated keys, the types of fields) stands
// between a file and the id it gives.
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
      case YAML_SEQUENCE_START_EVENT:
        if (depth_ == 0 && documents_ == 1 && event.type != YAML_MAPPING_START_EVENT) return false;
        ++depth_;
        return true;
      case YAML_MAPPING_END_EVENT:
      case YAML_SEQUENCE_END_EVENT:
        --depth_;
        if (depth_ == 1) node_done(nullptr);
        return true;
      case YAML_SCALAR_EVENT:
        if (depth_ == 0 && documents_ == 1) return false;
        if (depth_ == 1) node_done(&event.data.scalar);
        return true;
      case YAML_ALIAS_EVENT:
        if (depth_ == 0 && documents_ == 1) return false;
        if (depth_ == 1) node_done(nullptr);
        return true;
      default:
        return true;
    }
  }

  const std::optional<std::string>& other() const { return other_; }

 private:
  static std::string_view text_of(const Scalar& scalar) {
    return {reinterpret_cast<const char*>(scalar.value), scalar.length};
  }

  // One key or value of the root mapping of the first document is complete;
  // `scalar` is null for a collection or an alias.
  void node_done(const Scalar* scalar) {
    if (documents_ != 1) return;
    const bool was_key = at_key_;
    at_key_ = !at_key_;
    if (was_key) {
      id_key_ = scalar != nullptr && text_of(*scalar) == "id";
      return;
    }
    if (!id_key_ || scalar == nullptr || other_) return;
    const std::string_view text = text_of(*scalar);
    const bool null = scalar->style == YAML_PLAIN_SCALAR_STYLE &&
                      yaml::type_plain_scalar(text).kind == yaml::Value::Kind::Null;
    if (!null && !text.empty() && text != wanted_) other_ = std::string(text);
  }

  std::string_view wanted_;
  int documents_ = 0;
  int depth_ = 0;
  bool at_key_ = true;
  bool id_key_ = false;
  std::optional<std::string> other_;
};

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
  std::size_t nodes = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) return std::nullopt;
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
    if (event.type == YAML_STREAM_END_EVENT) return scan.other();
    // Read no further than the full reader does: an id given before the
    // budget is passed still tells whose file it is.
    if (yaml::starts_node(event.type) && ++nodes > yaml::kNodeBudget) return scan.other();
    if (!scan.take(event)) return std::nullopt;
  }
}

}  // namespace vostrel::parser
