/*
 * Scores how alike two byte strings are with the Jaro measure and picks, from a list of names, the
 * one most like a mistyped word for "did you mean" hints. closest calls jaro once per candidate
 * and keeps no state between calls.
 */
#include "cli/suggest.h"

#include <algorithm>

namespace vostrel::cli::suggest {

double jaro(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  // Bytes match only within this distance of each other: for lengths 6 and 6 the window is 6/2 - 1
  // = 2, and for a longest length of 1 it stays 0.
  std::size_t window = std::max(a.size(), b.size()) / 2;
  window = window > 0 ? window - 1 : 0;
  std::vector<bool> a_matched(a.size()), b_matched(b.size());
  std::size_t matches = 0;
  // Greedy: each byte of `a` claims the first unclaimed equal byte of `b` in its window, and the
  // break stops one byte claiming two.
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t low = i > window ? i - window : 0;
    std::size_t high = std::min(b.size(), i + window + 1);
    for (std::size_t j = low; j < high; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  std::size_t transpositions = 0;
  std::size_t j = 0;
  // Walks the matched bytes of both texts in order; equal counts on both sides keep `j` in range.
  // For MARTHA and MARHTA, T/H and H/T differ: 2 half-transpositions, score (1 + 1 + 5/6) / 3 ≈
  // 0.944.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++transpositions;
    ++j;
  }
  double m = static_cast<double>(matches);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          (m - static_cast<double>(transpositions) / 2.0) / m) /
         3.0;
}

std::optional<std::string> closest(std::string_view typed, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  // Starting at 0.7 with a strict comparison means a score of exactly 0.7 suggests nothing and an
  // equal later score never replaces an earlier one.
  double best_score = 0.7;
  for (const auto& candidate : candidates) {
    double score = jaro(typed, candidate);
    if (score > best_score) {
      best_score = score;
      best = candidate;
    }
  }
  return best;
}

}  // namespace vostrel::cli::suggest
