// Placeholders in template text: "{{name}}", where the name starts with an
// ASCII letter or "_" and goes on with ASCII letters, digits and "_", with
// nothing else between the braces. Anything else is plain text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::templates::render {

// The distinct placeholder names of `text`, in ascending byte order.
std::vector<std::string> discover_variables(std::string_view text);

// `text` with each placeholder, found left to right without overlap, replaced
// by its value in `vars` (nothing when the name is missing). Values go in as
// given: not escaped, not trimmed, not searched for placeholders again.
std::string render(std::string_view text, const std::map<std::string, std::string>& vars);

}  // namespace vostrel::templates::render
