// The server's input: lines of a file descriptor, read through a buffer.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <system_error>

namespace vostrel::mcp::line_reader {

enum class Got { Line, TooLong, End };

class LineReader {
 public:
  // Reads `fd` (not owned) in pieces of `buffer_size` bytes; lines longer
  // than `max_line` bytes are skipped, never held in memory.
  LineReader(int fd, std::size_t max_line, std::size_t buffer_size = 8192);

  // The next line into `line`, without its line feed and a carriage return
  // right before it; the last line counts without a line feed. TooLong: a
  // line over the limit was skipped up to its end (`line` is empty). End:
  // the input is over. A failed read (other than an interruption) is its
  // operating-system error.
  std::expected<Got, std::error_code> next(std::string& line);

 private:
  // Refills the buffer; false at the end of the input.
  std::expected<bool, std::error_code> fill();

  int fd_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace vostrel::mcp::line_reader
