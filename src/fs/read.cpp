#include "fs/read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "fs/descriptor.h"
#include "fs/env.h"
#include "fs/regular_file.h"
#include "unicode/unicode.h"

namespace vostrel::fs::read {

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  // Without blocking: opening a FIFO for reading would otherwise wait for a
  // writer.
  auto opened = env::current().open_for_reading(path);
  if (!opened) return fail(opened.error());
  const Descriptor fd(*opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(VostrelError::fs_errno(path, errno));
  if (S_ISDIR(info.st_mode)) return fail(VostrelError::fs_errno(path, EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(not_a_regular_file(path));
  const auto too_large = [&] {
    return fail(VostrelError::fs_custom(path, std::errc::file_too_large,
                                        fmt::format("file too large (over {} bytes)", limit)));
  };
  // The size is only a hint: the file may grow while it is read.
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) return too_large();

  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    // One byte past the limit tells a file of exactly `limit` bytes from a
    // longer one.
    const std::size_t room = limit - bytes.size() + 1;
    const ssize_t n = ::read(fd.get(), buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(VostrelError::fs_errno(path, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) return too_large();
  }
  return bytes;
}

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t limit) {
  auto bytes = read_file(path, limit);
  if (!bytes) return bytes;
  if (!unicode::is_valid_utf8(*bytes)) {
    return fail(VostrelError::fs_custom(path, std::errc::illegal_byte_sequence,
                                        "stream did not contain valid UTF-8"));
  }
  return bytes;
}

}  // namespace vostrel::fs::read
