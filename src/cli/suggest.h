// "Did you mean" suggestions for mistyped commands and options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::cli::suggest {

// Jaro similarity of two texts, compared byte by byte: 1 for equal texts,
// 0 when nothing matches.
double jaro(std::string_view a, std::string_view b);

// The candidate most similar to `typed`, when its similarity is above 0.7
// (the first one wins a tie); nothing otherwise.
std::optional<std::string> closest(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace vostrel::cli::suggest
