#include "index/group_writer.h"

#include <utility>
#include <variant>

#include "index/events.h"
#include "index/files_meta.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

void warn_failed(std::string_view message, const fs::path& path, const VostrelError& error) {
  events::warn(events::Warning{
      .target = "vostrel::index",
      .message = std::string(message),
      .fields = {{"path", path_text(path)}, {"error", error.message()}},
  });
}

// The files_meta row with parsed_ok 0 of a file of the rebuild that failed.
Status record_failed_row(sqlite::Database& db, const Kind& kind, const fs::path& path,
                         const PreparedFile& file, const VostrelError& failure, std::string_view now) {
  return upsert_files_meta(db, path, kind.name, file.bytes.size(), file.hash, false, error_message(failure),
                           now, file.mtime_ns);
}

// Records one file of the rebuild as failed: the warning, then its
// files_meta row with parsed_ok 0.
Result<bool> record_failed(sqlite::Database& db, const Kind& kind, const fs::path& path,
                           const PreparedFile& file, std::string_view message, const VostrelError& failure,
                           std::string_view now) {
  warn_failed(message, path, failure);
  if (auto st = record_failed_row(db, kind, path, file, failure, now); !st) return fail(st.error());
  return false;
}

// Writes the rows of one prepared file inside the rebuild's transaction:
// true when they were written. A file that did not parse or whose rows
// cannot be written is recorded as failed (its partial rows undone through a
// savepoint); only a failure of the database itself is returned.
Result<bool> rebuild_file(sqlite::Database& db, const Kind& kind, std::string_view project_name,
                          const fs::path& path, const PreparedFile& file, std::string_view now,
                          std::unordered_set<std::string>& task_ids_seen) {
  if (!file.parsed) return record_failed(db, kind, path, file, kind.parse_warning, file.parsed.error(), now);
  auto savepoint = sqlite::Savepoint::begin(db);
  if (!savepoint) return fail(savepoint.error());
  const FileInput input{project_name, path, file.bytes.size(), file.hash, now, &task_ids_seen, file.mtime_ns};
  auto written = kind.write(db, input, *file.parsed);
  if (written) {
    if (auto released = savepoint->release(); !released) return fail(released.error());
    return true;
  }
  savepoint->rollback();
  // Some errors (I/O, disk full) make SQLite drop the whole transaction;
  // going on would write the rest outside of it.
  if (!db.in_transaction()) return fail(written.error());
  return record_failed(db, kind, path, file, kind.index_warning, written.error(), now);
}

// A parse failure of the group, warned about once the group is written.
struct Failed {
  std::string_view message;
  const fs::path* path;
  const VostrelError* error;
};

}  // namespace

Status GroupWriter::add(const Kind& kind, PreparedFile file) {
  group_bytes_ += file.bytes.size();
  group_.push_back({&kind, std::move(file)});
  if (group_.size() < kWriteGroup && group_bytes_ < kWriteGroupBytes) return {};
  return flush();
}

Status GroupWriter::flush() {
  if (group_.empty()) return {};
  auto written = write_group();
  if (!written) return fail(written.error());
  if (!*written) {
    // Some errors (I/O, disk full) make SQLite drop the whole transaction;
    // going on would write the rest outside of it.
    if (!db_.in_transaction()) return fail(group_failure_);
    full_text_in_step_ = false;
    for (const auto& [kind, file] : group_) {
      auto indexed = rebuild_file(db_, *kind, project_name_, file.path, file, now_, task_ids_seen_);
      if (!indexed) return fail(indexed.error());
      count(*kind, *indexed);
    }
  }
  group_.clear();
  group_bytes_ = 0;
  return {};
}

std::optional<std::int64_t> GroupWriter::full_text_rows() const {
  if (!full_text_in_step_) return std::nullopt;
  return next_rowid_ - 1;
}

void GroupWriter::count(const Kind& kind, bool indexed) {
  if (!indexed) {
    ++stats_.errors;
  } else if (&kind == &kTask) {
    ++stats_.tasks;
  } else if (&kind == &kDoc) {
    ++stats_.docs;
  }
}

// The whole group under one savepoint: true when every file's rows (or its
// recorded parse failure) went in. False when some file's rows could not be
// written: then nothing of the group stays (`group_failure_` says why).
Result<bool> GroupWriter::write_group() {
  auto savepoint = sqlite::Savepoint::begin(db_);
  if (!savepoint) return fail(savepoint.error());
  // The task ids this group adds to the ones seen, taken back if it is undone.
  std::vector<std::string> new_ids;
  std::vector<Failed> parse_failures;
  for (const auto& [kind, file] : group_) {
    if (!file.parsed) {
      if (auto st = record_failed_row(db_, *kind, file.path, file, file.parsed.error(), now_); !st) {
        group_failure_ = st.error();
        return false;
      }
      parse_failures.push_back({kind->parse_warning, &file.path, &file.parsed.error()});
      continue;
    }
    if (kind == &kTask) {
      const std::string& id = std::get<parser::task::TaskFile>(*file.parsed).metadata.id.str();
      if (task_ids_seen_.contains(id)) {
        full_text_in_step_ = false;  // its earlier row goes, and its rowid with it
      } else {
        new_ids.push_back(id);
      }
    }
    const FileInput input{project_name_, file.path,       file.bytes.size(), file.hash,
                          now_,          &task_ids_seen_, file.mtime_ns};
    if (auto st = kind->write(db_, input, *file.parsed); !st) {
      group_failure_ = st.error();
      for (const std::string& id : new_ids) task_ids_seen_.erase(id);
      return false;
    }
  }
  if (auto released = savepoint->release(); !released) return fail(released.error());
  for (const Failed& failed : parse_failures) warn_failed(failed.message, *failed.path, *failed.error);
  for (const auto& [kind, file] : group_) count(*kind, file.parsed.has_value());
  hand_to_full_text();
  return true;
}

// Moves the title and body of every task of the group just written to the
// full-text builder.
void GroupWriter::hand_to_full_text() {
  if (full_text_ == nullptr || !full_text_in_step_) return;
  std::vector<FullTextRow> rows;
  for (auto& [kind, file] : group_) {
    if (kind != &kTask || !file.parsed) continue;
    auto& task = std::get<parser::task::TaskFile>(*file.parsed);
    rows.push_back({next_rowid_++, std::move(task.metadata.title), std::move(task.body)});
  }
  full_text_->add(std::move(rows));
}

}  // namespace vostrel::index::indexer
