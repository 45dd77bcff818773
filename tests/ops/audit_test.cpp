/*
 * Tests audit entries and their helpers. AuditEntry::make fills an entry from the clock pinned by
 * ScopedClock and a generated id. The two runner audit writers refuse entries by their own rules.
 * params_hash digests the compact, key-sorted JSON text of an operation's input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ops/audit.h"
#include "ops/audit_writers.h"
#include "ops/params_hash.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::audit {
namespace {

TEST(AuditEntryMake, FillsIdActorAndTime) {
  // The pinned clock makes the timestamp exact: midnight plus 250 ms, written with milliseconds
  // and a +00:00 offset.
  timestamp::ScopedClock clock([] {
    return timestamp::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 3 / 9)) +
           std::chrono::milliseconds(250);
  });
  auto e = AuditEntry::make("task.create", actor::Actor::mcp("claude"), "hh", {"/a"}, "u");
  EXPECT_EQ(e.op_name, "task.create");
  EXPECT_EQ(e.actor, "mcp:claude");
  EXPECT_EQ(e.params_hash, "hh");
  EXPECT_EQ(e.timestamp, "2024-03-09T00:00:00.250+00:00");
  EXPECT_EQ(e.files_changed, std::vector<std::string>{"/a"});
  EXPECT_EQ(e.undo_data, "u");
  // The id is 36 characters of UUID text, and index 14 is its version digit, here 7.
  ASSERT_EQ(e.id.size(), 36u);
  EXPECT_EQ(e.id[14], '7');
}

TEST(AuditEntryMake, IdsIncreaseWithinOneMillisecond) {
  timestamp::ScopedClock clock(
      [] { return timestamp::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1)); });
  std::string previous;
  // With the clock frozen, 2000 ids made in the same millisecond still rise strictly as strings,
  // so ids order entries even within one millisecond.
  for (int i = 0; i < 2000; ++i) {
    auto e = AuditEntry::make("x", actor::Actor::cli(), "h", {}, std::nullopt);
    EXPECT_LT(previous, e.id);
    previous = e.id;
  }
}

TEST(AuditWriters, MessagesAreExact) {
  // NoopAudit refuses every entry with an INTERNAL error.
  runner::NoopAudit noop;
  auto refused = noop.record(AuditEntry{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "read-only operations may not record audit entries");
  EXPECT_EQ(refused.error().code(), "INTERNAL");

  // The buffer holds one entry and refuses a second; take hands the held entry over once and is
  // empty after.
  runner::BufferingAuditWriter buffer;
  AuditEntry first;
  first.id = "first";
  AuditEntry second;
  second.id = "second";
  EXPECT_TRUE(buffer.record(first));
  auto again = buffer.record(second);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "operation recorded more than one audit entry");
  EXPECT_EQ(again.error().code(), "INTERNAL");
  auto held = buffer.take();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->id, "first");
  EXPECT_FALSE(buffer.take());
}

TEST(ParamsHash, IsBlake3OfTheCompactSortedText) {
  auto input = nlohmann::json::parse(R"x({ "b": [true, null, "x"], "a": 1 })x");
  // b3sum of {"a":1,"b":[true,null,"x"]}
  EXPECT_EQ(params_hash(input), "3d8b09ad0ab511ec859631695132caf9cc33fb0f5800c4031b385cdd0af12610");
}

// Reordering members keeps the hash, but 5 against "5" changes it; the digest is 64 hex
// characters.
TEST(ParamsHash, IgnoresMemberOrderButNotKinds) {
  auto a = nlohmann::json::parse(R"x({"id":"T-1","n":5,"o":{"y":1,"x":2}})x");
  auto b = nlohmann::json::parse(R"x({"o":{"x":2,"y":1},"n":5,"id":"T-1"})x");
  auto c = nlohmann::json::parse(R"x({"id":"T-1","n":"5","o":{"y":1,"x":2}})x");
  EXPECT_EQ(params_hash(a), params_hash(b));
  EXPECT_NE(params_hash(a), params_hash(c));
  EXPECT_EQ(params_hash(a).size(), 64u);
}

// Input that cannot be written as text hashes as zero bytes instead of failing.
TEST(ParamsHash, UnwritableInputHashesNoBytes) {
  nlohmann::json bad = std::string("\xff");
  EXPECT_EQ(params_hash(bad), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

}  // namespace
}  // namespace vostrel::ops::audit
