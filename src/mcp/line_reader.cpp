/*
 * Splits a file descriptor's bytes into lines through one reusable buffer. next() consumes the
 * unread window buffer_[begin_, end_) up to a line feed and calls fill() only once that window is
 * empty, so bytes past one line stay buffered for the next call. An over-long line is still read
 * to its end, but its bytes are dropped.
 */
#include "mcp/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vostrel::mcp::line_reader {

LineReader::LineReader(int fd, std::size_t max_line, std::size_t buffer_size)
    : fd_(fd), max_line_(max_line), buffer_(buffer_size, '\0') {}

// read() refills the whole buffer from offset 0, so this may run only when every buffered byte was
// consumed; a zero-byte read leaves an empty window and reports false.
std::expected<bool, std::error_code> LineReader::fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return got > 0;
    }
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::expected<Got, std::error_code> LineReader::next(std::string& line) {
  line.clear();
  bool too_long = false;
  bool any = false;  // a byte of this line was seen
  for (;;) {
    if (begin_ == end_) {
      auto more = fill();
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        // Input that ends right after a line feed yields End; trailing bytes without a line feed
        // come back as a last Line.
        if (!any) return Got::End;
        break;
      }
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t take = feed != nullptr ? static_cast<std::size_t>(feed - start) : end_ - begin_;
    if (!too_long) {
      // One byte of room is allowed for a carriage return: with max_line_ 10, 11 bytes pass here,
      // and the check after stripping rejects the 11th unless it was "\r".
      if (line.size() + take > max_line_ + 1) {  // one more byte may be a carriage return
        too_long = true;
        line.clear();
        line.shrink_to_fit();
      } else {
        line.append(start, take);
      }
    }
    begin_ += take;
    if (feed != nullptr) {
      ++begin_;
      break;
    }
  }
  if (too_long) return Got::TooLong;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > max_line_) {
    line.clear();
    return Got::TooLong;
  }
  return Got::Line;
}

}  // namespace vostrel::mcp::line_reader
