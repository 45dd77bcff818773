/*
 * truncate counts scalars by decoding. The two safe functions share replace_unsafe and differ only
 * in the predicate they pass. The style helpers wrap text in fixed escape codes.
 */
#include "cli/output/text.h"

#include "unicode/unicode.h"

namespace vostrel::cli::output {

std::string truncate(std::string_view text) {
  constexpr std::size_t kLimit = 60;
  std::size_t pos = 0;
  std::size_t count = 0;
  std::size_t cut = 0;  // byte offset after the 59th character
  while (pos < text.size()) {
    unicode::decode_next(text, pos);
    ++count;
    // cut is recorded at 59 characters but used only once a 61st shows the text is over the limit:
    // 60 characters pass unchanged, 61 become 59 plus "…".
    if (count == kLimit - 1) cut = pos;
    if (count > kLimit) return std::string(text.substr(0, cut)) + "…";
  }
  return std::string(text);
}

namespace {

// `text` as valid UTF-8 (invalid bytes become U+FFFD) with every character
// that `unsafe(c, rest)` holds, `rest` being the text after it, replaced by
// U+FFFD.
template <typename Unsafe>
std::string replace_unsafe(std::string_view text, const Unsafe& unsafe) {
  // Repairing first means decode_next only ever sees valid UTF-8.
  std::string valid = unicode::lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) {
    std::size_t start = pos;
    char32_t c = unicode::decode_next(valid, pos);
    if (unsafe(c, std::string_view(valid).substr(pos))) {
      unicode::append_utf8(out, U'\uFFFD');
    } else {
      out.append(valid, start, pos - start);
    }
  }
  return out;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  return replace_unsafe(text, [](char32_t c, std::string_view rest) {
    // A CR counts as safe only when the next character is LF; a lone or trailing CR is replaced.
    bool crlf = c == U'\r' && rest.starts_with('\n');
    return unicode::is_unsafe_on_a_terminal(c) && c != U'\n' && c != U'\t' && !crlf;
  });
}

std::string single_line_safe(std::string_view text) {
  return replace_unsafe(text,
                        [](char32_t c, std::string_view) { return unicode::is_unsafe_on_a_terminal(c); });
}

std::string bold(std::string_view text) { return "\x1b[1m" + std::string(text) + "\x1b[0m"; }

std::string dim(std::string_view text) { return "\x1b[2m" + std::string(text) + "\x1b[0m"; }

// 39 resets only the foreground colour, so an enclosing bold or dim stays on.
std::string cyan(std::string_view text) { return "\x1b[36m" + std::string(text) + "\x1b[39m"; }

}  // namespace vostrel::cli::output
