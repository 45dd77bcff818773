/*
 * Turns front-matter text into Value trees and turns values back into text: libyaml events drive a
 * Loader, which builds collections on a stack of open frames and types plain scalars with
 * type_plain_scalar. Anchors keep a copy of their node, and every copy made by an anchor or an
 * alias is charged against kAliasBudget, while open collections plus an alias's expanded height
 * are held to kMaxDepth. Errors come back as text carrying a line and a column, with the line
 * offset by the caller's `first_line`. In the other direction, diagnostic gives a debug form of
 * any value, and to_yaml_text drives the libyaml emitter to give a value's YAML text.
 */
#include "parser/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "unicode/unicode.h"

namespace vostrel::parser::yaml {

// ---------------------------------------------------------------------------
// Values

std::optional<Value> Mapping::take(std::string_view key) {
  // Linear scan for the first entry whose key is a string equal to `key`; the value is moved out
  // and the entry erased, so a second take of the same key finds nothing. Keys of any other kind
  // never match.
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key.kind == Value::Kind::String && it->key.text == key) {
      Value value = std::move(it->value);
      entries.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

// Same match rule as take, without removing anything; the pointer refers into `entries` and holds
// only while that vector is left unchanged.
const Value* Mapping::find(std::string_view key) const {
  for (const Entry& e : entries) {
    if (e.key.kind == Value::Kind::String && e.key.text == key) return &e.value;
  }
  return nullptr;
}

Value Value::string(std::string text) {
  Value v;
  v.kind = Kind::String;
  v.text = std::move(text);
  return v;
}

// Structural equality: kinds must match first, so Unsigned 1 and Float 1.0 differ.
bool operator==(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.boolean == b.boolean;
    case Value::Kind::Unsigned: return a.unsigned_int == b.unsigned_int;
    case Value::Kind::Signed: return a.signed_int == b.signed_int;
    case Value::Kind::Float:
      // Two NaN keys are the same key, as their texts are.
      return a.floating == b.floating || (std::isnan(a.floating) && std::isnan(b.floating));
    case Value::Kind::String: return a.text == b.text;
    case Value::Kind::Sequence: return a.items == b.items;
    case Value::Kind::Tagged: return a.text == b.text && a.items == b.items;
    // Entries are compared pairwise in order, so two mappings with the same pairs in a different
    // order are unequal.
    case Value::Kind::Mapping:
      return std::equal(a.mapping.entries.begin(), a.mapping.entries.end(), b.mapping.entries.begin(),
                        b.mapping.entries.end(), [](const Entry& x, const Entry& y) {
                          return x.key == y.key && x.value == y.value;
                        });
  }
  return false;
}

// ---------------------------------------------------------------------------
// Scalar typing

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional point (digits on at least one
// side), optional exponent. No range check.
bool is_decimal_float_grammar(std::string_view s) {
  // Examples: "1." and ".5" and "-2e+3" pass; ".", "+", "1e" and "1e+" fail. Plain integers such
  // as "12" also pass, which is why type_plain_scalar tries int_form first.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// ASCII-only case folding; bytes outside A-Z compare exactly.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The sign is allowed only before the infinity forms: "-.inf" passes, while the NaN check looks at
// the unstripped text, so "-.nan" does not.
bool is_special_float(std::string_view s) {
  std::string_view u = s;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) u.remove_prefix(1);
  if (u == ".inf" || u == ".Inf" || u == ".INF") return true;
  return s == ".nan" || s == ".NaN" || s == ".NAN";
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is at least any base used here, so a non-digit is rejected by the `d >= base` checks.
  return 99;
}

// Magnitude of an unsigned integer in `base`; nullopt when malformed or
// beyond 64 bits.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = digit_value(c);
    if (d >= base) return std::nullopt;
    // Rearranged overflow test: v * base + d > max exactly when v > (max - d) / base under integer
    // division, so the multiplication never wraps.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

// A recognised integer spelling: sign, the digits after any base prefix, and the base they are in.
struct IntForm {
  bool negative = false;
  std::string_view digits;
  int base = 10;
};

// Recognises [sign] (0x hex | 0o oct | 0b bin | decimal) without range check.
std::optional<IntForm> int_form(std::string_view s) {
  IntForm f;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    f.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Needs at least one digit after the prefix: "0x" alone is two chars and falls to the decimal
  // test, which rejects the 'x'. A prefixed form with a bad digit ("0b2") returns nothing rather
  // than trying decimal.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    f.base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    f.digits = s.substr(2);
    for (char c : f.digits) {
      if (digit_value(c) >= f.base) return std::nullopt;
    }
    return f;
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  f.digits = s;
  return f;
}

}  // namespace

// Tries null words, then booleans, then integers, then special and decimal floats; anything left
// is text. Examples: "0x1F" gives Unsigned 31, "-0x10" Signed -16, "-0" Unsigned 0, "1e999" the
// text "1e999".
Value type_plain_scalar(std::string_view s) {
  Value v;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return v;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    v.kind = Value::Kind::Bool;
    v.boolean = s[0] == 't' || s[0] == 'T';
    return v;
  }
  if (auto f = int_form(s)) {
    // Decimal digits with a leading zero ("007") are text, not a number.
    if (f->base == 10 && f->digits.size() > 1 && f->digits[0] == '0') return Value::string(std::string(s));
    if (auto mag = parse_magnitude(f->digits, f->base)) {
      // A negative zero has no signed form of its own, so "-0" is kept as Unsigned 0.
      if (!f->negative || *mag == 0) {
        v.kind = Value::Kind::Unsigned;
        v.unsigned_int = *mag;
        return v;
      }
      // 2^63 is the one magnitude a negative int64 can hold that a positive one cannot; it is
      // assigned as the minimum directly, since negating it as int64 would overflow.
      // "-9223372036854775809" exceeds it and goes on to the float reading.
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (*mag <= kMinMagnitude) {
        v.kind = Value::Kind::Signed;
        v.signed_int = *mag == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(*mag);
        return v;
      }
    }
    // Beyond 64 bits: decimal digits go on to the float reading below,
    // other bases stay text.
    if (f->base != 10) return Value::string(std::string(s));
  }
  if (is_special_float(s)) {
    v.kind = Value::Kind::Float;
    const bool neg = s[0] == '-';
    // A text with an 'n' but no 'i' is NaN; ".inf" and ".Inf" hold both letters and read as
    // infinity.
    if (s.find_first_of("nN") != std::string_view::npos && s.find_first_of("iI") == std::string_view::npos) {
      v.floating = std::numeric_limits<double>::quiet_NaN();
    } else {
      v.floating = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return v;
  }
  if (is_decimal_float_grammar(s)) {
    // from_chars does not accept a leading '+', so it is stripped; a leading '-' is kept and
    // parsed.
    std::string_view digits = s[0] == '+' ? s.substr(1) : s;
    double d = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // result_out_of_range covers both overflow and underflow; strtod tells them apart by giving
    // infinity only on overflow. Example: "1e-999" reads as 0.0.
    if (ec == std::errc::result_out_of_range) {
      // Overflow stays text; underflow reads as the (signed) zero it rounds to.
      d = std::strtod(std::string(digits).c_str(), nullptr);
      if (!std::isfinite(d)) return Value::string(std::string(s));
    } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
      return Value::string(std::string(s));
    }
    v.kind = Value::Kind::Float;
    v.floating = d;
    return v;
  }
  return Value::string(std::string(s));
}

