/*
 * Binds the three activity shapes to JSON records, encodes a variant item into a kind-tagged
 * object, and declares the tagged schema type listing those shapes. Each bound_record builds its
 * record once, in a function-local static, and returns a reference, so encoding and the schema see
 * the same field list. to_json encodes through the bound record, then tagged() adds "kind" and
 * drops null task_id/task_title, so items from the task feed keep their shape. activity_timestamp
 * reads the shared timestamp member through std::visit, which compiles because every alternative
 * has a string member named timestamp.
 */
#include "ops/tasks/activity_item.h"

namespace vostrel::ops::tasks {

namespace {

using json::Kind;

// Shorthand for the nullable string kind used by the optional members.
Kind optional_string() { return Kind::optional(Kind::string()); }

// Only task_id and task_title are dropped when null; a comment's null updated_at stays in the
// object. For example, an unedited comment from the task feed encodes with "updated_at": null and
// no task_id key.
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
  // Built once on first call, and static initialisation is thread-safe in C++. The names given
  // here are the JSON member names that encode writes.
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
  // Returns a reference into `item`, so it is only valid while that item lives.
  return std::visit([](const auto& i) -> const std::string& { return i.timestamp; }, item);
}

nlohmann::json to_json(const ActivityItem& item) {
  // One overload per variant alternative; adding an alternative without an overload makes the
  // std::visit call fail to compile.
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
  // The discriminator is "kind"; the shape tags must match the strings passed to tagged() in
  // to_json, or the schema and the output will disagree.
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

}  // namespace vostrel::ops::tasks
