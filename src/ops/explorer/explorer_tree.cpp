/*
 * Builds the "explorer.tree" result, five section nodes in fixed order: Tasks, Epics, Sprints,
 * Milestones, Docs. Task, epic, sprint and milestone files are read from the project root and
 * turned into nodes with kind-specific metadata, and each list is sorted by name. The docs walk's
 * entries are turned into file and folder nodes. Only two failures abort the build: a tasks
 * listing error and a docs walk error. Unreadable entity files are dropped, and other listing
 * failures give empty sections. ExplorerTreeOp::execute decodes the input, builds the sections and
 * encodes each one through explorer_node_json.
 */
#include "ops/explorer/explorer_tree.h"

#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "fs/paths.h"
#include "fs/store.h"
#include "index/walk.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/progress.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "unicode/unicode.h"

namespace vostrel::ops::explorer {

namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kRootRelDescription =
    "Reserved for a future docs-scoped view. Ignored in v1 \u2014 `explorer.tree`\n"
    "always returns the full workspace tree.";

// Gives null rather than leaving the key out. drop_absent only strips top-level fields, so
// metadata keys always appear, possibly as null.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

std::optional<std::string> time_text(const std::optional<timestamp::Timestamp>& value) {
  if (!value) return std::nullopt;
  return timestamp::format_index(*value);
}

Json optional_date(const std::optional<timestamp::Date>& value) {
  return value ? Json(timestamp::format_date(*value)) : Json(nullptr);
}

// stat follows links. A failure leaves size_bytes absent, so the key is dropped from the JSON.
std::optional<std::uint64_t> metadata_size(const stdfs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// The kind comes from the attachment's file name. The owning task's id is repeated in metadata so
// the details pane can find the parent.
ExplorerNode attachment_node(const parser::task::Attachment& a, const std::string& task_id) {
  ExplorerNode node;
  node.name = a.filename;
  node.rel_path = a.rel_path;
  node.kind = classify_ext(a.filename);
  node.id = uuid::to_string(a.id);
  node.size_bytes = a.size_bytes;
  node.created_at = timestamp::format_index(a.added_at);
  node.metadata = Json{{"content_type", optional_text(a.content_type)}, {"task_id", task_id}};
  return node;
}

// name and title both carry the task title. rel_path uses the file's stem, not the id, unlike the
// other entities.
ExplorerNode task_node(const stdfs::path& path, const std::string& stem, const parser::task::TaskFile& file) {
  const auto& m = file.metadata;
  ExplorerNode node;
  node.name = m.title;
  node.rel_path = "tasks/" + stem;
  node.kind = ExplorerNodeKind::Task;
  node.title = m.title;
  node.id = m.id.str();
  node.size_bytes = metadata_size(path);
  node.created_at = time_text(m.created_at);
  node.updated_at = time_text(m.updated_at);
  // status holds only the slug, not the whole status value.
  node.status = m.status.slug;
  // The three *_count fields are plain sizes of the metadata lists, not the lists themselves.
  node.metadata = Json{
      {"assignees", m.assignees},
      {"attachment_count", m.attachments.size()},
      {"checklist_count", m.checklist.size()},
      {"completed_at", optional_text(time_text(m.completed_at))},
      {"depends_on_count", m.depends_on.size()},
      {"due", optional_date(m.due)},
      {"epic", optional_text(m.epic)},
      {"priority", std::string(parser::task::to_string(m.priority))},
      {"sprint", optional_text(m.sprint)},
      {"start_date", optional_date(m.start_date)},
      {"story_points", m.story_points ? Json(*m.story_points) : Json(nullptr)},
      {"tags", m.tags},
  };
  // Attachment children keep the order they have in the task's metadata.
  for (const auto& attachment : m.attachments) {
    node.children.push_back(attachment_node(attachment, m.id.str()));
  }
  return node;
}

// Errors: FS naming a folder under "tasks" that cannot be listed, as the
// documents' section fails on one of its own.
Result<std::vector<ExplorerNode>> task_nodes(const stdfs::path& root) {
  // A failed listing fails the whole tree. This is the one entity kind whose listing error is not
  // swallowed.
  auto paths = index::walk::list_md_files(root, "tasks");
  if (!paths) return fail(paths.error());
  std::vector<ExplorerNode> nodes;
  for (const auto& path : *paths) {
    const std::string stem = path.stem().native();
    // The stem goes into rel_path, so an empty or non-UTF-8 stem would give an empty or invalid
    // path text; such files are skipped.
    if (stem.empty() || !unicode::is_valid_utf8(stem)) continue;
    auto file = fs::read_task(path);
    // A task that cannot be read or parsed is dropped without an error.
    if (!file) continue;
    nodes.push_back(task_node(path, stem, *file));
  }
  // Sorting by name sorts tasks by lower-cased title, not by file name.
  sort_by_name(nodes);
  return nodes;
}

// The files of one planning kind, or none when its folder cannot be listed
// (a folder that is a link leading out of the project included); a file that
// is a link leading out of its folder is left out.
std::vector<stdfs::path> kind_files(const stdfs::path& root, const char* folder,
                                    Result<std::vector<stdfs::path>> (*list)(const stdfs::path&)) {
  auto paths = list(root);
  // A listing error becomes an empty list, which yields an empty section.
  if (!paths) return {};
  std::vector<stdfs::path> kept;
  for (const auto& path : *paths) {
    // within_folder returns the kept path only when it stays inside root/folder; other paths are
    // dropped.
    if (auto guarded = fs::paths::within_folder(root, folder, path)) kept.push_back(std::move(*guarded));
  }
  return kept;
}

// Tasks are matched to the epic by its name.
Json epic_progress(const context::OperationContext& ctx, const std::string& name) {
  // share_percent takes done and total. An epic with no matching tasks gives total 0, and the
  // division is left to share_percent.
  const auto counts = progress::count_epic_tasks(ctx.indexer, name);
  return Json{{"done_tasks", counts.done},
              {"progress_pct", progress::share_percent(counts.done, counts.total)},
              {"total_tasks", counts.total}};
}

template <class Metadata>
ExplorerNode entity_node(const char* folder, ExplorerNodeKind kind, const Metadata& m,
                         const stdfs::path& path) {
  ExplorerNode node;
  node.name = m.name;
  // Entity rel_paths use the id from the metadata, such as "epics/<id>", not the file name.
  node.rel_path = std::string(folder) + "/" + m.id.str();
  node.kind = kind;
  node.title = m.name;
  node.id = m.id.str();
  node.size_bytes = metadata_size(path);
  node.created_at = time_text(m.created_at);
  node.updated_at = time_text(m.updated_at);
  node.status = m.status;
  return node;
}

std::vector<ExplorerNode> epic_nodes(const context::OperationContext& ctx) {
  std::vector<ExplorerNode> nodes;
  for (const auto& path : kind_files(ctx.project.root, "epics", fs::list_epics)) {
    auto file = fs::read_epic(path);
    if (!file) continue;
    const auto& m = file->metadata;
    ExplorerNode node = entity_node("epics", ExplorerNodeKind::Epic, m, path);
    node.metadata = Json{{"color", optional_text(m.color)},
                         {"description", optional_text(m.description)},
                         {"progress", epic_progress(ctx, m.name)}};
    nodes.push_back(std::move(node));
  }
  sort_by_name(nodes);
  return nodes;
}

std::vector<ExplorerNode> sprint_nodes(const stdfs::path& root) {
  // Read once, so every sprint in one build measures its calendar progress against the same date.
  const timestamp::Date today = progress::today_utc();
  std::vector<ExplorerNode> nodes;
  for (const auto& path : kind_files(root, "sprints", fs::list_sprints)) {
    auto file = fs::read_sprint(path);
    if (!file) continue;
    const auto& m = file->metadata;
    ExplorerNode node = entity_node("sprints", ExplorerNodeKind::Sprint, m, path);
    node.metadata =
        Json{{"end_date", timestamp::format_date(m.end_date)},
             {"progress", progress::to_json(progress::calendar_progress(m.start_date, m.end_date, today))},
             {"start_date", timestamp::format_date(m.start_date)}};
    nodes.push_back(std::move(node));
  }
  sort_by_name(nodes);
  return nodes;
}

std::vector<ExplorerNode> milestone_nodes(const stdfs::path& root) {
  std::vector<ExplorerNode> nodes;
  for (const auto& path : kind_files(root, "milestones", fs::list_milestones)) {
    auto file = fs::read_milestone(path);
    if (!file) continue;
    const auto& m = file->metadata;
    ExplorerNode node = entity_node("milestones", ExplorerNodeKind::Milestone, m, path);
    node.metadata = Json{{"date", timestamp::format_date(m.date)},
                         {"parent_id", m.parent_id ? Json(m.parent_id->str()) : Json(nullptr)}};
    nodes.push_back(std::move(node));
  }
  sort_by_name(nodes);
  return nodes;
}

// Recursion mirrors the walk's depth, which walk_docs already caps at kMaxFolderDepth. Names and
// paths are moved out, leaving entries hollow afterwards.
std::vector<ExplorerNode> to_nodes(std::vector<DocsEntry>& entries) {
  std::vector<ExplorerNode> nodes;
  for (auto& entry : entries) {
    ExplorerNode node;
    if (entry.folder) {
      node.kind = ExplorerNodeKind::Folder;
      node.children = to_nodes(entry.children);
    } else {
      // Folders get neither size nor time; only files carry the walk's metadata. The modification
      // time goes to updated_at.
      node.kind = classify_ext(entry.name);
      node.size_bytes = entry.size_bytes;
      node.updated_at = time_text(entry.modified);
      // Every Markdown file is read again here for its title. extract_title returns nothing on any
      // failure, so a bad document only loses its title.
      if (node.kind == ExplorerNodeKind::Doc) node.title = extract_title(entry.path);
    }
    node.name = std::move(entry.name);
    node.rel_path = std::move(entry.rel_path);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

// root_rel defaults to null, so an empty input object decodes.
const json::BoundRecord<ExplorerTreeInput>& bound_record(std::type_identity<ExplorerTreeInput>) {
  static const auto r =
      json::BoundRecord<ExplorerTreeInput>("ExplorerTreeInput")
          .field("root_rel", &ExplorerTreeInput::root_rel, json::Kind::optional(json::Kind::string()),
                 json::Default(nullptr), kRootRelDescription);
  return r;
}

Result<std::vector<ExplorerNode>> walk_docs_explorer(const WalkBounds& bounds, const stdfs::path& base,
                                                     const stdfs::path& folder) {
  auto entries = walk_docs(bounds, base, folder);
  if (!entries) return fail(entries.error());
  return to_nodes(*entries);
}

// Tasks are built first, so their listing error returns before any other section is read.
Result<std::vector<ExplorerNode>> build_workspace_tree(const context::OperationContext& ctx) {
  const stdfs::path& root = ctx.project.root;
  auto tasks = task_nodes(root);
  if (!tasks) return fail(tasks.error());
  std::vector<ExplorerNode> sections;
  sections.push_back(section_node("tasks", "Tasks", std::move(*tasks)));
  sections.push_back(section_node("epics", "Epics", epic_nodes(ctx)));
  sections.push_back(section_node("sprints", "Sprints", sprint_nodes(root)));
  sections.push_back(section_node("milestones", "Milestones", milestone_nodes(root)));

  std::vector<ExplorerNode> docs;
  const stdfs::path docs_path = root / "docs";
  struct stat info {};
  auto bounds = docs_walk_bounds(root);
  // The docs section stays empty when root/docs cannot be stat'ed or its bounds cannot be
  // resolved. A walk error, by contrast, fails the whole tree.
  if (::stat(docs_path.c_str(), &info) == 0 && bounds) {
    // Passing docs_path as both base and folder makes every rel_path docs-relative, such as
    // "guides/api.md". Entries are reached through root/docs as named, not through the canonical
    // bounds path.
    auto walked = walk_docs_explorer(*bounds, docs_path, docs_path);
    if (!walked) return fail(walked.error());
    docs = std::move(*walked);
  }
  sections.push_back(section_node("docs", "Docs", std::move(docs)));
  return sections;
}

nlohmann::json ExplorerTreeOp::input_schema() const {
  return json::schema_document(json::record_of<ExplorerTreeInput>());
}

nlohmann::json ExplorerTreeOp::output_schema() const {
  // The output is a list of ExplorerNode records, matching the array execute builds.
  return json::list_schema_document(json::record_of<ExplorerNode>());
}

Result<nlohmann::json> ExplorerTreeOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& /*audit*/) const {
  // root_rel is decoded so a malformed input still fails, but its value is not used.
  auto in = json::decode_input<ExplorerTreeInput>(input);
  if (!in) return fail(in.error());
  auto sections = build_workspace_tree(ctx);
  if (!sections) return fail(sections.error());
  Json out = Json::array();
  // Each section is encoded on its own, so absent keys are stripped throughout every section's
  // subtree.
  for (const auto& section : *sections) out.push_back(explorer_node_json(section));
  return out;
}

}  // namespace vostrel::ops::explorer
