/*
 * Builds the export text by streaming records into one string. export_project lists the task and
 * doc files and picks json_form or ndjson_form. Both forms drive add_task_records and
 * add_doc_records with a callback that appends each record as soon as it is built. Each listed
 * path is re-resolved inside its folder and parsed from disk, and the scope filter applies only to
 * tasks. Any error abandons the text being built.
 */
#include "project/export.h"

#include <algorithm>
#include <functional>

#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/store.h"
#include "json/writer.h"

namespace vostrel::project::export_ {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using parser::task::TaskMetadata;

template <class T, class F>
Json or_null(const std::optional<T>& value, F convert) {
  // An absent optional becomes JSON null; a present one goes through convert first.
  return value ? Json(convert(*value)) : Json(nullptr);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool in_scope(const TaskMetadata& m, const std::optional<ExportScope>& scope) {
  if (!scope) return true;
  // Statuses and tags filter together: a task must pass every filter that is present.
  if (scope->statuses && !contains(*scope->statuses, m.status.slug)) return false;
  if (scope->tags) {
    // One shared tag is enough to keep the task; a task with no tags fails a present tag filter.
    const bool any = std::any_of(m.tags.begin(), m.tags.end(),
                                 [&](const std::string& tag) { return contains(*scope->tags, tag); });
    if (!any) return false;
  }
  return true;
}

// Receives the export's records one at a time, each dropped once written,
// so that the export holds its text and one record, never all of them.
using AddRecord = std::function<Status(Json record)>;

Status add_task_records(const stdfs::path& root, const std::vector<stdfs::path>& files,
                        const std::optional<ExportScope>& scope, const AddRecord& add) {
  for (const stdfs::path& listed : files) {
    // The listed path is checked to lie inside root/"tasks" before it is read.
    auto path = fs::paths::within_folder(root, "tasks", listed);
    if (!path) return fail(path.error());
    auto task = fs::read_task(*path);
    if (!task) return fail(task.error());
    // The scope is applied after parsing, so an unparsable file fails the export even when the
    // scope would drop it.
    if (!in_scope(task->metadata, scope)) continue;
    // nlohmann::json keeps object keys sorted, so a record always comes out as body, metadata,
    // path.
    Status added = add(Json{{"body", std::move(task->body)},
                            {"metadata", metadata_to_json(task->metadata)},
                            {"path", fs::path_text(*path)}});
    if (!added) return added;
  }
  return {};
}

Status add_doc_records(const stdfs::path& root, const std::vector<stdfs::path>& files, const AddRecord& add) {
  for (const stdfs::path& listed : files) {
    auto path = fs::paths::within_folder(root, "docs", listed);
    if (!path) return fail(path.error());
    auto doc = fs::read_doc(*path);
    if (!doc) return fail(doc.error());
    Status added = add(Json{{"body", std::move(doc->body)},
                            {"metadata", or_null(doc->metadata, metadata_to_json)},
                            {"path", fs::path_text(*path)},
                            {"title", or_null(doc->title, [](const std::string& t) { return t; })}});
    if (!added) return added;
  }
  return {};
}

// One list member of the JSON form, written as its records come, exactly as
// the indented form of the whole document shows it: "[]" when empty.
class ListText {
 public:
  explicit ListText(std::string& out) : out_(out) {}

  Status add(const Json& record) {
    // The first record opens the list and each later one adds a comma; every record starts on its
    // own line, indented four spaces.
    out_ += empty_ ? "[\n    " : ",\n    ";
    empty_ = false;
    // Passes 2 for a list record, while json_form passes 1 for the project member, matching how
    // deep each sits in the top object.
    return json::append_pretty(out_, record, 2);
  }

  // An empty list closes as "[]" on the key's line; otherwise the bracket goes on its own line,
  // indented two spaces.
  void close() { out_ += empty_ ? "[]" : "\n  ]"; }

 private:
  std::string& out_;
  bool empty_ = true;
};

// {"project", "tasks", "docs"} in that order, indented, then a line feed.
Result<std::string> json_form(const Project& project, const std::vector<stdfs::path>& task_files,
                              const std::vector<stdfs::path>& doc_files,
                              const std::optional<ExportScope>& scope) {
  std::string out = "{\n  \"project\": ";
  Status written = json::append_pretty(out, schema::project_file_to_json(project.record), 1);
  if (!written) return fail(written.error());
  out += ",\n  \"tasks\": ";
  ListText tasks(out);
  written = add_task_records(project.root, task_files, scope, [&](Json r) { return tasks.add(r); });
  if (!written) return fail(written.error());
  // Each list must be closed before the next key is appended, since both writers share out.
  tasks.close();
  out += ",\n  \"docs\": ";
  ListText docs(out);
  written = add_doc_records(project.root, doc_files, [&](Json r) { return docs.add(r); });
  if (!written) return fail(written.error());
  docs.close();
  out += "\n}\n";
  return out;
}

// Per record the compact line {"data", "kind"} and a line feed.
Result<std::string> ndjson_form(const Project& project, const std::vector<stdfs::path>& task_files,
                                const std::vector<stdfs::path>& doc_files,
                                const std::optional<ExportScope>& scope) {
  std::string out;
  auto lines_of = [&out](const char* kind) {
    return [&out, kind](Json record) {
      // The outer keys come out as data and then kind because keys are kept sorted.
      Status written = json::append_compact(out, Json{{"data", std::move(record)}, {"kind", kind}});
      // The line feed is appended even when writing fails, but a failure discards out anyway.
      out += '\n';
      return written;
    };
  };
  Status written = add_task_records(project.root, task_files, scope, lines_of("task"));
  // Documents are added only when every task record was written.
  if (written) written = add_doc_records(project.root, doc_files, lines_of("doc"));
  if (!written) return fail(written.error());
  return out;
}

}  // namespace

Json metadata_to_json(const TaskMetadata& m) {
  const auto text = [](const std::string& s) { return s; };
  const auto id = [](const parser::id::EntityId& i) { return i.str(); };
  const auto date = [](const timestamp::Date& d) { return timestamp::format_date(d); };
  const auto time = [](const timestamp::Timestamp& t) { return timestamp::format_index(t); };

  Json extra = Json::object();
  // Unknown keys are copied as they are, so extra is {} when there are none, never null.
  for (const auto& [key, value] : m.extra) extra[key] = value;
  Json checklist = Json::array();
  for (const auto& item : m.checklist) checklist.push_back(Json(item));

  // Keys are assigned in the header's order, but the written object lists them sorted.
  Json out = Json::object();
  out["id"] = m.id.str();
  out["title"] = m.title;
  out["description"] = or_null(m.description, text);
  out["status"] = m.status.slug;
  out["priority"] = std::string(parser::task::to_string(m.priority));
  out["story_points"] = or_null(m.story_points, [](std::uint32_t n) { return n; });
  out["parent_id"] = or_null(m.parent_id, id);
  out["due"] = or_null(m.due, date);
  out["start_date"] = or_null(m.start_date, date);
  out["estimated_completion"] = or_null(m.estimated_completion, date);
  out["completed_at"] = or_null(m.completed_at, time);
  out["order"] = or_null(m.order, text);
  out["tags"] = m.tags;
  out["assignees"] = m.assignees;
  out["depends_on"] = m.depends_on;
  out["checklist"] = std::move(checklist);
  out["project"] = or_null(m.project, text);
  out["created_at"] = or_null(m.created_at, time);
  out["updated_at"] = or_null(m.updated_at, time);
  out["extra"] = std::move(extra);
  return out;
}

Result<std::string> export_project(const Project& project, const ExportOptions& options) {
  auto task_files = fs::list_kind_folder(project.root, "tasks");
  if (!task_files) return fail(task_files.error());
  std::vector<stdfs::path> doc_files;
  if (options.include_docs) {
    auto listed = fs::list_kind_folder(project.root, "docs");
    if (!listed) return fail(listed.error());
    doc_files = std::move(*listed);
  }
  // Any format other than Json takes the NDJSON path.
  if (options.format == ExportFormat::Json) return json_form(project, *task_files, doc_files, options.scope);
  return ndjson_form(project, *task_files, doc_files, options.scope);
}

}  // namespace vostrel::project::export_
