// The YAML reading layer: libyaml's event parser under our own scalar typing,
// producing an order-keeping value tree. Front matter is only ever read
// through here; it is never written through libyaml.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "parser/yaml/value.h"

namespace vostrel::parser::yaml {

// The deepest nesting of collections a document may reach.
inline constexpr std::size_t kMaxDepth = 128;
// Nodes that anchors and aliases may copy in one document (an alias counts
// as its whole expansion).
inline constexpr std::size_t kAliasBudget = 100000;
// Bytes of scalar text that anchors and aliases may copy in one document
// (an alias counts as all the text of its expansion), so that a few aliases
// of a long text cannot make gigabytes of it.
inline constexpr std::size_t kAliasTextBudget = std::size_t{16} << 20;
// Nodes one document may hold as written: every scalar, sequence and
// mapping, keys included, across the whole document (aliases are held to
// kAliasBudget instead). Counted as the parser reports them, before any is
// built, so no text within a file's byte bound costs more than a small,
// fixed amount of time and memory to read.
inline constexpr std::size_t kNodeBudget = kAliasBudget;

// True for the libyaml events that each start one node of the document as
// written (a scalar, a sequence or a mapping): what kNodeBudget counts.
inline bool starts_node(yaml_event_type_t type) {
  return type == YAML_SCALAR_EVENT || type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT;
}

// The value a scalar event reads as: a plain scalar typed, a quoted one
// text, then its tag applied (core tags that restate the kind dropped, any
// other kept around the value). How load_mapping reads every scalar.
Value scalar_value(const yaml_event_t& scalar_event);

// Parses `text` as at most one YAML document whose root is a mapping (no
// document, or only comments, gives an empty mapping). Errors are messages
// for a PARSE detail: syntax errors with " at line L column C" (lines
// counted from `first_line`), a non-mapping root, a key given twice in one
// mapping, a second document, nesting deeper than kMaxDepth (aliases
// counted as expanded), more than kNodeBudget nodes ("front matter holds
// more than 100000 nodes" and the position of the first node past it), or
// anchors and aliases copying beyond kAliasBudget nodes or beyond
// kAliasTextBudget bytes of text ("anchors and aliases copy more than
// 16777216 bytes of text" and the position of the anchor or alias past it).
// Memory running out, in libyaml as anywhere, throws std::bad_alloc.
std::expected<Mapping, std::string> load_mapping(std::string_view text, std::size_t first_line = 1);

}  // namespace vostrel::parser::yaml
