/*
 * Writes cleaned text to descriptor 2 with raw write calls, looping until every byte is out; each
 * writer builds its whole string first, so a line goes to the kernel in one piece rather than in
 * parts.
 */
#include "cli/output/stderr.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/output/text.h"

namespace vostrel::cli::output {

namespace {

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      // An interrupted write is retried; any other error drops the rest silently.
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void write_stderr(std::string_view text) { write_all(terminal_safe(text)); }

std::string stderr_line(std::string_view lead, std::string_view text) {
  return std::string(lead) + single_line_safe(text) + "\n";
}

void write_stderr_line(std::string_view lead, std::string_view text) { write_all(stderr_line(lead, text)); }

}  // namespace vostrel::cli::output