// Wider than what type_plain_scalar reads as a number: "007", oversized hex and words such as
// "Infinity" or "NaN" in any case also count, since a reader could take them for numbers.
bool is_number_form(std::string_view s) {
  if (is_decimal_float_grammar(s) || is_special_float(s) || int_form(s)) return true;
  std::string_view word = s;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  return equals_ignore_case(word, "inf") || equals_ignore_case(word, "infinity") ||
         equals_ignore_case(word, "nan");
}

// ---------------------------------------------------------------------------
// Text forms

std::string number_text(const Value& v) {
  // Non-finite floats are spelled the YAML way first, since a JSON dump has no text for them;
  // other floats use nlohmann's dump. Kinds that are not numbers give the empty text.
  switch (v.kind) {
    case Value::Kind::Unsigned: return std::to_string(v.unsigned_int);
    case Value::Kind::Signed: return std::to_string(v.signed_int);
    case Value::Kind::Float:
      if (std::isnan(v.floating)) return ".nan";
      if (std::isinf(v.floating)) return v.floating < 0 ? "-.inf" : ".inf";
      return nlohmann::json(v.floating).dump();
    default: return {};
  }
}

namespace {

// Controls and the invisible separators are shown as escapes, so a message
// never carries a raw line break or an invisible character.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(s, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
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

// Recursive debug form, e.g. a mapping from "a" to 1 gives `Mapping {String("a"): Number(1)}`. A
// Tagged value is expected to hold exactly one item; `at(0)` throws when it holds none.
void append_diagnostic(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: out += "Null"; return;
    case Value::Kind::Bool: out += v.boolean ? "Bool(true)" : "Bool(false)"; return;
    case Value::Kind::Unsigned:
    case Value::Kind::Signed:
    case Value::Kind::Float: out += "Number(" + number_text(v) + ")"; return;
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
      append_diagnostic(out, v.items.at(0));
      out += " }";
      return;
  }
}

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// The tag as a reader writes it: "!!str" for core tags, "!x" for local ones.
std::string display_tag(std::string_view tag) {
  // "tag:yaml.org,2002:str" gives "!!str"; a tag already starting with '!' is kept; any other tag
  // is wrapped in "!<...>". full_tag undoes each of these three forms.
  if (tag.starts_with(kCoreTagPrefix)) return "!!" + std::string(tag.substr(kCoreTagPrefix.size()));
  if (tag.starts_with('!')) return std::string(tag);
  return "!<" + std::string(tag) + ">";
}

