// UTF-8 helpers shared by every module: validation, lossy decoding, counting,
// the Unicode White_Space set, the scalars unsafe on a terminal and full
// lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel::unicode {

// True when `text` is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view text);

// `bytes` with each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 `text`.
std::size_t count_scalars(std::string_view text);

// Decodes the scalar starting at `text[pos]`, advancing `pos`; returns
// U+FFFD (and advances one byte) on an invalid sequence.
char32_t decode_next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of `scalar` to `out`.
void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property (U+0009–U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t scalar);

// The scalars that must never reach a terminal raw: the C0 controls, DEL and
// the C1 controls (which can drive it), the line and paragraph separators
// U+2028 and U+2029 (which can start a line) and the bidirectional controls
// U+202A–U+202E and U+2066–U+2069 (which can turn the rest of a line
// around).
bool is_unsafe_on_a_terminal(char32_t scalar);

// `text` without leading and trailing White_Space scalars.
std::string_view trim(std::string_view text);

// `text` after its leading UTF-8 byte-order mark (EF BB BF), which some
// editors write at the start of a file; `text` itself when it has none.
std::string_view without_bom(std::string_view text);

// True when every byte of `text` is below 0x80.
bool is_ascii(std::string_view text);

// Full Unicode lower-casing (root locale), e.g. "ẞ" -> "ß", "İ" -> "i̇".
std::string to_lower(std::string_view text);

}  // namespace vostrel::unicode
