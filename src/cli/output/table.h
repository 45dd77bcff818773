// The terminal table drawn by the list commands: box borders, one space of
// padding, multi-line cells, columns fitted to the terminal by wrapping, bold
// header, colours from the 256-colour palette.
//
//   ┌────┬───────┐
//   │ ID ┆ Title │
//   ╞════╪═══════╡
//   │ T1 ┆ Hello │
//   └────┴───────┘
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vostrel::cli::output {

// Foreground colours by palette index.
enum class Color { Grey = 8, Red = 9, Green = 10, Yellow = 11, Blue = 12, Cyan = 14, White = 15 };

enum class Align { Left, Center };

struct Cell {
  std::string text{};  // may hold line breaks
  std::optional<Color> color = std::nullopt;
  Align align = Align::Left;
};

// How a table is drawn.
struct TableStyle {
  std::optional<std::size_t> width;  // terminal columns; none: every column takes its content's width
  bool styled = true;                // bold header and colours at all
  bool colors = true;                // cell colours (bold still applies when false)
};

class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

  // Adds a row; missing cells are empty, extra cells are ignored.
  void add_row(std::vector<Cell> row) { rows_.push_back(std::move(row)); }

  const std::vector<std::string>& header() const { return header_; }
  const std::vector<std::vector<Cell>>& rows() const { return rows_; }

  // The drawn table, every line ending in "\n". Cell texts are made
  // terminal-safe first.
  std::string render(const TableStyle& style) const;

  // As drawn on standard output: render(stdout_table_style()).
  std::string to_string() const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<Cell>> rows_;
};

// The style for standard output: its terminal width when known, styled only
// when it is a terminal, colours unless NO_COLOR is set and not empty.
TableStyle stdout_table_style();

// Fits natural column content widths into `available` columns of content:
// columns narrower than a fair share keep their width, the rest share what
// remains (at least one column each).
std::vector<std::size_t> fit_columns(const std::vector<std::size_t>& natural, std::size_t available);

// `text` broken into lines of at most `width` display columns, at spaces
// where possible, inside words where a word is longer than a line.
std::vector<std::string> wrap(const std::string& text, std::size_t width);

}  // namespace vostrel::cli::output
