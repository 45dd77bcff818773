/*
 * Gives the printers a stream whose bytes reach descriptor 1 through a 64 KiB buffer, under a
 * process-wide mutex taken when a LockedStdout is constructed. The constructor first flushes
 * std::cout and C stdio so that earlier text keeps its place. Buffer writes with raw write calls,
 * keeps the first error and drops all later output. finish() or the destructor writes out whatever
 * is still buffered.
 */
#include "cli/output/stdout.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace vostrel::cli::output {

namespace {

std::mutex& stdout_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

LockedStdout::Buffer::Buffer() { setp(storage_, storage_ + sizeof(storage_)); }

void LockedStdout::Buffer::write_all(const char* data, std::size_t size) {
  // Once error_ is set, every later write is skipped, so finish reports the first failure.
  while (size > 0 && !error_) {
    ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = std::error_code(errno, std::generic_category());
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

int LockedStdout::Buffer::sync() {
  write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(storage_, storage_ + sizeof(storage_));
  return error_ ? -1 : 0;
}

LockedStdout::Buffer::int_type LockedStdout::Buffer::overflow(int_type c) {
  // Empties the full buffer first, so pptr() has room for c again.
  sync();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return error_ ? traits_type::eof() : traits_type::not_eof(c);
}

std::streamsize LockedStdout::Buffer::xsputn(const char* data, std::streamsize size) {
  // A block larger than the room left is written directly, after the pending bytes, so their order
  // is kept.
  if (size > epptr() - pptr()) {
    sync();
    write_all(data, static_cast<std::size_t>(size));
    return size;
  }
  traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
  pbump(static_cast<int>(size));
  return size;
}

// Text printed earlier through the C or C++ streams must come out first.
LockedStdout::LockedStdout() : lock_(stdout_mutex()), stream_(&buffer_) {
  std::cout.flush();
  std::fflush(stdout);
}

LockedStdout::~LockedStdout() { buffer_.pubsync(); }

std::expected<void, std::error_code> LockedStdout::finish() {
  buffer_.pubsync();
  if (buffer_.error()) return std::unexpected(buffer_.error());
  return {};
}

std::expected<void, std::error_code> write_stdout(std::string_view text) {
  LockedStdout out;
  out.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  return out.finish();
}

}  // namespace vostrel::cli::output
