// Tag texts: the full form libyaml reads and writes, and the short form a
// reader shows ("!!str" for core tags, "!x" for local ones).
#pragma once

#include <string>
#include <string_view>

namespace vostrel::parser::yaml {

// The prefix of the core tags ("tag:yaml.org,2002:str" is "!!str").
inline constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// The tag as a reader writes it: "!!str" for core tags, "!x" for local ones,
// "!<tag>" for any other.
std::string display_tag(std::string_view tag);

// The full tag of a tag as `display_tag` writes it.
std::string full_tag(std::string_view display);

}  // namespace vostrel::parser::yaml
