/*
 * Checks `blake3_hex` against two fixed digests and, when the `b3sum` tool is installed, against
 * that tool's output for inputs that straddle BLAKE3's 1024-byte chunk size.
 */
#include "hash/blake3.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace vostrel::hash {
namespace {

TEST(Blake3, KnownDigests) {
  // These fixed digests pin the result even on machines without `b3sum`.
  EXPECT_EQ(blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(blake3_hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

// The digest b3sum prints for `bytes`, or nothing when it cannot be run.
std::optional<std::string> b3sum_of(const std::string& bytes) {
  // `mkstemp` rewrites the `XXXXXX` suffix in place, so the template has to be a writable array.
  char path[] = "/tmp/vostrel-b3-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  // Only the unique name is needed; the file is reopened by name and written in binary.
  close(fd);
  std::ofstream(path, std::ios::binary) << bytes;
  std::string output;
  if (FILE* pipe = popen(("b3sum --no-names " + std::string(path)).c_str(), "r")) {
    char buffer[128];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // A nonzero exit status throws away whatever was read, so the length check below returns
    // nothing.
    if (pclose(pipe) != 0) output.clear();
  }
  unlink(path);
  // `--no-names` prints the 64 hex digits followed by a newline; any shorter output counts as a
  // failure.
  if (output.size() < 64) return std::nullopt;
  return output.substr(0, 64);
}

TEST(Blake3, MatchesB3sum) {
  if (system("b3sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  std::string large;
  // 5000 bytes make four full 1024-byte chunks plus 904 bytes; for example, i=9 gives 279 % 251 =
  // 28.
  for (int i = 0; i < 5000; ++i) large += static_cast<char>(i * 31 % 251);  // several 1 KiB chunks
  // 1024 and 1025 sit on either side of the one-chunk boundary, and the three-byte string needs
  // its explicit length to keep the leading NUL.
  const std::string inputs[] = {"",
                                "a",
                                "hello world\n",
                                std::string("\0\xff\x80", 3),
                                std::string(1024, 'x'),
                                std::string(1025, 'x'),
                                large};
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    auto expected = b3sum_of(bytes);
    // Once `b3sum --version` has succeeded, being unable to read its digest fails the test instead
    // of skipping it.
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(blake3_hex(bytes), *expected);
  }
}

}  // namespace
}  // namespace vostrel::hash
