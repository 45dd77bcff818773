#include "unicode/unicode.h"

#include <gtest/gtest.h>

namespace vostrel::unicode {
namespace {

TEST(Utf8Validation, RejectsOverlongsSurrogatesAndTruncation) {
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // truncated
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

TEST(Utf8Lossy, EachMaximalInvalidSequenceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(lossy_utf8("a\xE2\x82z"), "a" + r + "z");  // truncated 3-byte: one
  EXPECT_EQ(lossy_utf8("\xC0\xAF"), r + r);            // invalid lead then stray
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98"), r);            // truncated 4-byte: one
  EXPECT_EQ(lossy_utf8("ok"), "ok");
}

TEST(Counting, CountsScalarsNotBytes) {
  EXPECT_EQ(count_scalars("h\xC3\xA9"
                          "\xF0\x9F\x98\x80"),
            3u);
}

TEST(Trim, UsesTheWhiteSpacePropertyOnly) {
  EXPECT_EQ(trim("\xC2\xA0 x y\t\n"), "x y");         // U+00A0 is White_Space
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not
  EXPECT_EQ(trim("\xE3\x80\x80"), "");                // U+3000 only
}

TEST(Lowercase, IsFullUnicodeLowercasing) {
  EXPECT_EQ(to_lower("Backend"), "backend");
  EXPECT_EQ(to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                   // İ -> i + combining dot
}

// ASCII text takes a short path: it must map exactly as ICU does, every
// byte below 0x80 included, and one non-ASCII byte sends the whole text to ICU.
TEST(Lowercase, AsciiMapsAsTheFullMappingDoes) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  std::string expected = all;
  for (char& c : expected) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  EXPECT_TRUE(is_ascii(all));
  EXPECT_EQ(to_lower(all), expected);
  EXPECT_EQ(to_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_FALSE(is_ascii("AB\xC3\x89"));
  EXPECT_EQ(to_lower("AB\xC3\x89"), "ab\xC3\xA9");
}

}  // namespace
}  // namespace vostrel::unicode
