// A hostile YAML text for the reader tests. Header-only.
#pragma once

#include <string>

namespace vostrel::parser::testing {

// Ten levels of ten aliases each ("a" to "k"): 10^10 nodes once expanded.
inline std::string alias_bomb() {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char name = 'b'; name <= 'k'; ++name) {
    const std::string prev = "*" + std::string(1, char(name - 1));
    bomb += std::string(1, name) + ": &" + name + " [" + prev;
    for (int i = 1; i < 10; ++i) bomb += ", " + prev;
    bomb += "]\n";
  }
  return bomb;
}

}  // namespace vostrel::parser::testing
