/*
 * Renders line-by-line diffs for operation previews. Each text is split into lines with their
 * endings kept, and every distinct line is interned to an int. Differ then runs Myers'
 * linear-space divide and conquer over the int sequences, giving one Op per line. order_runs moves
 * removals ahead of additions within each changed run, and line_diff walks the ops with two
 * cursors, printing each line behind ' ', '-' or '+'. render_preview_diff puts ---/+++ headers
 * before each changed file's diff.
 */
#include "cli/output/diff.h"

#include <unordered_map>
#include <vector>

#include "cli/output/text.h"

namespace vostrel::cli::output {

namespace {

// Each value is also the prefix character written before its line.
enum class Op : char { Equal = ' ', Delete = '-', Insert = '+' };

// Lines with their endings; a final line without "\n" is kept as it is.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // No empty last line is made: "a\nb" gives ["a\n", "b"], "a\n" gives ["a\n"], and "" gives none.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Myers' linear-space algorithm over interned lines: finds the middle snake
// of the edit graph and recurses on both sides of it.
class Differ {
 public:
  // Holds references, so a and b must outlive the Differ; line_diff keeps both alive for the whole
  // run.
  Differ(const std::vector<int>& a, const std::vector<int>& b) : a_(a), b_(b) {}

  std::vector<Op> run() {
    solve(0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size()));
    return ops_;
  }

 private:
  struct Snake {
    long x0, y0, x1, y1;
  };

  void solve(long a_lo, long a_hi, long b_lo, long b_hi) {
    long prefix_end_a = a_lo;
    while (prefix_end_a < a_hi && b_lo + (prefix_end_a - a_lo) < b_hi &&
           a_[prefix_end_a] == b_[b_lo + (prefix_end_a - a_lo)]) {
      ++prefix_end_a;
    }
    long prefix = prefix_end_a - a_lo;
    // The common prefix is emitted now and the suffix at the very end, keeping ops in sequence
    // order around the recursion.
    ops_.insert(ops_.end(), static_cast<std::size_t>(prefix), Op::Equal);
    a_lo += prefix;
    b_lo += prefix;
    long suffix = 0;
    while (a_hi - suffix > a_lo && b_hi - suffix > b_lo && a_[a_hi - suffix - 1] == b_[b_hi - suffix - 1])
      ++suffix;
    a_hi -= suffix;
    b_hi -= suffix;

    // With one side empty, the rest is all insertions or all deletions.
    if (a_lo == a_hi) {
      ops_.insert(ops_.end(), static_cast<std::size_t>(b_hi - b_lo), Op::Insert);
    } else if (b_lo == b_hi) {
      ops_.insert(ops_.end(), static_cast<std::size_t>(a_hi - a_lo), Op::Delete);
    } else {
      // Ops for the left part come first, then the snake's diagonal as equal lines, then the right
      // part.
      Snake snake = middle_snake(a_lo, a_hi, b_lo, b_hi);
      solve(a_lo, snake.x0, b_lo, snake.y0);
      ops_.insert(ops_.end(), static_cast<std::size_t>(snake.x1 - snake.x0), Op::Equal);
      solve(snake.x1, a_hi, snake.y1, b_hi);
    }
    ops_.insert(ops_.end(), static_cast<std::size_t>(suffix), Op::Equal);
  }