std::string full_tag(std::string_view display) {
  if (display.starts_with("!!")) return std::string(kCoreTagPrefix) + std::string(display.substr(2));
  if (display.starts_with("!<") && display.ends_with('>')) return std::string(display.substr(2, display.size() - 3));
  return std::string(display);
}

}  // namespace

// Used in error messages and as the identity of non-text keys in duplicate_key.
std::string diagnostic(const Value& value) {
  std::string out;
  append_diagnostic(out, value);
  return out;
}

// ---------------------------------------------------------------------------
// Emitting (only for turning non-text keys into key texts)

namespace {

// libyaml write handler: appends each chunk to the std::string passed as `data`; returning 1
// reports success.
int write_to_string(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// libyaml takes non-const byte pointers; the std::string must outlive the event call that uses the
// pointer.
yaml_char_t* ustr(const std::string& s) {
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.c_str()));
}

// Emits `v` as libyaml events, giving `tag` to the node's start or scalar event. Tagged values are
// unwrapped so that their tag lands on the inner node. Returns false as soon as any event fails.
bool emit_node(yaml_emitter_t& emitter, const Value& v, const std::string* tag) {
  yaml_event_t event;
  yaml_char_t* tag_ptr = tag ? ustr(*tag) : nullptr;
  // Without a tag the node is marked implicit so no tag is printed; with one, implicit 0 makes the
  // emitter print it.
  const int implicit = tag ? 0 : 1;
  switch (v.kind) {
    // inner_tag lives until the recursive call returns, which covers the event that borrows its
    // bytes.
    case Value::Kind::Tagged: {
      const std::string inner_tag = full_tag(v.text);
      return emit_node(emitter, v.items.at(0), &inner_tag);
    }
    case Value::Kind::Sequence:
      if (!yaml_sequence_start_event_initialize(&event, nullptr, tag_ptr, implicit, YAML_BLOCK_SEQUENCE_STYLE) ||
          !yaml_emitter_emit(&emitter, &event))
        return false;
      for (const Value& item : v.items) {
        if (!emit_node(emitter, item, nullptr)) return false;
      }
      return yaml_sequence_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event);
    case Value::Kind::Mapping:
      if (!yaml_mapping_start_event_initialize(&event, nullptr, tag_ptr, implicit, YAML_BLOCK_MAPPING_STYLE) ||
          !yaml_emitter_emit(&emitter, &event))
        return false;
      for (const Entry& e : v.mapping.entries) {
        if (!emit_node(emitter, e.key, nullptr) || !emit_node(emitter, e.value, nullptr)) return false;
      }
      return yaml_mapping_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event);
    default: {
      std::string text;
      yaml_scalar_style_t style = YAML_PLAIN_SCALAR_STYLE;
      switch (v.kind) {
        case Value::Kind::Null: text = "null"; break;
        case Value::Kind::Bool: text = v.boolean ? "true" : "false"; break;
        case Value::Kind::String:
          text = v.text;
          // A text that would read back as another kind is quoted.
          style = type_plain_scalar(text).kind == Value::Kind::String ? YAML_ANY_SCALAR_STYLE
                                                                      : YAML_DOUBLE_QUOTED_SCALAR_STYLE;
          break;
        default: text = number_text(v); break;
      }
      // The same `implicit` flag serves both the plain and the quoted implicit arguments.
      return yaml_scalar_event_initialize(&event, nullptr, tag_ptr, ustr(text), static_cast<int>(text.size()),
                                          implicit, implicit, style) &&
             yaml_emitter_emit(&emitter, &event);
    }
  }
}

}  // namespace

