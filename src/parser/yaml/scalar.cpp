/*
 * Reads and writes the scalar forms of the YAML core schema used by the loader and the emitter.
 * type_plain_scalar tries null, boolean, integer, special float and decimal float in that order,
 * and falls back to text. is_number_form answers the broader question of whether a text looks
 * numeric at all. number_text writes numbers back in forms that type_plain_scalar reads again as
 * numbers. The helpers in the anonymous namespace only recognise shapes; range checks happen in
 * parse_magnitude and in from_chars.
 */
#include "parser/yaml/scalar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace vostrel::parser::yaml {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional point (digits on at least one
// side), optional exponent. No range check.
bool is_decimal_float_grammar(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // A lone sign or point has no digits, so "-", "." and "+." are rejected.
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are not floats.
    if (exp_digits == 0) return false;
  }
  // Any character left over fails the whole text, for example "1.5x".
  return i == s.size();
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  // Case folding covers ASCII A-Z only; every other byte must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool is_special_float(std::string_view s) {
  std::string_view u = s;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) u.remove_prefix(1);
  // A sign is accepted only before .inf. The NaN spellings are tested on the unsigned text s, so
  // "-.nan" is not special.
  if (u == ".inf" || u == ".Inf" || u == ".INF") return true;
  return s == ".nan" || s == ".NaN" || s == ".NAN";
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above every base used here (16 at most), so any non-digit fails the d >= base test.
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
    // v * base + d fits in 64 bits exactly when v <= (max - d) / base. Example in base 10:
    // 18446744073709551615 passes, while 18446744073709551616 fails at its last digit (v
    // 1844674407370955161 exceeds 1844674407370955160) and gives nullopt.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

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
  // The size must exceed 2, so "0x" alone falls to the decimal test and is rejected. Prefix
  // letters are lowercase only, so "0X1F" is not an integer.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    f.base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    f.digits = s.substr(2);
    for (char c : f.digits) {
      if (digit_value(c) >= f.base) return std::nullopt;
    }
    return f;
  }
  // A decimal integer is nothing but digits after the optional sign.
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  f.digits = s;
  return f;
}

}  // namespace

Value type_plain_scalar(std::string_view s) {
  Value v;
  // Null is only the empty text, ~, and these three exact spellings.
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
      // Negative zero ("-0") is stored as Unsigned 0, since only negative integers are Signed.
      if (!f->negative || *mag == 0) {
        v.kind = Value::Kind::Unsigned;
        v.unsigned_int = *mag;
        return v;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      // -2^63 fits int64 only as a negative value, so it is set directly rather than negating a
      // magnitude that would overflow int64.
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
    // A NaN spelling holds an n and no i; every inf spelling holds an i.
    if (s.find_first_of("nN") != std::string_view::npos && s.find_first_of("iI") == std::string_view::npos) {
      v.floating = std::numeric_limits<double>::quiet_NaN();
    } else {
      v.floating = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return v;
  }
  if (is_decimal_float_grammar(s)) {
    // std::from_chars rejects a leading '+', so it is stripped. A '-' is left for from_chars to
    // read.
    std::string_view digits = s[0] == '+' ? s.substr(1) : s;
    double d = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // On out_of_range, from_chars leaves d unset, so strtod reads the text again to learn the
    // direction. For example, 1e400 comes back infinite and stays text.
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

bool is_number_form(std::string_view s) {
  // This is broader than the typing. "007", integers beyond 64 bits, and inf, infinity or nan in
  // any case all count here, although type_plain_scalar reads them as text.
  if (is_decimal_float_grammar(s) || is_special_float(s) || int_form(s)) return true;
  std::string_view word = s;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  return equals_ignore_case(word, "inf") || equals_ignore_case(word, "infinity") ||
         equals_ignore_case(word, "nan");
}

std::string number_text(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Unsigned:
      return std::to_string(v.unsigned_int);
    case Value::Kind::Signed:
      return std::to_string(v.signed_int);
    case Value::Kind::Float:
      if (std::isnan(v.floating)) return ".nan";
      if (std::isinf(v.floating)) return v.floating < 0 ? "-.inf" : ".inf";
      // nlohmann::json dumps the shortest round-trip text and adds ".0" to whole values, for
      // example 1000.0. This keeps the result typing back as Float rather than as an integer.
      return nlohmann::json(v.floating).dump();
    default:
      // Kinds other than numbers give the empty text.
      return {};
  }
}

}  // namespace vostrel::parser::yaml
