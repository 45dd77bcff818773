// The YAML reading layer: libyaml's event parser under our own scalar typing,
// producing an order-keeping value tree. Front matter is only ever read
// through here; it is never written through libyaml.
#pragma once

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

// Parses `text` as at most one YAML document whose root is a mapping (no
// document, or only comments, gives an empty mapping). Errors are messages
// for a PARSE detail: syntax errors with " at line L column C" (lines
// counted from `first_line`), a non-mapping root, a key given twice in one
// mapping, a second document, nesting deeper than kMaxDepth (aliases
// counted as expanded), or anchors and aliases copying beyond kAliasBudget
// nodes.
std::expected<Mapping, std::string> load_mapping(std::string_view text, std::size_t first_line = 1);

}  // namespace vostrel::parser::yaml
