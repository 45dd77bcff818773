// The rebuild's writing of prepared files into the index: in groups, each
// under one savepoint, exactly as writing one file at a time would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "error/error.h"
#include "index/file_kinds.h"
#include "index/fts_builder.h"
#include "index/indexer.h"
#include "index/sqlite.h"

namespace vostrel::index::indexer {

// How many prepared files the rebuild writes under one savepoint, and how
// many of their bytes at most. A savepoint per file copied every page a file
// touched into the statement journal again for each file (the last page of
// each table is the same for hundreds of files); one per group copies it
// once. Only a group in which a file's rows cannot be written is undone and
// written again file by file, each under its own savepoint.
inline constexpr std::size_t kWriteGroup = 256;
inline constexpr std::size_t kWriteGroupBytes = 4 << 20;

// Writes the rebuild's prepared files in groups (see kWriteGroup), inside
// the rebuild's transaction on `db`, counting them in `stats`: the rows go in
// exactly as writing one file at a time would put them. A file that did not
// parse or whose rows clash with another file's (fails_alone) is recorded as
// failed (its files_meta row with parsed_ok 0, and a warning), as is a task
// file whose id a file listed before it holds (see task_holders.h). The
// title and body of each task row written go on to `full_text` (when
// given), with the rowid the row got, for as long as those rowids are known
// (see `full_text_rows`).
class GroupWriter {
 public:
  // `root` is the row key of the project root.
  GroupWriter(sqlite::Database& db, std::string_view project_name, std::string_view root,
              std::string_view now, ReindexStats& stats, FtsBuilder* full_text)
      : db_(db), project_name_(project_name), root_(root), now_(now), stats_(stats), full_text_(full_text) {}

  // Adds a file to the group, writing the group once it is full. Only a
  // failure of the index itself is returned.
  Status add(const Kind& kind, PreparedFile file);

  // Writes the files added since the last group was written.
  Status flush();

  // How many task rows went to the full-text builder, with the rowids 1 to
  // that count in the order written; none once a task row was replaced or a
  // group written again file by file, after which the rowids are not
  // followed. The rows of an emptied table take the rowids 1, 2, 3... in the
  // order they are inserted.
  std::optional<std::int64_t> full_text_rows() const;

 private:
  struct Pending {
    const Kind* kind;
    PreparedFile file;
  };

  void count(const Kind& kind, const Written& written);
  FileInput input_of(const PreparedFile& file);
  Result<bool> write_group();
  void hand_to_full_text();

  sqlite::Database& db_;
  std::string_view project_name_;
  std::string_view root_;
  std::string_view now_;
  ReindexStats& stats_;
  std::unordered_set<std::string> task_ids_seen_;
  std::vector<Pending> group_;
  std::size_t group_bytes_ = 0;
  VostrelError group_failure_ = VostrelError::internal("no failure");
  FtsBuilder* full_text_;
  bool full_text_in_step_ = true;
  std::int64_t next_rowid_ = 1;
};

}  // namespace vostrel::index::indexer
