#include "index/file_kinds.h"

#include <utility>

#include "index/rows.h"
#include "parser/reader.h"
#include "unicode/unicode.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

template <class File>
Result<Parsed> as_parsed(Result<File> parsed) {
  if (!parsed) return fail(parsed.error());
  return Parsed(std::move(*parsed));
}

Status write_task(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  const auto& task = std::get<parser::task::TaskFile>(parsed);
  if (in.task_ids_seen != nullptr && in.task_ids_seen->insert(task.metadata.id.str()).second) {
    return insert_new_task_row(db, in.project_name, in.path, task, in.size, in.hash, in.now, in.mtime_ns);
  }
  return upsert_task_row(db, in.project_name, in.path, task, in.size, in.hash, in.now);
}

Status write_doc(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_doc_row(db, in.project_name, in.path, std::get<parser::doc::DocFile>(parsed), in.size,
                        in.hash, in.now);
}

Status write_sprint(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_sprint_row(db, in.path, std::get<parser::sprint::SprintFile>(parsed), in.size, in.hash,
                           in.now);
}

Status write_milestone(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_milestone_row(db, in.path, std::get<parser::milestone::MilestoneFile>(parsed), in.size,
                              in.hash, in.now);
}

Status write_epic(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  return upsert_epic_row(db, in.path, std::get<parser::epic::EpicFile>(parsed), in.size, in.hash, in.now);
}

}  // namespace

constexpr Kind kTask{
    "task",
    "tasks",
    "DELETE FROM tasks WHERE path = ?1",
    "task parse failed; recording in files_meta",
    "task index failed; recording in files_meta",
    [](std::string_view text, const fs::path& path) { return as_parsed(parser::parse_str(text, path)); },
    write_task};
constexpr Kind kDoc{"doc",
                    "docs",
                    "DELETE FROM docs WHERE path = ?1",
                    "doc parse failed; recording in files_meta",
                    "doc index failed; recording in files_meta",
                    [](std::string_view text, const fs::path& path) {
                      return as_parsed(parser::doc::parse_doc_str(text, path));
                    },
                    write_doc};
constexpr Kind kSprint{"sprint",
                       "sprints",
                       "DELETE FROM sprints WHERE path = ?1",
                       "sprint parse failed; recording in files_meta",
                       "sprint index failed; recording in files_meta",
                       [](std::string_view text, const fs::path& path) {
                         return as_parsed(parser::parse_sprint_str(text, path));
                       },
                       write_sprint};
constexpr Kind kMilestone{"milestone",
                          "milestones",
                          "DELETE FROM milestones WHERE path = ?1",
                          "milestone parse failed; recording in files_meta",
                          "milestone index failed; recording in files_meta",
                          [](std::string_view text, const fs::path& path) {
                            return as_parsed(parser::parse_milestone_str(text, path));
                          },
                          write_milestone};
constexpr Kind kEpic{
    "epic",
    "epics",
    "DELETE FROM epics WHERE path = ?1",
    "epic parse failed; recording in files_meta",
    "epic index failed; recording in files_meta",
    [](std::string_view text, const fs::path& path) { return as_parsed(parser::parse_epic_str(text, path)); },
    write_epic};

const Kind& kind_of(FileKind kind) {
  switch (kind) {
    case FileKind::Task:
      return kTask;
    case FileKind::Doc:
      return kDoc;
    case FileKind::Sprint:
      return kSprint;
    case FileKind::Milestone:
      return kMilestone;
    case FileKind::Epic:
      return kEpic;
  }
  return kTask;
}

PreparedFile prepare(const Kind& kind, const fs::path& path, std::string bytes, std::string hash) {
  PreparedFile file;
  file.path = path;
  file.bytes = std::move(bytes);
  file.hash = std::move(hash);
  std::string_view text = file.bytes;
  if (!unicode::is_valid_utf8(text)) {
    file.decoded = unicode::lossy_utf8(file.bytes);
    text = file.decoded;
  }
  file.parsed = kind.parse(text, path);
  return file;
}

}  // namespace vostrel::index::indexer
