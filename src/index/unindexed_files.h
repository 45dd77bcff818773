// The listed files the index holds no rows for: the files_meta rows with
// parsed_ok 0 (a file that does not parse, cannot be read or clashes with
// another, and a task file whose id another file's listed row holds). They
// are found through an index on those rows alone, so looking costs what the
// failures number, not the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"
#include "index/sqlite.h"

namespace vostrel::index::unindexed_files {

// One file not indexed.
struct File {
  std::string path;   // its row key
  std::string error;  // its parse_error
  // A task file not listed because another file holds its id: the id, and
  // the key of the file whose row holds it (none while no row does).
  std::optional<std::string> duplicate_id;
  std::optional<std::string> listed_path;
};

// The first files not indexed and how many there are.
struct Found {
  std::vector<File> first;  // at most the limit asked for, by path
  std::uint64_t count = 0;  // all of them
};

// The first `limit` files not indexed, by row key, and their number. The
// caller holds the index mutex. INDEX error with SQLite's text.
Result<Found> find(sqlite::Database& db, std::size_t limit);

// The row keys of the task files recorded as not listed whose id no task row
// holds any longer (the file listed in their place was removed or took
// another id), by key. The caller holds the index mutex. INDEX error.
Result<std::vector<std::string>> without_listed_holder(sqlite::Database& db);

}  // namespace vostrel::index::unindexed_files
