/*
 * Builds the five constant Kind entries, each pairing a parser for its file type with a row
 * writer, plus the helpers a pass uses around them. prepare turns a file's bytes into text,
 * replacing invalid UTF-8 only when it finds some, and runs the kind's parser; the Parsed value
 * then goes with a FileInput to the same kind's write. The doc, sprint, milestone and epic writers
 * upsert their row. The task writer settles which of two files holding one id keeps the row and
 * records the other in files_meta as a duplicate.
 */
#include "index/file_kinds.h"

#include <utility>

#include "index/events.h"
#include "index/files_meta.h"
#include "index/rows.h"
#include "index/task_holders.h"
#include "index/task_queries.h"
#include "parser/reader.h"
#include "unicode/unicode.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// Lifts any parser's result into the shared Parsed variant so every kind's parse lambda fits
// ParseFn; an error passes through unchanged.
template <class File>
Result<Parsed> as_parsed(Result<File> parsed) {
  if (!parsed) return fail(parsed.error());
  return Parsed(std::move(*parsed));
}

// Records the task file of `in`, holding `id`, as not indexed because the
// file keyed `listed` holds the id: its rows removed, its files_meta row
// naming the id.
Result<Written> record_not_listed(sqlite::Database& db, const FileInput& in, const std::string& key,
                                  const std::string& id, const std::string& listed) {
  if (auto st = delete_task_row_at(db, key); !st) return fail(st.error());
  std::string message = duplicate_message(id, listed, in.root);
  // An mtime of 0 means none was read with the bytes, as happens outside a rebuild, so the file is
  // stat'ed, falling back to the current time when that fails.
  const std::int64_t mtime = in.mtime_ns != 0 ? in.mtime_ns : file_mtime_ns_or_now(in.path);
  if (auto st = upsert_files_meta(db, in.path, kTask.name, in.size, in.hash, false, message, in.now, mtime);
      !st) {
    return fail(st.error());
  }
  // Must follow upsert_files_meta, whose conflict update resets duplicate_id to NULL; in the
  // reverse order the id would be lost.
  if (auto st = record_duplicate(db, key, id, message); !st) return fail(st.error());
  return Written{.listed = false, .not_listed = NotListed{key, std::move(message)}};
}

// The task's rows, unless a file listed before it holds its id; a file
// listed after it that holds the id loses its row to it.
Result<Written> write_task(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  const auto& task = std::get<parser::task::TaskFile>(parsed);
  const std::string& id = task.metadata.id.str();
  // In a rebuild, the first file seen with an id has no earlier row to contend with, so its row is
  // inserted directly; a repeated id, or any write outside a rebuild (null set), goes on to the
  // holder check.
  if (in.task_ids_seen != nullptr && in.task_ids_seen->insert(id).second) {
    auto st = insert_new_task_row(db, in.project_name, in.root, in.path, task, in.size, in.hash, in.now,
                                  in.mtime_ns);
    if (!st) return fail(st.error());
    return Written{};
  }
  const std::string key = path_text(in.path);
  auto holder = task_queries::indexed_task_path(db, id);
  if (!holder) return fail(holder.error());
  Written written;
  // With no holder, or a holder at this same key, the write falls through to a plain upsert;
  // otherwise this file keeps the id only if listed_before puts its key ahead of the holder's, and
  // if not it is recorded as not listed and gets no row.
  if (*holder && **holder != key) {
    if (!listed_before(own_file_key(in.root, id), key, **holder)) {
      return record_not_listed(db, in, key, id, **holder);
    }
    // Here this file wins: the message names it as the file holding the id, is stored on the
    // displaced file's files_meta row, and that file is reported through not_listed.
    std::string message = duplicate_message(id, key, in.root);
    if (auto st = record_duplicate(db, **holder, id, message); !st) return fail(st.error());
    written.not_listed = NotListed{std::move(**holder), std::move(message)};
  }
  if (auto st = upsert_task_row(db, in.project_name, in.root, in.path, task, in.size, in.hash, in.now); !st) {
    return fail(st.error());
  }
  return written;
}

