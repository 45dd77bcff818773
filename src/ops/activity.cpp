/*
 * Describes the activity stream: records for a task field change, a comment and an epic change,
 * each with a JSON binding, joined in a tagged union written with a `kind` member. Feed gathers
 * ready items through add, and per-task histories with their comments through add_task.
 * newest_first_page then orders every event by its timestamp text and builds one page, newest
 * first. History updates are read only when the page reaches them, and a read may show that the
 * update changed no compared field and yields no item. The feed must stay unchanged while a page
 * is built, because events point into its stored items and tasks.
 */
#include "ops/activity.h"

#include <algorithm>

#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::ops::activity {

namespace {

using json::Kind;

// With no limit a page holds 100 items, and a larger limit is capped at 1000. So a limit of 5000
// keeps 1000.
constexpr std::uint64_t kDefaultLimit = 100;
constexpr std::uint64_t kMaxLimit = 1000;

Kind optional_string() { return Kind::optional(Kind::string()); }

// The task label members are dropped when null, so an item from a single-task feed has the same
// shape whether or not labels exist.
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

// Every alternative has a `timestamp` member. The reference points into the item, so the item must
// outlive any use of it.
const std::string& activity_timestamp(const ActivityItem& item) {
  return std::visit([](const auto& i) -> const std::string& { return i.timestamp; }, item);
}

// Each alternative is encoded through its own record and then tagged with the name under which
// activity_item_type lists its shape.
nlohmann::json to_json(const ActivityItem& item) {
  struct Visitor {
    nlohmann::json operator()(const ChangeActivity& i) const { return tagged(json::encode(i), "change"); }
    nlohmann::json operator()(const CommentActivity& i) const { return tagged(json::encode(i), "comment"); }
    nlohmann::json operator()(const EpicChangeActivity& i) const {
      return tagged(json::encode(i), "epic_change");
    }
  };
  return std::visit(Visitor{}, item);
}

const json::TaggedRecord& activity_item_type() {
  static const json::TaggedRecord t =
      json::TaggedRecord("ActivityItem", "kind",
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

void Feed::add(ActivityItem item) { items_.push_back(std::move(item)); }

// The label, when given, is copied onto every comment and kept for the task's later change items.
// The comments are moved out of the vector that was passed in.
void Feed::add_task(history::FieldHistory history, std::vector<comments::Comment> comments,
                    const std::optional<TaskLabel>& label) {
  std::optional<std::string> task_id;
  std::optional<std::string> task_title;
  if (label) {
    task_id = label->task_id;
    task_title = label->task_title;
  }
  // Comments become items right away, because their timestamps are needed for ordering. The
  // history stays unread until a page needs it.
  std::vector<ActivityItem> comment_items;
  comment_items.reserve(comments.size());
  for (auto& comment : comments) {
    std::optional<std::string> updated;
    if (comment.updated_at) updated = timestamp::format_index(*comment.updated_at);
    comment_items.emplace_back(CommentActivity{
        uuid::to_string(comment.id), std::move(comment.author), std::move(comment.body),
        timestamp::format_index(comment.created_at), std::move(updated), task_id, task_title});
  }
  // task_id and task_title are moved only after every comment has taken its copy.
  tasks_.push_back(
      Task{std::move(history), std::move(comment_items), std::move(task_id), std::move(task_title)});
}

Result<nlohmann::json> Feed::newest_first_page(std::optional<std::uint64_t> offset,
                                               std::optional<std::uint64_t> limit) {
  // Every event that may become an item, in gathering order: a ready item, or
  // one update of a task's history, which becomes an item only when it
  // changed a compared field. Its timestamp is known without reading it, so
  // the events can be ordered first and only those up to the end of the page
  // read.
  struct Event {
    // These four fields point into items_ and tasks_. Adding to the feed during this call would
    // leave them dangling.
    const std::string* timestamp;
    const ActivityItem* item;  // null for an update
    Task* task;
    std::size_t update;
  };
  std::vector<Event> events;
  // This reserve covers only the ready items, so the vector grows further as tasks add their
  // updates and comments.
  events.reserve(items_.size());
  for (const auto& item : items_) events.push_back({&activity_timestamp(item), &item, nullptr, 0});
  for (auto& task : tasks_) {
    for (std::size_t i = 0; i < task.history.size(); ++i) {
      // Only the update's timestamp is taken here. Its change is read later, when the page reaches
      // it.
      events.push_back({&task.history.timestamp(i), nullptr, &task, i});
    }
    for (const auto& item : task.comments) {
      events.push_back({&activity_timestamp(item), &item, nullptr, 0});
    }
  }
  // Form "+00:00" texts order as times do, also a whole second against a
  // fraction within it ('+' sorts before '.').
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return *a.timestamp > *b.timestamp; });

  // Example: with offset 2 and limit 3, the first two items produced are passed over and the next
  // three are kept. A limit of 0 returns an empty array at once.
  const std::uint64_t keep = std::min(limit.value_or(kDefaultLimit), kMaxLimit);
  const std::uint64_t skip = offset.value_or(0);
  nlohmann::json out = nlohmann::json::array();
  // Counts only the events that produce an item. An update that changed no compared field neither
  // fills nor uses up the offset.
  std::uint64_t seen = 0;
  for (const Event& event : events) {
    // Stopping once the page is full means later updates are never read.
    if (out.size() == keep) break;
    if (event.item) {
      // The post-increment compares before counting, so with a skip of 2 the items counted as 0
      // and 1 are passed over.
      if (seen++ >= skip) out.push_back(to_json(*event.item));
      continue;
    }
    // The updates of one history are ordered newest first like the events,
    // so reading one reads at most the newer ones of its task besides.
    auto read = event.task->history.change(event.update);
    // A failed history read fails the whole page, not just that one event.
    if (!read) return fail(read.error());
    const history::FieldChange* change = *read;
    // Short-circuit order matters: a null change returns before seen is incremented, so it is not
    // counted against the offset.
    if (!change || seen++ < skip) continue;
    out.push_back(to_json(ChangeActivity{change->audit_id, change->op_name, change->actor, change->timestamp,
                                         change->fields_changed, change->diffs, event.task->task_id,
                                         event.task->task_title}));
  }
  return out;
}

}  // namespace vostrel::ops::activity
