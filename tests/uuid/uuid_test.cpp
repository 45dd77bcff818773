/*
 * Tests UUID parsing of several text forms, the exact refusal messages, and the canonical text
 * produced by to_string. It also tests new_v7: its bit layout, its ordering under a faked clock,
 * and uniqueness across threads. The v7 tests replace the timestamp clock through ScopedClock. The
 * step-back test shows the generator keeps state between calls, so ids made earlier can influence
 * later ones.
 */
#include "uuid/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "timestamp/timestamp.h"

namespace vostrel::uuid {
namespace {

// The canonical text is lowercase, in hyphenated groups of 8-4-4-4-12 hex digits.
constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// All of these parse to the same value: hyphenated, uppercase, 32 bare hex digits, braced, and
// urn:uuid: followed by mixed case.
TEST(Parse, AcceptsTheFourFormsInEitherCase) {
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426F-9247-bb680e5fe0c8",
  };
  for (const char* text : forms) {
    SCOPED_TRACE(text);
    auto id = parse(text);
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_EQ(to_string(*id), kCanonical);
  }
}

// Without hyphens, only the length is checked against 32. With hyphens, the group count is checked
// first and then each group's length, with groups numbered from 1. The braced simple form counts
// as one group. Character errors give a 1-based position over the whole input, prefix included:
// the X sits at 9 + 36 = 45. The offending character is quoted whole, even when it is multibyte.
TEST(Parse, RefusesWithAMessageNamingTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::string invalid =
      "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
      "found ";
  const Case cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abcde", "invalid length: expected length 32 for simple format, found 5"},
      {"67e5504410b1426f9247bb680e5fe0c8a", "invalid length: expected length 32 for simple format, found 33"},
      {"67e55044-10b1-426f-9247", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb680e5f-e0c8", "invalid group count: expected 5, found 6"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 1: expected 8, found 7"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c", "invalid group length in group 5: expected 12, found 11"},
      {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto id = parse(c.text);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), c.message);
  }
  const std::pair<const char*, std::string> char_cases[] = {
      {"67z55044-10b1-426f-9247-bb680e5fe0c8", invalid + "`z` at 3"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cX", invalid + "`X` at 45"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", invalid + "`{` at 1"},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", invalid + "`U` at 1"},
      {"\xC3\xA9"
       "7e55044-10b1-426f-9247-bb680e5fe0c8",
       invalid + "`\xC3\xA9` at 1"},
      {" 67e55044-10b1-426f-9247-bb680e5fe0c8", invalid + "` ` at 1"},
  };
  for (const auto& [text, message] : char_cases) {
    SCOPED_TRACE(text);
    auto id = parse(text);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), message);
  }
}

// The 48-bit millisecond value 0x07EDCBA98765 prints as the first 13 characters, 07edcba9-8765.
// Position 14 holds version 7, and position 19 holds a variant digit from 8 to b.
TEST(NewV7, HasVersionVariantAndTheClockMillisecond) {
  using namespace std::chrono;
  // Later than any other test clock, so earlier ids cannot hold it back.
  const timestamp::Timestamp fixed{milliseconds(0x07EDCBA98765)};
  timestamp::ScopedClock clock([&] { return fixed; });
  const Uuid id = new_v7();
  const std::string text = to_string(id);
  EXPECT_EQ(text.substr(0, 13), "07edcba9-8765");
  EXPECT_EQ(text[14], '7');
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
  EXPECT_EQ(parse(text), id);
}

// The clock stays fixed for 5,000 ids, then steps back 10 s for 5,000 more. Every id must still
// sort strictly above the previous one, so the generator cannot simply copy the clock's
// millisecond.
TEST(NewV7, NeverDecreasesWithinOneMillisecondOrWhenTheClockStepsBack) {
  using namespace std::chrono;
  timestamp::Timestamp fake{milliseconds(1'700'000'000'000)};
  timestamp::ScopedClock clock([&] { return fake; });
  Uuid previous = new_v7();
  for (int i = 0; i < 10'000; ++i) {
    if (i == 5'000) fake -= seconds(10);  // clock steps back
    const Uuid next = new_v7();
    ASSERT_LT(previous, next) << i;
    previous = next;
  }
}

// Four threads each make 2,000 ids on the system clock. Each thread's sequence must increase
// strictly, and a set of exactly 8,000 shows that no id repeats across threads.
TEST(NewV7, IdsFromManyThreadsAreDistinct) {
  std::vector<std::vector<Uuid>> made(4);
  std::vector<std::thread> threads;
  for (auto& out : made) {
    threads.emplace_back([&out] {
      for (int i = 0; i < 2'000; ++i) out.push_back(new_v7());
    });
  }
  for (auto& t : threads) t.join();
  std::set<Uuid> all;
  for (const auto& out : made) {
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1], out[i]);
    all.insert(out.begin(), out.end());
  }
  EXPECT_EQ(all.size(), 8'000u);
}

}  // namespace
}  // namespace vostrel::uuid
