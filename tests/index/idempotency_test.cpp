/*
 * Checks idempotency::store and lookup on a freshly migrated in-memory database: an unknown key
 * reads as an empty optional, a stored result returns exactly, the empty string works as a key, a
 * second store under a key replaces its op name and blob, and keys match case-sensitively.
 */
#include "index/idempotency.h"

#include <gtest/gtest.h>

#include <string>

#include "index/schema.h"

namespace vostrel::index {
namespace {

TEST(Idempotency, AStoredResultReadsBackByteForByteAndALaterStoreReplacesIt) {
  auto db = schema::open_migrated(":memory:");
  ASSERT_TRUE(db) << db.error().message();

  auto none = idempotency::lookup(*db, "k");
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(none->has_value());

  // The explicit length 12 keeps the NUL byte and "tail"; building from the literal alone would
  // stop at the NUL, so this checks the blob is kept as bytes.
  const std::string blob("{\"a\":1}\0tail", 12);
  ASSERT_TRUE(idempotency::store(*db, "k", "task.create", blob, "hash", "2024-01-01T00:00:00+00:00"));
  ASSERT_TRUE(idempotency::store(*db, "", "x.read", "", "hash", "2024-01-01T00:00:00+00:00"));
  auto stored = idempotency::lookup(*db, "k");
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->op_name, "task.create");
  EXPECT_EQ((*stored)->blob, blob);
  auto empty_key = idempotency::lookup(*db, "");
  ASSERT_TRUE(empty_key && empty_key->has_value());
  EXPECT_EQ((*empty_key)->op_name, "x.read");
  EXPECT_EQ((*empty_key)->blob, "");

  ASSERT_TRUE(idempotency::store(*db, "k", "task.update", "{}", "hash2", "2024-01-02T00:00:00+00:00"));
  auto replaced = idempotency::lookup(*db, "k");
  ASSERT_TRUE(replaced && replaced->has_value());
  EXPECT_EQ((*replaced)->op_name, "task.update");
  EXPECT_EQ((*replaced)->blob, "{}");
  // "K" differs from "k" only in case and must find nothing.
  EXPECT_FALSE(idempotency::lookup(*db, "K")->has_value());
}

}  // namespace
}  // namespace vostrel::index