// The row writer of a kind whose files are always listed.
template <class File, auto upsert_row>
Result<Written> write_listed(sqlite::Database& db, const FileInput& in, const Parsed& parsed) {
  // std::get throws std::bad_variant_access unless `parsed` holds File, so a writer must be paired
  // with its own Kind's parser.
  if (auto st = upsert_row(db, in, std::get<File>(parsed)); !st) return fail(st.error());
  return Written{};
}

// Adapters giving each upsert function the (db, in, file) shape that write_listed calls; only the
// doc row also takes the project name.
Status doc_row(sqlite::Database& db, const FileInput& in, const parser::doc::DocFile& doc) {
  return upsert_doc_row(db, in.project_name, in.path, doc, in.size, in.hash, in.now);
}

Status sprint_row(sqlite::Database& db, const FileInput& in, const parser::sprint::SprintFile& sprint) {
  return upsert_sprint_row(db, in.path, sprint, in.size, in.hash, in.now);
}

Status milestone_row(sqlite::Database& db, const FileInput& in,
                     const parser::milestone::MilestoneFile& milestone) {
  return upsert_milestone_row(db, in.path, milestone, in.size, in.hash, in.now);
}

Status epic_row(sqlite::Database& db, const FileInput& in, const parser::epic::EpicFile& epic) {
  return upsert_epic_row(db, in.path, epic, in.size, in.hash, in.now);
}

}  // namespace

// Fields in order: files_meta kind, folder, delete statement, parse warning, index warning,
// parser, writer. The lambdas capture nothing, so they convert to ParseFn pointers and the entries
// can be constexpr.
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
                    write_listed<parser::doc::DocFile, doc_row>};
constexpr Kind kSprint{"sprint",
                       "sprints",
                       "DELETE FROM sprints WHERE path = ?1",
                       "sprint parse failed; recording in files_meta",
                       "sprint index failed; recording in files_meta",
                       [](std::string_view text, const fs::path& path) {
                         return as_parsed(parser::parse_sprint_str(text, path));
                       },
                       write_listed<parser::sprint::SprintFile, sprint_row>};
constexpr Kind kMilestone{"milestone",
                          "milestones",
                          "DELETE FROM milestones WHERE path = ?1",
                          "milestone parse failed; recording in files_meta",
                          "milestone index failed; recording in files_meta",
                          [](std::string_view text, const fs::path& path) {
                            return as_parsed(parser::parse_milestone_str(text, path));
                          },
                          write_listed<parser::milestone::MilestoneFile, milestone_row>};
constexpr Kind kEpic{
    "epic",
    "epics",
    "DELETE FROM epics WHERE path = ?1",
    "epic parse failed; recording in files_meta",
    "epic index failed; recording in files_meta",
    [](std::string_view text, const fs::path& path) { return as_parsed(parser::parse_epic_str(text, path)); },
    write_listed<parser::epic::EpicFile, epic_row>};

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
  // Reached only for a value outside the five enumerators, which falls back to the task entry.
  return kTask;
}

bool fails_alone(const VostrelError& write_failure) {
  return write_failure.kind() == error::ErrorKind::Parse;
}

void warn_failed(std::string_view message, const fs::path& path, const VostrelError& error) {
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = std::string(message),
      .fields = {{"path", path_text(path)}, {"error", error.message()}},
  });
}

void warn_not_listed(const std::optional<NotListed>& not_listed) {
  if (!not_listed) return;
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = "task id held by another file; recording in files_meta",
      .fields = {{"path", not_listed->path}, {"error", not_listed->error}},
  });
}

PreparedFile prepare(const Kind& kind, const fs::path& path, std::string bytes, std::string hash) {
  PreparedFile file;
  file.path = path;
  file.bytes = std::move(bytes);
  file.hash = std::move(hash);
  // The bytes are moved into the result first, so the view points at storage that lives through
  // the parse; valid UTF-8 is parsed in place with no copy, and decoded stays empty.
  std::string_view text = file.bytes;
  if (!unicode::is_valid_utf8(text)) {
    file.decoded = unicode::lossy_utf8(file.bytes);
    text = file.decoded;
  }
  // mtime_ns stays 0 here, and a failed parse is kept in `parsed` for the caller rather than
  // returned.
  file.parsed = kind.parse(text, path);
  return file;
}

}  // namespace vostrel::index::indexer
