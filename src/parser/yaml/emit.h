// Writing a value as YAML text through libyaml's emitter, only to turn a
// key that is not text into a key text.
#pragma once

#include <string>

#include "parser/yaml/value.h"

namespace vostrel::parser::yaml {

// The value as YAML text written by libyaml (block style), trailing white
// space removed; the empty text if emitting fails.
std::string to_yaml_text(const Value& value);

}  // namespace vostrel::parser::yaml