// Returns the empty text when the emitter cannot start or any event fails.
std::string to_yaml_text(const Value& value) {
  std::string out;
  yaml_emitter_t emitter;
  if (!yaml_emitter_initialize(&emitter)) return {};
  yaml_emitter_set_output(&emitter, write_to_string, &out);
  // Unicode output keeps non-ASCII characters unescaped, and width -1 turns off line folding, so a
  // long key stays on one line.
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  yaml_event_t event;
  const bool ok = yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) &&
                  yaml_emitter_emit(&emitter, &event) &&
                  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) &&
                  yaml_emitter_emit(&emitter, &event) && emit_node(emitter, value, nullptr) &&
                  yaml_document_end_event_initialize(&event, 1) && yaml_emitter_emit(&emitter, &event) &&
                  yaml_stream_end_event_initialize(&event) && yaml_emitter_emit(&emitter, &event) &&
                  yaml_emitter_flush(&emitter);
  yaml_emitter_delete(&emitter);
  if (!ok) return {};
  // libyaml closes an open-ended document with "..."; that is not part of the value.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\t' || out.back() == '\r'))
    out.pop_back();
  // Trailing whitespace is trimmed first, so a closing "\n...\n" ends in "\n..." by this check.
  if (out.ends_with("\n...")) out.resize(out.size() - 4);
  return out;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// libyaml positions: zero-based line and column.
struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
};

// For [[1]]: nodes 3, height 2; for a scalar: nodes 1, height 0.
struct Shape {
  std::size_t nodes = 1;
  std::size_t height = 0;  // collection levels, the node's own included
};

