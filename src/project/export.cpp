#include "project/export.h"

#include <algorithm>

#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/store.h"
#include "json/writer.h"
#include "project/ordered_json.h"

namespace vostrel::project::export_ {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;
using parser::task::TaskMetadata;

template <class T, class F>
Json or_null(const std::optional<T>& value, F convert) {
  return value ? Json(convert(*value)) : Json(nullptr);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool in_scope(const TaskMetadata& m, const std::optional<ExportScope>& scope) {
  if (!scope) return true;
  if (scope->statuses && !contains(*scope->statuses, m.status.slug)) return false;
  if (scope->tags) {
    const bool any = std::any_of(m.tags.begin(), m.tags.end(),
                                 [&](const std::string& tag) { return contains(*scope->tags, tag); });
    if (!any) return false;
  }
  return true;
}

Result<std::vector<Json>> task_records(const stdfs::path& root, const std::vector<stdfs::path>& files,
                                       const std::optional<ExportScope>& scope) {
  std::vector<Json> records;
  for (const stdfs::path& listed : files) {
    auto path = fs::paths::within_folder(root, "tasks", listed);
    if (!path) return fail(path.error());
    auto task = fs::read_task(*path);
    if (!task) return fail(task.error());
    if (!in_scope(task->metadata, scope)) continue;
    records.push_back(Json{{"body", std::move(task->body)},
                           {"metadata", metadata_to_json(task->metadata)},
                           {"path", fs::path_text(*path)}});
  }
  return records;
}

Result<std::vector<Json>> doc_records(const stdfs::path& root, const std::vector<stdfs::path>& files) {
  std::vector<Json> records;
  for (const stdfs::path& listed : files) {
    auto path = fs::paths::within_folder(root, "docs", listed);
    if (!path) return fail(path.error());
    auto doc = fs::read_doc(*path);
    if (!doc) return fail(doc.error());
    records.push_back(Json{{"body", std::move(doc->body)},
                           {"metadata", or_null(doc->metadata, metadata_to_json)},
                           {"path", fs::path_text(*path)},
                           {"title", or_null(doc->title, [](const std::string& t) { return t; })}});
  }
  return records;
}

Result<std::string> json_form(const Project& project, std::vector<Json> tasks, std::vector<Json> docs) {
  nlohmann::ordered_json bundle = nlohmann::ordered_json::object();
  bundle["project"] = to_ordered(schema::project_file_to_json(project.record));
  bundle["tasks"] = to_ordered(Json(std::move(tasks)));
  bundle["docs"] = to_ordered(Json(std::move(docs)));
  auto text = json::pretty(bundle);
  if (!text) return fail(text.error());
  *text += '\n';
  return text;
}

Result<std::string> ndjson_form(std::vector<Json> tasks, std::vector<Json> docs) {
  std::string out;
  auto add = [&](Json& record, const char* kind) -> Status {
    auto line = json::compact(Json{{"data", std::move(record)}, {"kind", kind}});
    if (!line) return fail(line.error());
    out += *line;
    out += '\n';
    return {};
  };
  for (Json& record : tasks)
    if (auto ok = add(record, "task"); !ok) return fail(ok.error());
  for (Json& record : docs)
    if (auto ok = add(record, "doc"); !ok) return fail(ok.error());
  return out;
}

}  // namespace

Json metadata_to_json(const TaskMetadata& m) {
  const auto text = [](const std::string& s) { return s; };
  const auto id = [](const parser::id::EntityId& i) { return i.str(); };
  const auto date = [](const timestamp::Date& d) { return timestamp::format_date(d); };
  const auto time = [](const timestamp::Timestamp& t) { return timestamp::format_index(t); };

  Json extra = Json::object();
  for (const auto& [key, value] : m.extra) extra[key] = value;
  Json checklist = Json::array();
  for (const auto& item : m.checklist) checklist.push_back(Json(item));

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
  auto tasks_folder = fs::paths::project_folder(project.root, "tasks");
  if (!tasks_folder) return fail(tasks_folder.error());
  auto task_files = fs::list_md_files(*tasks_folder);
  if (!task_files) return fail(task_files.error());
  std::vector<stdfs::path> doc_files;
  if (options.include_docs) {
    auto docs_folder = fs::paths::project_folder(project.root, "docs");
    if (!docs_folder) return fail(docs_folder.error());
    auto listed = fs::list_md_files(*docs_folder);
    if (!listed) return fail(listed.error());
    doc_files = std::move(*listed);
  }
  auto tasks = task_records(project.root, *task_files, options.scope);
  if (!tasks) return fail(tasks.error());
  auto docs = doc_records(project.root, doc_files);
  if (!docs) return fail(docs.error());
  if (options.format == ExportFormat::Json) return json_form(project, std::move(*tasks), std::move(*docs));
  return ndjson_form(std::move(*tasks), std::move(*docs));
}

}  // namespace vostrel::project::export_
