// Patterns for SQL's LIKE that match caller text literally.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::index::like {

// A pattern matching `text` anywhere in a value: '%' around it, and its
// wildcard and escape characters ('%', '_', '\') escaped with '\'. Pair it
// with ESCAPE '\'. LIKE still ignores ASCII letter case.
std::string anywhere(std::string_view text);

}  // namespace vostrel::index::like
