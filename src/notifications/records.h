// The records that the desktop front end's notification commands exchange.
// Nothing here builds, sends or receives a notification: the records exist so
// that the schema bundle describes them beside the other data types.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"

namespace vostrel::notifications {

// The same eight names as the per-category switches of the settings;
// declaration order is the order of the names.
enum class NotificationCategory { DueSoon, Overdue, Mentions, Assignment, Sprint, Ai, Plugin, Updates };

enum class NotifyPermission { Granted, Denied, Prompt, PromptWithRationale };

// "due_soon", "overdue", ... / "granted", ..., "prompt_with_rationale".
std::string_view to_string(NotificationCategory category);
std::string_view to_string(NotifyPermission permission);

// The enumerations "NotificationCategory" and "NotifyPermission".
const json::Enumeration& notification_category_type();
const json::Enumeration& notify_permission_type();

// One request to show a notification.
struct NotifySendInput {
  NotificationCategory category = NotificationCategory::DueSoon;
  std::string title;
  std::optional<std::string> body;  // written as null when absent
  bool operator==(const NotifySendInput&) const = default;
};

// The outcome of such a request.
struct NotifySendResult {
  bool sent = false;
  NotifyPermission permission = NotifyPermission::Prompt;
  std::optional<std::string> reason;  // left out when absent
  bool operator==(const NotifySendResult&) const = default;
};

const json::BoundRecord<NotifySendInput>& bound_record(std::type_identity<NotifySendInput>);
const json::BoundRecord<NotifySendResult>& bound_record(std::type_identity<NotifySendResult>);

}  // namespace vostrel::notifications

template <>
struct vostrel::json::Value<vostrel::notifications::NotificationCategory> {
  static std::expected<notifications::NotificationCategory, std::string> from(const nlohmann::json& v);
  static nlohmann::json to(notifications::NotificationCategory v) {
    return std::string(notifications::to_string(v));
  }
};

template <>
struct vostrel::json::Value<vostrel::notifications::NotifyPermission> {
  static std::expected<notifications::NotifyPermission, std::string> from(const nlohmann::json& v);
  static nlohmann::json to(notifications::NotifyPermission v) {
    return std::string(notifications::to_string(v));
  }
};
