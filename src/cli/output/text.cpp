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
    if (count == kLimit - 1) cut = pos;
    if (count > kLimit) return std::string(text.substr(0, cut)) + "…";
  }
  return std::string(text);
}

std::string terminal_safe(std::string_view text) {
  std::string valid = unicode::lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) {
    std::size_t start = pos;
    char32_t c = unicode::decode_next(valid, pos);
    bool crlf = c == U'\r' && pos < valid.size() && valid[pos] == '\n';
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control && c != U'\n' && c != U'\t' && !crlf) {
      unicode::append_utf8(out, U'\uFFFD');
    } else {
      out.append(valid, start, pos - start);
    }
  }
  return out;
}

std::string bold(std::string_view text) { return "\x1b[1m" + std::string(text) + "\x1b[0m"; }

std::string dim(std::string_view text) { return "\x1b[2m" + std::string(text) + "\x1b[0m"; }

std::string cyan(std::string_view text) { return "\x1b[36m" + std::string(text) + "\x1b[39m"; }

}  // namespace vostrel::cli::output