// Recurses over both `items` and mapping entries, so a Tagged value's inner node is counted while
// the tag adds no level.
Shape shape_of(const Value& v) {
  Shape s;
  std::size_t child_height = 0;
  auto add = [&](const Value& child) {
    const Shape c = shape_of(child);
    s.nodes += c.nodes;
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

// Consumes one libyaml event stream. Collection starts push a Frame; scalars, aliases and
// collection ends finish a node, and complete() hands it to the frame below or makes it the root.
// A Loader is meant for one run().
class Loader {
 public:
  Loader(std::string_view text, std::size_t first_line) : text_(text), first_line_(first_line) {}

  std::expected<Mapping, std::string> run() {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return std::unexpected("out of memory while reading YAML");
    // Frees the parser on every return, error paths included.
    std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) return std::unexpected(parser_message(parser));
      // Each event is freed after handling; handle() copies what it needs out of it.
      std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
      if (event.type == YAML_STREAM_END_EVENT) break;
      if (auto err = handle(event); !err.empty()) return std::unexpected(std::move(err));
    }
    // An empty or comment-only text reads as an empty mapping. A non-mapping root is an error such
    // as "front matter must be a YAML mapping, found a sequence".
    if (!root_) return Mapping{};
    if (root_->kind != Value::Kind::Mapping) {
      return std::unexpected("front matter must be a YAML mapping, found " + kind_name(*root_));
    }
    return std::move(root_->mapping);
  }

 private:
  // One open collection: its node so far, where it began, the anchor to register once it ends, and
  // for mappings the key still waiting for its value and the keys already used.
  struct Frame {
    Value node;
    Mark start;
    std::string anchor;
    std::optional<Value> pending_key;
    Mark pending_key_mark;
    // Entries are "s" plus the key text for string keys and "o" plus the diagnostic for others;
    // the prefix keeps a null key ("oNull") apart from the text "Null" ("sNull").
    std::unordered_set<std::string> seen_keys;
  };

  static std::string kind_name(const Value& v) {
    switch (v.kind) {
      case Value::Kind::Null: return "null";
      case Value::Kind::Bool: return "a boolean";
      case Value::Kind::Unsigned:
      case Value::Kind::Signed:
      case Value::Kind::Float: return "a number";
      case Value::Kind::String: return "a string";
      case Value::Kind::Sequence: return "a sequence";
      case Value::Kind::Mapping: return "a mapping";
      case Value::Kind::Tagged: return "a tagged value";
    }
    return "a value";
  }

  // Lines are shifted by `first_line_`, columns become one-based.
  std::string at(Mark m) const {
    return fmt::format(" at line {} column {}", m.line + first_line_, m.column + 1);
  }

  std::string budget_message(Mark m) const {
    return fmt::format("anchors and aliases expand to more than {} nodes{}", kAliasBudget, at(m));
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

  // Reader (encoding) errors carry only a byte offset, turned into a line and column here; other
  // errors also name the enclosing construct when libyaml gives one.
  std::string parser_message(const yaml_parser_t& p) const {
    const std::string problem = p.problem ? p.problem : "invalid YAML";
    if (p.error == YAML_READER_ERROR) return problem + at(mark_of_offset(p.problem_offset));
    std::string msg = problem + at(mark_of(p.problem_mark));
    if (p.context) msg += fmt::format(", {}{}", p.context, at(mark_of(p.context_mark)));
    return msg;
  }

  // Returns an error message, or the empty text.
  std::string handle(const yaml_event_t& e) {
    // Every error message comes back with its position already attached.
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        // Only the second document start fails; an empty stream gives no document start at all.
        if (++documents_ > 1) return "front matter holds more than one YAML document" + at(mark_of(e.start_mark));
        return {};
      case YAML_SCALAR_EVENT: {
        const auto& s = e.data.scalar;
        std::string text(reinterpret_cast<const char*>(s.value), s.length);
        // Only plain scalars are typed, so '12' or a block scalar stays text while 12 becomes a
        // number.
        Value inner = s.style == YAML_PLAIN_SCALAR_STYLE ? type_plain_scalar(text) : Value::string(text);
        Value node = s.tag ? apply_tag(reinterpret_cast<const char*>(s.tag), std::move(inner), text)
                           : std::move(inner);
        return complete(std::move(node), mark_of(e.start_mark), anchor_of(s.anchor));
      }
      case YAML_ALIAS_EVENT: {
        const std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return "unknown anchor `" + name + "`" + at(mark_of(e.start_mark));
        // An alias counts as the nodes it expands to, and its depth as
        // the depth it reaches once expanded.
        if (stack_.size() + it->second.shape.height > kMaxDepth) {
          return fmt::format("nesting deeper than {} levels{}", kMaxDepth, at(mark_of(e.start_mark)));
        }
        // The node count is charged before the copy is made, so an expansion past the budget stops
        // before it allocates.
        copied_nodes_ += it->second.shape.nodes;
        if (copied_nodes_ > kAliasBudget) return budget_message(mark_of(e.start_mark));
        return complete(it->second.value, mark_of(e.start_mark), {});
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // The check runs before the push, so at most kMaxDepth frames are ever open.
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
        // The end event closes the innermost open frame.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        Value node = std::move(f.node);
        // A collection's `text` held only its raw tag; it is moved out and cleared so the finished
        // node carries no text.
        std::string tag = std::move(node.text);
        node.text.clear();
        if (!tag.empty()) node = apply_tag(tag, std::move(node), {});
        return complete(std::move(node), f.start, f.anchor);
      }
      default: return {};
    }
  }

  static std::string anchor_of(const yaml_char_t* anchor) {
    return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
  }

  // Core tags that only restate the node's own kind are dropped ("!!str"
  // makes a text); any other tag is kept around the value.
  static Value apply_tag(std::string_view tag, Value inner, const std::string& scalar_text) {
    // `scalar_text` is the scalar's source text, used to retype it under the tag; collections pass
    // the empty text, which is not read for them.
    const bool scalar = inner.kind != Value::Kind::Sequence && inner.kind != Value::Kind::Mapping;
    // The non-specific tag "!" forces a scalar to text, like a quoted scalar.
    if (tag == "!" && scalar) return Value::string(scalar_text);
    if (tag.starts_with(kCoreTagPrefix)) {
      const std::string_view name = tag.substr(kCoreTagPrefix.size());
      if (scalar && name == "str") return Value::string(scalar_text);
      if (scalar) {
        Value typed = type_plain_scalar(scalar_text);
        // A core scalar tag is dropped only when the text already reads as that kind, so "!!int
        // '12'" gives Unsigned 12, while "!!int abc" stays a Tagged value around the text "abc".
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

  // Registers the node under its anchor if it has one, then attaches it: as root when no
  // collection is open, appended to a sequence, or alternately as key and value of a mapping.
  std::string complete(Value node, Mark start, const std::string& anchor) {
    if (!anchor.empty()) {
      // The anchor keeps a copy of its node, so the copy is charged like
      // an alias expansion: nested anchors cannot multiply memory either.
      const Shape shape = shape_of(node);
      copied_nodes_ += shape.nodes;
      if (copied_nodes_ > kAliasBudget) return budget_message(start);
      // A later anchor with the same name replaces the earlier one for aliases that follow.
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
    // A finished node becomes the pending key when none is waiting, else the value paired with it;
    // duplicates are checked when the key arrives, before its value is read.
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
    // Messages read "duplicate key `title`" for text keys and "duplicate key Number(1)" for
    // others.
    std::string seen = is_text ? "s" + key.text : "o" + diagnostic(key);
    if (f.seen_keys.insert(std::move(seen)).second) return {};
    return is_text ? "duplicate key `" + key.text + "`" : "duplicate key " + diagnostic(key);
  }

  // The anchored node's copy and its shape, kept so each alias can be charged without walking the
  // copy again.
  struct Anchored {
    Value value;
    Shape shape;
  };

  std::string_view text_;
  std::size_t first_line_;
  std::vector<Frame> stack_;
  std::optional<Value> root_;
  std::unordered_map<std::string, Anchored> anchors_;
  // Shared by anchor copies and alias expansions across the whole document; it never goes down.
  std::size_t copied_nodes_ = 0;  // by anchors and aliases
  int documents_ = 0;
};

}  // namespace

// `first_line` is the file line of the text's first line and shifts every line number in error
// messages.
std::expected<Mapping, std::string> load_mapping(std::string_view text, std::size_t first_line) {
  return Loader(text, first_line).run();
}

}  // namespace vostrel::parser::yaml
