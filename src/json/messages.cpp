/*
 * Builds the reader's error texts from a found JSON value and a text naming what was expected.
 * describe names the found value, quoting strings through debug_quoted and printing floats through
 * float_text. invalid_type and invalid_value wrap describe. The unknown-name messages share
 * join_names, which lists the allowed names differently for one, two or more. at_position appends
 * a line and column that the caller has already computed.
 */
#include "json/messages.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "unicode/unicode.h"

namespace vostrel::json {
namespace {

// Characters that a debug-quoted text shows as an escape instead of as itself:
// controls, and the invisible format and separator characters.
bool shown_escaped(char32_t c) {
  // Covers C0 controls, DEL and C1 controls, soft hyphen, zero-width and direction marks, line and
  // paragraph separators, embedding and override controls, U+2060..U+2064 and U+FEFF. Tab, CR, LF
  // and NUL also satisfy c < 0x20, but the caller's switch handles them first.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// The text in double quotes, escaped the way the messages have always shown it
// ("\n", "\t", "\"", "\\", "\0", other controls as "\u{1b}").
std::string debug_quoted(std::string_view bytes) {
  const std::string text = unicode::is_valid_utf8(bytes) ? std::string(bytes) : unicode::lossy_utf8(bytes);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // decode_next moves pos past one character, so start..pos is that character's bytes, copied
    // unchanged when it needs no escape.
    const char32_t c = unicode::decode_next(text, pos);
    switch (c) {
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (shown_escaped(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text, start, pos - start);
        }
    }
  }
  out += '"';
  return out;
}

// Plain decimal notation with the fewest digits that read back, and ".0" after
// an integral value: 1.5 -> "1.5", 1.0 -> "1.0", 1e20 -> "100000000000000000000.0".
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[512];
  // Fixed notation with the shortest round-trip digits and never an exponent, so 1e300 prints
  // every integer digit; 512 bytes holds the longest such text of any finite double.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  std::string text(buf, end);
  // An integral value prints without a point (2.0 gives "2"), so ".0" is added to mark it as
  // floating point.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string join_names(auto&& names, std::size_t count) {
  std::string out;
  // Callers handle count == 0 themselves. Example: {a, b} gives "`a` or `b`", and {a, b, c} gives
  // "one of `a`, `b`, `c`".
  if (count == 1) {
    out = "`" + std::string(*names.begin()) + "`";
  } else if (count == 2) {
    auto it = names.begin();
    out = "`" + std::string(*it) + "` or `";
    ++it;
    out += std::string(*it) + "`";
  } else {
    out = "one of ";
    bool first = true;
    for (const auto& name : names) {
      if (!first) out += ", ";
      first = false;
      out += "`" + std::string(name) + "`";
    }
  }
  return out;
}

std::string unknown_variant_text(std::string_view name, auto&& allowed, std::size_t count) {
  std::string out = "unknown variant `" + std::string(name) + "`, ";
  if (count == 0) return out + "there are no variants";
  return out + "expected " + join_names(allowed, count);
}

}  // namespace

std::string unknown_field(std::string_view name, std::span<const std::string> fields) {
  std::string out = "unknown field `" + std::string(name) + "`, ";
  // With an empty list the text reads e.g. "unknown field `x`, there are no fields".
  if (fields.empty()) return out + "there are no fields";
  return out + "expected " + join_names(fields, fields.size());
}

std::string describe(const nlohmann::json& found) {
  switch (found.type()) {
    case nlohmann::json::value_t::null:
    // nlohmann's discarded marker is named like null.
    case nlohmann::json::value_t::discarded:
      return "null";
    case nlohmann::json::value_t::boolean:
      return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      // Example: -3 gives "integer `-3`". Values that nlohmann holds as unsigned take the next
      // case, so numbers above the int64 range print exactly.
      return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + float_text(found.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      return "string " + debug_quoted(found.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
    // Binary values are named like arrays.
    case nlohmann::json::value_t::binary:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
  }
  // Reached only for a type value outside the enum.
  return "null";
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> allowed) {
  return unknown_variant_text(name, allowed, allowed.size());
}

std::string unknown_variant(std::string_view name, std::span<const std::string> allowed) {
  return unknown_variant_text(name, allowed, allowed.size());
}

std::string at_position(std::string_view message, std::size_t line, std::size_t column) {
  return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace vostrel::json
