/*
 * Converts tag texts between the full form and the short form a reader writes: the core prefix
 * becomes "!!", texts starting with '!' pass through, and anything else is wrapped in "!<…>".
 */
#include "parser/yaml/tag.h"

namespace vostrel::parser::yaml {

std::string display_tag(std::string_view tag) {
  if (tag.starts_with(kCoreTagPrefix)) return "!!" + std::string(tag.substr(kCoreTagPrefix.size()));
  if (tag.starts_with('!')) return std::string(tag);
  return "!<" + std::string(tag) + ">";
}

std::string full_tag(std::string_view display) {
  if (display.starts_with("!!")) return std::string(kCoreTagPrefix) + std::string(display.substr(2));
  // Drops the two-character "!<" and the closing '>': "!<urn:x>" has size 8, and substr(2, 5)
  // gives "urn:x".
  if (display.starts_with("!<") && display.ends_with('>'))
    return std::string(display.substr(2, display.size() - 3));
  return std::string(display);
}

}  // namespace vostrel::parser::yaml
