#include "search/like_pattern.h"

#include <cstring>

#include "unicode/unicode.h"

namespace vostrel::search::like {

namespace {

using Byte = unsigned char;

constexpr std::uint32_t kMatchAll = '%';
constexpr std::uint32_t kMatchOne = '_';
constexpr std::uint32_t kEscape = '\\';

// The database's own result codes of one comparison: a mismatch past a
// wildcard tells the callers above that no later start can match either.
enum class Step { kMatch, kNoMatch, kNoWildcardMatch, kStopped };

std::uint32_t ascii_upper(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
std::uint32_t ascii_lower(std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The database's UTF-8 reader: a lead byte takes every continuation byte
// after it; an overlong form, a surrogate, U+FFFE and U+FFFF read as
// U+FFFD; a stray continuation byte is a character of its own. 0 at the end.
std::uint32_t read_char(const Byte*& z, const Byte* end) {
  if (z == end) return 0;
  std::uint32_t c = *z++;
  if (c < 0xC0) return c;
  static constexpr Byte kLeadBits[] = {
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
  };
  c = kLeadBits[c - 0xC0];
  while (z != end && (*z & 0xC0) == 0x80) c = (c << 6) + (0x3F & *z++);
  if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  return c;
}

class Comparer {
 public:
  Comparer(const Byte* pattern_end, const Byte* text_end, index::sqlite::WorkMeter& meter)
      : pattern_end_(pattern_end), text_end_(text_end), meter_(meter) {}

  // The database's comparison of the pattern from `p` with the text from `z`.
  Step compare(const Byte* p, const Byte* z) {
    const Byte* escaped = nullptr;  // one past the last escaped pattern character
    std::uint32_t c = 0;
    while ((c = read_char(p, pattern_end_)) != 0) {
      if (!count(1)) return Step::kStopped;
      if (c == kMatchAll) {
        // Runs of '%' and '_' after a '%': each '_' takes one character.
        while ((c = read_char(p, pattern_end_)) == kMatchAll || c == kMatchOne) {
          if (c == kMatchOne && read_char(z, text_end_) == 0) return Step::kNoWildcardMatch;
        }
        if (c == 0) return Step::kMatch;
        if (c == kEscape) {
          c = read_char(p, pattern_end_);
          if (c == 0) return Step::kNoWildcardMatch;
        }
        // Try the rest of the pattern after each place the next pattern
        // character stands in the text.
        if (c < 0x80) {
          const Byte stops[2] = {static_cast<Byte>(ascii_upper(c)), static_cast<Byte>(ascii_lower(c))};
          while (true) {
            const Byte* from = z;
            while (z != text_end_ && *z != stops[0] && *z != stops[1]) ++z;
            if (!count(static_cast<std::uint64_t>(z - from) + 1)) return Step::kStopped;
            if (z == text_end_) break;
            ++z;
            const Step rest = compare(p, z);
            if (rest != Step::kNoMatch) return rest;
          }
        } else {
          std::uint32_t c2 = 0;
          while ((c2 = read_char(z, text_end_)) != 0) {
            if (!count(1)) return Step::kStopped;
            if (c2 != c) continue;
            const Step rest = compare(p, z);
            if (rest != Step::kNoMatch) return rest;
          }
        }
        return Step::kNoWildcardMatch;
      }
      if (c == kEscape) {
        c = read_char(p, pattern_end_);
        if (c == 0) return Step::kNoMatch;
        escaped = p;
      }
      const std::uint32_t c2 = read_char(z, text_end_);
      if (c == c2) continue;
      if (c < 0x80 && c2 < 0x80 && ascii_lower(c) == ascii_lower(c2)) continue;
      if (c == kMatchOne && p != escaped && c2 != 0) continue;
      return Step::kNoMatch;
    }
    return z == text_end_ ? Step::kMatch : Step::kNoMatch;
  }

 private:
  bool count(std::uint64_t steps) { return meter_.add(steps); }

  const Byte* pattern_end_;
  const Byte* text_end_;
  index::sqlite::WorkMeter& meter_;
};

}  // namespace

std::string_view up_to_nul(std::string_view text) {
  const void* nul = std::memchr(text.data(), 0, text.size());
  return nul == nullptr ? text : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

std::string pattern_for(std::string_view needle) {
  std::string pattern = "%";
  for (char c : needle) {
    if (c == '%') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

bool is_literal(std::string_view needle) {
  if (needle.find_first_of(std::string_view("_\\\0", 3)) != std::string_view::npos) return false;
  if (!unicode::is_valid_utf8(needle)) return false;
  for (std::string_view reads_as_replacement : {"\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    if (needle.find(reads_as_replacement) != std::string_view::npos) return false;
  }
  return true;
}

Outcome compare(std::string_view pattern, std::string_view text, index::sqlite::WorkMeter& meter) {
  pattern = up_to_nul(pattern);
  text = up_to_nul(text);
  const auto* p = reinterpret_cast<const Byte*>(pattern.data());
  const auto* z = reinterpret_cast<const Byte*>(text.data());
  Comparer comparer(p + pattern.size(), z + text.size(), meter);
  switch (comparer.compare(p, z)) {
    case Step::kMatch:
      return Outcome::kMatch;
    case Step::kStopped:
      return Outcome::kStopped;
    default:
      return Outcome::kNoMatch;
  }
}

}  // namespace vostrel::search::like