  // Both ranges are non-empty and differ in their first and last lines.
  Snake middle_snake(long a_lo, long a_hi, long b_lo, long b_hi) {
    long n = a_hi - a_lo;
    long m = b_hi - b_lo;
    long delta = n - m;
    bool odd = (delta & 1) != 0;
    // max is half of n + m rounded up, so n = 3, m = 2 gives max 3. offset shifts diagonal k so k
    // - 1 and k + 1 stay in range: k runs from -max to max, which means indices 0 to 2 * max + 2,
    // hence size 2 * max + 3.
    long max = (n + m + 1) / 2;
    long offset = max + 1;
    std::vector<long> forward(static_cast<std::size_t>(2 * max + 3), 0);
    std::vector<long> backward(static_cast<std::size_t>(2 * max + 3), 0);
    auto f = [&](long k) -> long& { return forward[static_cast<std::size_t>(k + offset)]; };
    auto r = [&](long k) -> long& { return backward[static_cast<std::size_t>(k + offset)]; };
    for (long d = 0; d <= max; ++d) {
      for (long k = -d; k <= d; k += 2) {
        // Step down from diagonal k + 1 (an insertion, x kept) or right from k - 1 (a deletion, x
        // + 1), whichever had reached further.
        long x = (k == -d || (k != d && f(k - 1) < f(k + 1))) ? f(k + 1) : f(k - 1) + 1;
        long y = x - k;
        long x0 = x, y0 = y;
        while (x < n && y < m && a_[a_lo + x] == b_[b_lo + y]) ++x, ++y;
        f(k) = x;
        long back_k = delta - k;
        // With an odd delta the paths can only meet after a forward step, while the reverse paths
        // have taken d - 1 steps, hence that range. back_k is diagonal k seen from the ends, and
        // the test asks whether the two together span all n lines of a.
        if (odd && back_k >= -(d - 1) && back_k <= d - 1 && f(k) + r(back_k) >= n) {
          return {a_lo + x0, b_lo + y0, a_lo + x, b_lo + y};
        }
      }
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && r(k - 1) < r(k + 1))) ? r(k + 1) : r(k - 1) + 1;
        long y = x - k;
        long x0 = x, y0 = y;
        while (x < n && y < m && a_[a_hi - 1 - x] == b_[b_hi - 1 - y]) ++x, ++y;
        r(k) = x;
        long forward_k = delta - k;
        // With an even delta, the meeting is tested after the reverse step, against forward paths
        // of d steps.
        if (!odd && forward_k >= -d && forward_k <= d && r(k) + f(forward_k) >= n) {
          // Reverse x counts back from the ends, so the snake starts at a_hi - x and ends at a_hi
          // - x0.
          return {a_hi - x, b_hi - y, a_hi - x0, b_hi - y0};
        }
      }
    }
    // Unreachable: a D-path with D <= n + m always exists.
    return {a_lo, b_lo, a_lo, b_lo};
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<Op> ops_;
};

// Within every run of changes, removals first, then additions.
void order_runs(std::vector<Op>& ops) {
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::Equal) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::size_t deletes = 0;
    while (end < ops.size() && ops[end] != Op::Equal) {
      if (ops[end] == Op::Delete) ++deletes;
      ++end;
    }
    // A run's deletions consume only old lines and its insertions only new ones. Rewriting +-+- as
    // --++ therefore keeps both cursors in line_diff correct.
    for (std::size_t j = i; j < end; ++j) ops[j] = j - i < deletes ? Op::Delete : Op::Insert;
    i = end;
  }
}

}  // namespace

std::string line_diff(std::string_view before, std::string_view after) {
  auto old_lines = split_lines(before);
  auto new_lines = split_lines(after);
  std::unordered_map<std::string_view, int> ids;
  auto intern = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    // emplace keeps an existing id, so equal lines in either text share one int. Endings are part
    // of the line, so a last line without "\n" differs from the same text with one. Keys are views
    // into before and after, which outlive the map.
    for (auto line : lines) out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    return out;
  };
  std::vector<int> a = intern(old_lines);
  std::vector<int> b = intern(new_lines);
  std::vector<Op> ops = Differ(a, b).run();
  order_runs(ops);

  std::string out;
  std::size_t i = 0, j = 0;
  for (Op op : ops) {
    // i walks old lines for Equal and Delete, and j walks new lines for Equal and Insert; Equal
    // advances both.
    std::string_view line = op == Op::Insert ? new_lines[j] : old_lines[i];
    if (op != Op::Insert) ++i;
    if (op != Op::Delete) ++j;
    out += static_cast<char>(op);
    out += line;
    // Only a final line lacking its ending gets one, so every output line ends in "\n".
    if (!line.ends_with('\n')) out += '\n';
  }
  return out;
}

std::string render_preview_diff(const ops::preview::OperationPreview& preview) {
  if (preview.changes.empty()) return "(no changes)\n";
  std::string out;
  for (const auto& change : preview.changes) {
    out += "--- a/" + change.path + "\n";
    out += "+++ b/" + change.path + "\n";
    // A missing side counts as empty: a missing before shows every after line as +, and a missing
    // after shows every before line as -.
    out += line_diff(change.before.value_or(""), change.after.value_or(""));
  }
  // terminal_safe is applied once to the whole text, headers included.
  return terminal_safe(out);
}

}  // namespace vostrel::cli::output
