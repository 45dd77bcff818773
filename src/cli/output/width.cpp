/*
 * Counts terminal columns per character from ICU's general category and East Asian Width
 * properties; display_width sums them, so "日本" is 4, and "e" followed by a combining accent is 1.
 */
#include "cli/output/width.h"

#include <unicode/uchar.h>

#include "unicode/unicode.h"

namespace vostrel::cli::output {

std::size_t char_width(char32_t c) {
  auto scalar = static_cast<UChar32>(c);
  // C0 and C1 control codes take no column.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  auto category = u_charType(scalar);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
  if (c >= 0x1160 && c <= 0x11FF) return 0;  // Hangul medial vowels and final consonants join the syllable
  auto east_asian = u_getIntPropertyValue(scalar, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) return 2;
  return 1;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) width += char_width(unicode::decode_next(text, pos));
  return width;
}

}  // namespace vostrel::cli::output
