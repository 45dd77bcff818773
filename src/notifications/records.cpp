/*
 * Gives the two notification enumerations their text names and JSON bindings, and binds the send
 * request and result records for the schema bundle. Each enum is mapped through a name table
 * indexed by its underlying value: to_string reads the table at that index, and the JSON reader
 * finds a name's index and casts it back. The enumeration and record descriptions are built once,
 * on first use, and then shared.
 */
#include "notifications/records.h"

#include <array>

namespace vostrel::notifications {

namespace {

// Table order must follow the enum's declaration order, since both directions of the mapping use
// the position. For example, Ai has value 5 and reads kCategories[5], "ai".
constexpr std::array<std::string_view, 8> kCategories{"due_soon", "overdue", "mentions", "assignment",
                                                      "sprint",   "ai",      "plugin",   "updates"};
constexpr std::array<std::string_view, 4> kPermissions{"granted", "denied", "prompt",
                                                       "prompt_with_rationale"};

// The index of `name` in `names`; the reader lets only declared names through.
template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  // A linear scan is enough for tables of four and eight names.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return 0;
}

}  // namespace

std::string_view to_string(NotificationCategory category) {
  // Casts the enum to its underlying index, so Sprint (4) gives "sprint" without a lookup.
  return kCategories[static_cast<std::size_t>(category)];
}
std::string_view to_string(NotifyPermission permission) {
  return kPermissions[static_cast<std::size_t>(permission)];
}

const json::Enumeration& notification_category_type() {
  // The immediately invoked lambda runs once, on the first call, and registers the values in table
  // order.
  static const json::Enumeration type = [] {
    json::Enumeration e("NotificationCategory");
    for (auto name : kCategories) e.value(std::string(name));
    return e;
  }();
  return type;
}

const json::Enumeration& notify_permission_type() {
  static const json::Enumeration type = [] {
    json::Enumeration e("NotifyPermission");
    for (auto name : kPermissions) e.value(std::string(name));
    return e;
  }();
  return type;
}

const json::BoundRecord<NotifySendInput>& bound_record(std::type_identity<NotifySendInput>) {
  // `body` gets a null default, so a request that leaves it out still reads.
  static const auto r =
      json::BoundRecord<NotifySendInput>("NotifySendInput")
          .field("category", &NotifySendInput::category, json::Kind::ref(notification_category_type()))
          .field("title", &NotifySendInput::title, json::Kind::string())
          .field("body", &NotifySendInput::body, json::Kind::optional(json::Kind::string()),
                 json::Default(nullptr));
  return r;
}

const json::BoundRecord<NotifySendResult>& bound_record(std::type_identity<NotifySendResult>) {
  // omit_unset keeps an absent `reason` out of the written object rather than writing null.
  static const auto r =
      json::BoundRecord<NotifySendResult>("NotifySendResult")
          .field("sent", &NotifySendResult::sent, json::Kind::boolean())
          .field("permission", &NotifySendResult::permission, json::Kind::ref(notify_permission_type()))
          .field("reason", &NotifySendResult::reason, json::Kind::optional(json::Kind::string()))
          .omit_unset();
  return r;
}

}  // namespace vostrel::notifications

namespace vostrel::json {

std::expected<notifications::NotificationCategory, std::string>
Value<notifications::NotificationCategory>::from(const nlohmann::json& v) {
  // get_ref reads the string in place, without copying it, and the index found is cast straight to
  // the enum.
  return static_cast<notifications::NotificationCategory>(
      notifications::index_of(notifications::kCategories, v.get_ref<const std::string&>()));
}

std::expected<notifications::NotifyPermission, std::string> Value<notifications::NotifyPermission>::from(
    const nlohmann::json& v) {
  return static_cast<notifications::NotifyPermission>(
      notifications::index_of(notifications::kPermissions, v.get_ref<const std::string&>()));
}

}  // namespace vostrel::json
