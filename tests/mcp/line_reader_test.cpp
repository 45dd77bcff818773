/*
 * Tests LineReader through a pipe. Lines split at line feeds with one carriage return dropped, and
 * an unterminated last line still counts. Lines over the limit come back as TooLong, and reading
 * goes on after them.
 */
#include "mcp/line_reader.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vostrel::mcp::line_reader {
namespace {

struct Read {
  Got got;
  std::string line;
  bool operator==(const Read&) const = default;
};

// Every answer of a reader over `input` until the end, with a tiny buffer so
// lines cross buffer boundaries.
std::vector<Read> read_all(const std::string& input, std::size_t max_line) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // The write end is closed once all the input is in, so the reader meets end of file right after
  // it.
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  LineReader reader(fds[0], max_line, 3);
  std::vector<Read> out;
  std::string line;
  for (;;) {
    auto got = reader.next(line);
    EXPECT_TRUE(got);
    // End is never stored, so empty input yields an empty list.
    if (!got || *got == Got::End) break;
    out.push_back({*got, line});
  }
  ::close(fds[0]);
  return out;
}

TEST(LineReader, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  struct Case {
    std::string input;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nbcdef\n", {{Got::Line, "a"}, {Got::Line, "bcdef"}}},
      {"last without feed", {{Got::Line, "last without feed"}}},
      {"crlf\r\n\r\n\n", {{Got::Line, "crlf"}, {Got::Line, ""}, {Got::Line, ""}}},
      {"a\r\r\nb", {{Got::Line, "a\r"}, {Got::Line, "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input, 100), c.reads) << c.input;
}

TEST(LineReader, SkipsLinesOverTheLimitAndGoesOn) {
  // With a limit of 5, "12345" fits exactly while "123456" is one byte over; a TooLong answer
  // leaves the line empty.
  EXPECT_EQ(
      read_all("12345\n123456\n1234567890\nok", 5),
      (std::vector<Read>{{Got::Line, "12345"}, {Got::TooLong, ""}, {Got::TooLong, ""}, {Got::Line, "ok"}}));
  // The carriage return before the line feed does not count.
  EXPECT_EQ(read_all("12345\r\n123456\r\n", 5),
            (std::vector<Read>{{Got::Line, "12345"}, {Got::TooLong, ""}}));
  // An unterminated line over the limit is still reported before End.
  EXPECT_EQ(read_all("1234567", 5), (std::vector<Read>{{Got::TooLong, ""}}));
}

}  // namespace
}  // namespace vostrel::mcp::line_reader
