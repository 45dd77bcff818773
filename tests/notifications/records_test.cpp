/*
 * Tests the JSON form of the notification records. NotifySendInput is decoded through its record
 * description, and it and NotifySendResult are encoded back to compact text. The JSON Schema
 * documents for these records and for the category enum are checked as exact text. Enum values
 * travel as snake_case strings.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/schema.h"
#include "json/writer.h"
#include "notifications/records.h"

namespace vostrel::notifications {
namespace {

TEST(NotificationRecords, ReadAndWrite) {
  // prompt_with_rationale is a permission, not a category, so decoding fails and the message lists
  // the allowed categories in their declared order.
  auto input = json::record_of<NotifySendInput>().decode(
      nlohmann::json{{"category", "prompt_with_rationale"}, {"title", "x"}});
  ASSERT_FALSE(input);
  EXPECT_EQ(input.error(),
            "unknown variant `prompt_with_rationale`, expected one of `due_soon`, `overdue`, `mentions`, "
            "`assignment`, `sprint`, `ai`, `plugin`, `updates`");
  auto read = json::record_of<NotifySendInput>().decode_text(R"({"category":"due_soon","title":"Soon"})");
  ASSERT_TRUE(read) << read.error();
  // A missing body decodes to null and is written out explicitly as null.
  EXPECT_EQ(*json::compact(json::encode(*read)), R"({"body":null,"category":"due_soon","title":"Soon"})");
  NotifySendResult result{true, NotifyPermission::PromptWithRationale, std::nullopt};
  // An empty reason, unlike body, is left out of the text entirely.
  EXPECT_EQ(*json::compact(json::encode(result)), R"({"permission":"prompt_with_rationale","sent":true})");
  result.reason = "ok";
  EXPECT_EQ(*json::compact(json::encode(result)),
            R"({"permission":"prompt_with_rationale","reason":"ok","sent":true})");
  // Decoding the encoded result must give an equal record.
  auto back = json::record_of<NotifySendResult>().decode(json::encode(result));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, result);
}

TEST(NotificationRecords, Schemas) {
  // schema_document adds $schema and a title. Within a record, enum types move to $defs and are
  // referenced by $ref. body is nullable with default null and not required; reason is nullable,
  // with no default, and not required.
  EXPECT_EQ(
      *json::compact(json::schema_document(notification_category_type())),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","enum":["due_soon","overdue","mentions",)"
      R"("assignment","sprint","ai","plugin","updates"],"title":"NotificationCategory","type":"string"})");
  EXPECT_EQ(
      *json::compact(json::schema_document(json::record_of<NotifySendInput>())),
      R"({"$defs":{"NotificationCategory":{"enum":["due_soon","overdue","mentions","assignment","sprint",)"
      R"("ai","plugin","updates"],"type":"string"}},"$schema":"https://json-schema.org/draft/2020-12/schema",)"
      R"("properties":{"body":{"default":null,"type":["string","null"]},"category":{"$ref":)"
      R"("#/$defs/NotificationCategory"},"title":{"type":"string"}},"required":["category","title"],)"
      R"("title":"NotifySendInput","type":"object"})");
  EXPECT_EQ(*json::compact(json::schema_document(json::record_of<NotifySendResult>())),
            R"({"$defs":{"NotifyPermission":{"enum":["granted","denied","prompt","prompt_with_rationale"],)"
            R"("type":"string"}},"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
            R"("permission":{"$ref":"#/$defs/NotifyPermission"},"reason":{"type":["string","null"]},)"
            R"("sent":{"type":"boolean"}},"required":["sent","permission"],"title":"NotifySendResult",)"
            R"("type":"object"})");
}

}  // namespace
}  // namespace vostrel::notifications
