/*
 * Renders a Value as a single-line debug text for reader messages. append_diagnostic walks the
 * tree recursively and appends everything to one output string. Numbers go through number_text,
 * strings are quoted and escaped by append_debug_string, and a tagged value prints its tag
 * followed by its one inner value.
 */
#include "parser/yaml/diagnostic.h"

#include <string_view>

#include <fmt/format.h>

#include "parser/yaml/scalar.h"
#include "unicode/unicode.h"

namespace vostrel::parser::yaml {

namespace {

// Controls and the invisible separators are shown as escapes, so a message
// never carries a raw line break or an invisible character.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

// Decodes one code point at a time, so an escape replaces a whole character. Any other character
// is copied as the exact bytes decode_next advanced over, from start to pos.
void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(s, pos);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (shown_escaped(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out.append(s.substr(start, pos - start));
        }
    }
  }
  out += '"';
}

void append_diagnostic(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      out += "Null";
      return;
    case Value::Kind::Bool:
      out += v.boolean ? "Bool(true)" : "Bool(false)";
      return;
    case Value::Kind::Unsigned:
    case Value::Kind::Signed:
    case Value::Kind::Float:
      // All three numeric kinds share one form, so Number(5) can come from an Unsigned value and
      // Number(1000.0) from a Float.
      out += "Number(" + number_text(v) + ")";
      return;
    case Value::Kind::String:
      out += "String(";
      append_debug_string(out, v.text);
      out += ')';
      return;
    case Value::Kind::Sequence:
      out += "Sequence [";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ", ";
        append_diagnostic(out, v.items[i]);
      }
      out += ']';
      return;
    case Value::Kind::Mapping:
      out += "Mapping {";
      for (std::size_t i = 0; i < v.mapping.entries.size(); ++i) {
        if (i) out += ", ";
        append_diagnostic(out, v.mapping.entries[i].key);
        out += ": ";
        append_diagnostic(out, v.mapping.entries[i].value);
      }
      out += '}';
      return;
    case Value::Kind::Tagged:
      out += "TaggedValue { tag: " + v.text + ", value: ";
      // at(0) throws if a Tagged value has no inner item, instead of reading past the vector.
      append_diagnostic(out, v.items.at(0));
      out += " }";
      return;
  }
}

}  // namespace

std::string diagnostic(const Value& value) {
  std::string out;
  append_diagnostic(out, value);
  return out;
}

}  // namespace vostrel::parser::yaml
