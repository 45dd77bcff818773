// How many terminal columns text takes.
#pragma once

#include <cstddef>
#include <string_view>

namespace vostrel::cli::output {

// Columns taken by one character: 2 for East Asian wide and fullwidth
// characters, 0 for combining marks, format characters and controls, else 1.
std::size_t char_width(char32_t c);

// Columns taken by valid UTF-8 `text` on one line.
std::size_t display_width(std::string_view text);

}  // namespace vostrel::cli::output
