/*
 * Builds a LIKE pattern that matches escaped literal text anywhere in a value.
 */
#include "index/like.h"

namespace vostrel::index::like {

std::string anywhere(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    // So "a_b" becomes "%a\_b%".
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace vostrel::index::like
