#include "index/group_writer.h"

#include <utility>
#include <variant>

#include "index/files_meta.h"

namespace vostrel::index::indexer {

namespace fs = std::filesystem;

namespace {

// The files_meta row with parsed_ok 0 of a file of the rebuild that failed.
Status record_failed_row(sqlite::Database& db, const Kind& kind, const fs::path& path,
                         const PreparedFile& file, const VostrelError& failure, std::string_view now) {
  return upsert_files_meta(db, path, kind.name, file.bytes.size(), file.hash, false, error_message(failure),
                           now, file.mtime_ns);
}

// Records one file of the rebuild as failed: the warning, then its
// files_meta row with parsed_ok 0.
Result<Written> record_failed(sqlite::Database& db, const Kind& kind, const fs::path& path,
                              const PreparedFile& file, std::string_view message, const VostrelError& failure,
                              std::string_view now) {
  warn_failed(message, path, failure);
  if (auto st = record_failed_row(db, kind, path, file, failure, now); !st) return fail(st.error());
  return Written{.listed = false, .not_listed = {}};
}

// Writes the rows of one prepared file inside the rebuild's transaction. A
// file that did not parse or whose rows clash with another file's is
// recorded as failed (its partial rows undone through a savepoint); only a
// failure of the index itself is returned.
Result<Written> rebuild_file(sqlite::Database& db, const Kind& kind, const FileInput& input,
                             const PreparedFile& file) {
  const fs::path& path = input.path;
  const std::string_view now = input.now;
  if (!file.parsed) return record_failed(db, kind, path, file, kind.parse_warning, file.parsed.error(), now);
  auto savepoint = sqlite::Savepoint::begin(db);
  if (!savepoint) return fail(savepoint.error());
  auto written = kind.write(db, input, *file.parsed);
  if (written) {
    if (auto released = savepoint->release(); !released) return fail(released.error());
    warn_not_listed(written->not_listed);
    return written;
  }
  savepoint->rollback();
  if (!fails_alone(written.error())) return fail(written.error());
  return record_failed(db, kind, path, file, kind.index_warning, written.error(), now);
}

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
    if (!fails_alone(group_failure_)) return fail(group_failure_);
    full_text_in_step_ = false;
    for (const auto& [kind, file] : group_) {
      auto alone = rebuild_file(db_, *kind, input_of(file), file);
      if (!alone) return fail(alone.error());
      count(*kind, *alone);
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

void GroupWriter::count(const Kind& kind, const Written& written) {
  if (!written.listed) {
    ++stats_.errors;
    return;
  }
  if (written.not_listed) {
    // The task file it took the row from was counted as indexed.
    --stats_.tasks;
    ++stats_.errors;
  }
  if (&kind == &kTask) {
    ++stats_.tasks;
  } else if (&kind == &kDoc) {
    ++stats_.docs;
  }
}

// The whole group under one savepoint: true when every file's rows (or its
// recorded failure) went in. False when some file's rows could not be
// written: then nothing of the group stays (`group_failure_` says why).
Result<bool> GroupWriter::write_group() {
  auto savepoint = sqlite::Savepoint::begin(db_);
  if (!savepoint) return fail(savepoint.error());
  // The task ids this group adds to the ones seen, taken back if it is undone.
  std::vector<std::string> new_ids;
  std::vector<Written> written;
  for (const auto& [kind, file] : group_) {
    if (!file.parsed) {
      if (auto st = record_failed_row(db_, *kind, file.path, file, file.parsed.error(), now_); !st) {
        group_failure_ = st.error();
        return false;
      }
      written.push_back(Written{.listed = false, .not_listed = {}});
      continue;
    }
    if (kind == &kTask) {
      const std::string& id = std::get<parser::task::TaskFile>(*file.parsed).metadata.id.str();
      if (task_ids_seen_.contains(id)) {
        full_text_in_step_ = false;  // one of the two rows of the id is not written
      } else {
        new_ids.push_back(id);
      }
    }
    auto rows = kind->write(db_, input_of(file), *file.parsed);
    if (!rows) {
      group_failure_ = rows.error();
      for (const std::string& id : new_ids) task_ids_seen_.erase(id);
      return false;
    }
    written.push_back(std::move(*rows));
  }
  if (auto released = savepoint->release(); !released) return fail(released.error());
  for (std::size_t i = 0; i < group_.size(); ++i) {
    const auto& [kind, file] = group_[i];
    if (!file.parsed) warn_failed(kind->parse_warning, file.path, file.parsed.error());
    warn_not_listed(written[i].not_listed);
    count(*kind, written[i]);
  }
  hand_to_full_text();
  return true;
}

FileInput GroupWriter::input_of(const PreparedFile& file) {
  return FileInput{.project_name = project_name_,
                   .root = root_,
                   .path = file.path,
                   .size = file.bytes.size(),
                   .hash = file.hash,
                   .now = now_,
                   .task_ids_seen = &task_ids_seen_,
                   .mtime_ns = file.mtime_ns};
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
