/*
 * Works on UTF-8 byte strings through one validator, valid_sequence_length, which decides at each
 * position whether a well-formed sequence starts there and how many bytes an ill-formed one spans.
 * decode_next, is_valid_utf8 and lossy_utf8 all advance by its answers. trim, count_scalars and
 * the timestamp readers walk text through decode_next. Lower-casing rewrites ASCII in place and
 * sends other text through ICU in the root locale.
 */
#include "unicode/unicode.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vostrel::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid sequence at `pos`, or 0 when invalid. For an invalid
// sequence, `maximal` receives the length of its maximal prefix (at least 1).
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, std::size_t& maximal) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  maximal = 1;
  if (lead < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // The leads C0, C1 and F5 to FF fall to the else branch: C0 and C1 could only start overlong
  // two-byte forms, and F5 and above could only start scalars past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges keep out overlong forms (E0, F0), the surrogates U+D800 to
    // U+DFFF (ED) and scalars above U+10FFFF (F4).
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // A sequence cut off by the end of input is invalid, and maximal then counts only the bytes
    // that were present and fit.
    if (pos + i >= s.size()) return 0;
    unsigned char c = byte(pos + i);
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (c < l || c > h) return 0;
    // maximal grows with each accepted continuation byte. For E2 82 41 the result is 0 with
    // maximal 2, giving one U+FFFD for E2 82 and then 'A'.
    maximal = i + 1;
  }
  return need + 1;
}

}  // namespace

char32_t decode_next(std::string_view text, std::size_t& pos) {
  std::size_t maximal = 1;
  std::size_t len = valid_sequence_length(text, pos, maximal);
  if (len == 0) {
    // Skips the whole maximal prefix at once, so each ill-formed run yields exactly one U+FFFD.
    pos += maximal;
    return kReplacement;
  }
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t cp;
  switch (len) {
    case 1:
      cp = b(0);
      break;
    case 2:
      // The masks strip the lead's length bits and each continuation's 10 prefix: C3 A9 gives
      // (0x03<<6)|0x29 = 0xE9.
      cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
      break;
    case 3:
      cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      break;
    default:
      cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  pos += len;
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t maximal;
    std::size_t len = valid_sequence_length(text, pos, maximal);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  // Valid input is copied unchanged. The byte-by-byte rebuild runs only when some sequence is
  // ill-formed.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t maximal;
    std::size_t len = valid_sequence_length(bytes, pos, maximal);
    if (len == 0) {
      append_utf8(out, kReplacement);
      pos += maximal;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  // Each ill-formed run counts as one scalar, matching the single U+FFFD that lossy_utf8 puts in
  // its place.
  for (std::size_t pos = 0; pos < text.size(); ++n) decode_next(text, pos);
  return n;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_unsafe_on_a_terminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_next(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    // end is set just past each non-white scalar, so it finishes after the last one. Text that is
    // all White_Space leaves begin at the end and gives an empty view.
    if (!is_white_space(decode_next(text, pos))) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string_view without_bom(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string to_lower(std::string_view text) {
  // Pure ASCII, by far the most common text here, maps A-Z to a-z and skips
  // the round trip through UTF-16.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace vostrel::unicode
