#include "ops/activity.h"

#include <algorithm>

#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::ops::activity {

namespace {

using json::Kind;

constexpr std::uint64_t kDefaultLimit = 100;
constexpr std::uint64_t kMaxLimit = 1000;

Kind optional_string() { return Kind::optional(Kind::string()); }

nlohmann::json tagged(nlohmann::json object, const char* kind) {
  object["kind"] = kind;
  for (const char* key : {"task_id", "task_title"}) {
    if (auto it = object.find(key); it != object.end() && it->is_null()) object.erase(it);
  }
  return object;
}

}  // namespace

const json::BoundRecord<ChangeActivity>& bound_record(std::type_identity<ChangeActivity>) {
  using R = ChangeActivity;
  static const auto r =
      json::BoundRecord<R>("ChangeActivity", "A `task.update` mutation, with structured per-field diff.")
          .field("audit_id", &R::audit_id, Kind::string())
          .field("op_name", &R::op_name, Kind::string())
          .field("actor", &R::actor, Kind::string())
          .field("timestamp", &R::timestamp, Kind::string())
          .field("fields_changed", &R::fields_changed, Kind::list(Kind::string()))
          .field("diffs", &R::diffs, Kind::object())
          .field("task_id", &R::task_id, optional_string())
          .field("task_title", &R::task_title, optional_string());
  return r;
}

const json::BoundRecord<CommentActivity>& bound_record(std::type_identity<CommentActivity>) {
  using R = CommentActivity;
  static const auto r = json::BoundRecord<R>("CommentActivity", "A comment posted on the task.")
                            .field("comment_id", &R::comment_id, Kind::string())
                            .field("author", &R::author, Kind::string())
                            .field("body", &R::body, Kind::string())
                            .field("timestamp", &R::timestamp, Kind::string())
                            .field("updated_at", &R::updated_at, optional_string())
                            .field("task_id", &R::task_id, optional_string())
                            .field("task_title", &R::task_title, optional_string());
  return r;
}

const json::BoundRecord<EpicChangeActivity>& bound_record(std::type_identity<EpicChangeActivity>) {
  using R = EpicChangeActivity;
  static const auto r =
      json::BoundRecord<R>("EpicChangeActivity",
                           "An audit event on the epic file itself (`epic.create|update|delete`).\n"
                           "Only emitted by the `epic.activity` feed.")
          .field("audit_id", &R::audit_id, Kind::string())
          .field("op_name", &R::op_name, Kind::string())
          .field("actor", &R::actor, Kind::string())
          .field("timestamp", &R::timestamp, Kind::string());
  return r;
}

const std::string& activity_timestamp(const ActivityItem& item) {
  return std::visit([](const auto& i) -> const std::string& { return i.timestamp; }, item);
}

nlohmann::json to_json(const ActivityItem& item) {
  struct Visitor {
    nlohmann::json operator()(const ChangeActivity& i) const { return tagged(json::encode(i), "change"); }
    nlohmann::json operator()(const CommentActivity& i) const {
      return tagged(json::encode(i), "comment");
    }
    nlohmann::json operator()(const EpicChangeActivity& i) const {
      return tagged(json::encode(i), "epic_change");
    }
  };
  return std::visit(Visitor{}, item);
}

const json::TaggedRecord& activity_item_type() {
  static const json::TaggedRecord t =
      json::TaggedRecord(
          "ActivityItem", "kind",
          "One item in the merged activity stream. Tagged JSON so the UI can\n"
          "branch on `kind` without sniffing fields. Sorted timestamp-desc by the op.\n\n"
          "The `task_id`/`task_title` fields on `Change`/`Comment` are only populated\n"
          "by the cross-task `epic.activity` feed; for `task.activity` they stay\n"
          "`None` (and are skipped when serializing), leaving that op's output shape\n"
          "unchanged.")
          .shape("change", json::record_of<ChangeActivity>())
          .shape("comment", json::record_of<CommentActivity>())
          .shape("epic_change", json::record_of<EpicChangeActivity>());
  return t;
}

void append_task_items(std::vector<ActivityItem>& items, std::vector<history::FieldChange> changes,
                       std::vector<comments::Comment> comments,
                       const std::optional<TaskLabel>& label) {
  std::optional<std::string> task_id;
  std::optional<std::string> task_title;
  if (label) {
    task_id = label->task_id;
    task_title = label->task_title;
  }
  items.reserve(items.size() + changes.size() + comments.size());
  for (auto& change : changes) {
    items.emplace_back(ChangeActivity{std::move(change.audit_id), std::move(change.op_name),
                                      std::move(change.actor), std::move(change.timestamp),
                                      std::move(change.fields_changed), std::move(change.diffs),
                                      task_id, task_title});
  }
  for (auto& comment : comments) {
    std::optional<std::string> updated;
    if (comment.updated_at) updated = timestamp::format_index(*comment.updated_at);
    items.emplace_back(CommentActivity{uuid::to_string(comment.id), std::move(comment.author),
                                       std::move(comment.body),
                                       timestamp::format_index(comment.created_at),
                                       std::move(updated), task_id, task_title});
  }
}

nlohmann::json newest_first_page(std::vector<ActivityItem> items,
                                 std::optional<std::uint64_t> offset,
                                 std::optional<std::uint64_t> limit) {
  // Form "+00:00" texts order as times do, also a whole second against a
  // fraction within it ('+' sorts before '.').
  std::stable_sort(items.begin(), items.end(), [](const ActivityItem& a, const ActivityItem& b) {
    return activity_timestamp(a) > activity_timestamp(b);
  });
  const std::uint64_t keep = std::min(limit.value_or(kDefaultLimit), kMaxLimit);
  const std::uint64_t skip = std::min<std::uint64_t>(offset.value_or(0), items.size());
  const std::uint64_t take = std::min<std::uint64_t>(keep, items.size() - skip);
  nlohmann::json out = nlohmann::json::array();
  for (std::uint64_t i = skip; i < skip + take; ++i) out.push_back(to_json(items[i]));
  return out;
}

}  // namespace vostrel::ops::activity
