/*
 * Checks encode and decode against the RFC 4648 vectors and one binary string, checks round trips
 * over prefixes of all 256 byte values, and checks the exact error text decode returns for each
 * kind of malformed input.
 */
#include "base64/base64.h"

#include <gtest/gtest.h>

namespace vostrel::base64 {
namespace {

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(decode(text), bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // n takes the values 0, 37, 74, 111, 148, 185 and 222, whose remainders mod 3 are 0, 1, 2, 0, 1,
  // 2, 0, so each padding form is round-tripped.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    EXPECT_EQ(decode(encode(all.substr(0, n))), all.substr(0, n));
  }
}

// Offsets count characters from the start of the text: in "Zg==Zg==" the first '=' at offset 2 is
// reported, because padding may appear only at the end.
TEST(Base64, DecodingIsStrict) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zg", "invalid length 2: expected a multiple of 4"},
      {"Zm9vY", "invalid length 5: expected a multiple of 4"},
      {"Zg=", "invalid length 3: expected a multiple of 4"},
      {"Zm9v\n", "invalid length 5: expected a multiple of 4"},
      {"Zm 9", "invalid symbol 0x20 at offset 2"},
      {"Zm9-", "invalid symbol `-` at offset 3"},  // URL-safe alphabet is not ours
      {"Zm9_", "invalid symbol `_` at offset 3"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 0"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"Zh==", "invalid last symbol `h` at offset 1: unused bits are not zero"},
      {"Zm9=", "invalid last symbol `9` at offset 2: unused bits are not zero"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto bytes = decode(text);
    // ASSERT stops the test at a decode that wrongly succeeds, before error() is read.
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), message);
  }
}

}  // namespace
}  // namespace vostrel::base64
