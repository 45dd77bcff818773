// The diagnostic form of a value, as reader messages show it.
#pragma once

#include <string>

#include "parser/yaml/value.h"

namespace vostrel::parser::yaml {

// The diagnostic form used in reader messages: Null, Bool(true), Number(5),
// String("a\"b"), Sequence [..], Mapping {k: v, ..},
// TaggedValue { tag: !x, value: .. }.
std::string diagnostic(const Value& value);

}  // namespace vostrel::parser::yaml
