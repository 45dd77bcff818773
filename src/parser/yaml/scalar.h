// The typing of plain scalars, the one place that decides which texts read
// as null, booleans and numbers, and the text of a number.
#pragma once

#include <string>
#include <string_view>

#include "parser/yaml/value.h"

namespace vostrel::parser::yaml {

// Types a plain (unquoted, untagged) scalar: null, booleans, integers (the
// 64-bit ranges; decimal with a leading zero stays text), floats (.inf,
// .nan and finite decimal forms), else text.
Value type_plain_scalar(std::string_view text);

// True when `text` is a number in the decimal floating-point grammar (an
// optional sign, digits with an optional point and exponent, or inf,
// infinity, nan in any case) or a form the typing above reads as a number
// (signed 0x/0o/0b forms, .inf, .nan). The writer quotes such texts.
bool is_number_form(std::string_view text);

// A number's text: integers in decimal, floats in their shortest round-trip
// form with a fraction or exponent (1.5, 1000.0), .inf, -.inf, .nan.
std::string number_text(const Value& value);

}  // namespace vostrel::parser::yaml
