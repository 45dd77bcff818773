/*
 * Draws a Table as box-drawn text. render turns every header and row cell into terminal-safe lines
 * and measures each column's natural display width. When a terminal width is known and the columns
 * don't fit, it narrows them with fit_columns and rewraps every cell line with wrap. It then pads
 * each line to its column width and centres the cells that ask for it. Bold or palette colour
 * codes are added after measuring, so escapes never count as columns.
 */
#include "cli/output/table.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include <fmt/format.h>

#include "cli/output/text.h"
#include "cli/output/width.h"
#include "unicode/unicode.h"

namespace vostrel::cli::output {

namespace {

// Always yields at least one element: "" gives [""], and "a\n" gives ["a", ""].
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Tabs would break the column arithmetic.
std::string cell_text(const std::string& text) {
  // Each tab becomes four spaces; the only CR terminal_safe keeps is one before LF, and it is
  // dropped here because lines are split on LF.
  std::string safe = terminal_safe(text);
  std::string out;
  for (char c : safe) {
    if (c == '\t') {
      out += "    ";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The longest prefix of `word` that fits into `width` columns (at least one
// character, so that progress is always made).
std::size_t fitting_prefix(const std::string& word, std::size_t width) {
  std::size_t pos = 0;
  std::size_t used = 0;
  // Example: "abcdef" at width 4 gives 4; a wide character at width 1 still gives its one
  // character, because the first character is never refused.
  while (pos < word.size()) {
    std::size_t next = pos;
    std::size_t w = char_width(unicode::decode_next(word, next));
    if (used + w > width && pos > 0) break;
    used += w;
    pos = next;
  }
  return pos;
}

}  // namespace

std::vector<std::size_t> fit_columns(const std::vector<std::size_t>& natural, std::size_t available) {
  std::vector<std::size_t> widths = natural;
  std::vector<std::size_t> open(natural.size());
  std::iota(open.begin(), open.end(), 0);
  std::size_t left = available;
  // Settle the columns that fit into a fair share, narrowest first, until
  // every remaining column is wider than its share.
  bool settled = true;
  while (settled && !open.empty()) {
    settled = false;
    std::size_t share = left / open.size();
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (natural[*it] <= share) {
        left -= natural[*it];
        // Erasing invalidates the iterator, hence the break; the share is then recomputed from
        // what is left, since settling a narrow column can raise it.
        open.erase(it);
        settled = true;
        break;
      }
    }
  }
  if (open.empty()) return widths;
  // Example: natural {4, 20, 30} in 30: share 10 settles column 0 (26 left), then share 13 settles
  // neither other column, so they get 13 each: {4, 13, 13}. With 27 left, the remainder of 1 goes
  // to the first open column: {4, 14, 13}.
  std::size_t share = left / open.size();
  std::size_t extra = left % open.size();
  for (std::size_t index : open) {
    // The remainder goes one column each to the first open columns; a share of 0 still gives width
    // 1.
    widths[index] = std::max<std::size_t>(1, share + (extra > 0 ? 1 : 0));
    if (extra > 0) --extra;
  }
  return widths;
}

std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_width = 0;
  std::size_t start = 0;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
    line_width = 0;
  };
  // The <= also handles the last word, after the final space or the whole text; an empty text
  // gives one empty line.
  while (start <= text.size()) {
    std::size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    std::string word = text.substr(start, space - start);
    start = space + 1;
    std::size_t word_width = display_width(word);
    if (!line.empty() && line_width + 1 + word_width <= width) {
      line += " " + word;
      line_width += 1 + word_width;
      continue;
    }
    if (!line.empty()) flush();
    // A word wider than a line is cut into line-sized pieces, each its own line, and its tail
    // starts the next line: "abcdefgh" at width 3 gives "abc" and "def", with "gh" carried on.
    while (word_width > width) {
      std::size_t cut = fitting_prefix(word, width);
      line = word.substr(0, cut);
      flush();
      word = word.substr(cut);
      word_width = display_width(word);
    }
    line = word;
    line_width = word_width;
  }
  flush();
  return lines;
}

std::string Table::render(const TableStyle& style) const {
  std::size_t columns = header_.size();
  // Every cell as its lines, header first.
  std::vector<std::vector<std::vector<std::string>>> grid;
  // Holds the Cell behind each grid entry for alignment and colour; header entries and cells past
  // the end of a short row are nullptr.
  std::vector<std::vector<const Cell*>> cells;
  grid.emplace_back();
  cells.emplace_back(columns, nullptr);
  for (const auto& title : header_) grid.back().push_back(split_lines(cell_text(title)));
  for (const auto& row : rows_) {
    grid.emplace_back();
    cells.emplace_back();
    for (std::size_t c = 0; c < columns; ++c) {
      const Cell* cell = c < row.size() ? &row[c] : nullptr;
      cells.back().push_back(cell);
      grid.back().push_back(split_lines(cell ? cell_text(cell->text) : std::string()));
    }
  }

  std::vector<std::size_t> natural(columns, 0);
  for (const auto& row : grid) {
    for (std::size_t c = 0; c < columns; ++c) {
      for (const auto& line : row[c]) natural[c] = std::max(natural[c], display_width(line));
    }
  }
  std::vector<std::size_t> widths = natural;
  // Each column costs a space on each side of its content and one separator, plus the left border:
  // 40 terminal columns and 5 columns leave 24 for content.
  std::size_t frame = 3 * columns + 1;  // borders and padding
  if (style.width) {
    std::size_t available = *style.width > frame ? *style.width - frame : 0;
    if (std::accumulate(natural.begin(), natural.end(), std::size_t{0}) > available) {
      // At least one content column per column, even when the terminal is narrower than the frame.
      widths = fit_columns(natural, std::max(available, columns));
      for (auto& row : grid) {
        for (std::size_t c = 0; c < columns; ++c) {
          std::vector<std::string> wrapped;
          for (const auto& line : row[c]) {
            auto pieces = wrap(line, widths[c]);
            wrapped.insert(wrapped.end(), pieces.begin(), pieces.end());
          }
          row[c] = std::move(wrapped);
        }
      }
    }
  }

  auto border = [&](std::string_view left, std::string_view fill, std::string_view joint,
                    std::string_view right) {
    std::string line(left);
    for (std::size_t c = 0; c < columns; ++c) {
      line += repeat(fill, widths[c] + 2);
      line += c + 1 < columns ? joint : right;
    }
    return line + "\n";
  };

  std::string out = border("┌", "─", "┬", "┐");
  for (std::size_t r = 0; r < grid.size(); ++r) {
    // A row is as tall as its tallest cell; shorter cells are padded with empty lines.
    std::size_t height = 1;
    for (const auto& lines : grid[r]) height = std::max(height, lines.size());
    for (std::size_t l = 0; l < height; ++l) {
      out += "│";
      for (std::size_t c = 0; c < columns; ++c) {
        std::string content = l < grid[r][c].size() ? grid[r][c][l] : std::string();
        std::size_t pad = widths[c] - std::min(widths[c], display_width(content));
        const Cell* cell = cells[r][c];
        // Only body cells can be centred; with odd padding the extra space goes on the right.
        std::size_t left = cell != nullptr && cell->align == Align::Center ? pad / 2 : 0;
        std::string shown = content;
        if (style.styled && !content.empty()) {
          if (r == 0) {
            shown = "\x1b[1m" + content + "\x1b[0m";
          } else if (cell != nullptr && cell->color && style.colors) {
            shown = fmt::format("\x1b[38;5;{}m{}\x1b[0m", static_cast<int>(*cell->color), content);
          }
        }
        out += " " + std::string(left, ' ') + shown + std::string(pad - left, ' ') + " ";
        out += c + 1 < columns ? "┆" : "│";
      }
      out += "\n";
    }
    if (r == 0) out += border("╞", "═", "╪", "╡");
  }
  out += border("└", "─", "┴", "┘");
  return out;
}

std::string Table::to_string() const { return render(stdout_table_style()); }

TableStyle stdout_table_style() {
  TableStyle style;
  style.styled = isatty(STDOUT_FILENO) != 0;
  const char* no_color = std::getenv("NO_COLOR");
  style.colors = no_color == nullptr || no_color[0] == '\0';
  winsize size{};
  // When standard output is not a terminal the ioctl fails and width stays empty, so columns keep
  // their natural width.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) style.width = size.ws_col;
  return style;
}

}  // namespace vostrel::cli::output
