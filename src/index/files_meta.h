// The bookkeeping row each indexed file gets in `files_meta`, and the content
// hash that decides whether a file must be parsed again. These helpers run
// inside the caller's transaction, with the index mutex held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "fs/path_text.h"
#include "index/sqlite.h"

namespace vostrel::index::indexer {

// The row key of a file: its path exactly as given, in the one text form of
// paths (fs::path_text: invalid UTF-8 becomes U+FFFD), the form audit entries
// name it by. Nothing normalises it.
using vostrel::fs::path_text;

// The same for a path given as its native text.
std::string native_path_text(std::string_view native);

// The row key `key` as messages name the file, like the warnings that show
// the index: relative to the project root keyed `root` when it lies inside
// it, otherwise as it is.
std::string relative_key(std::string_view key, std::string_view root);

// BLAKE3 of `bytes` as 64 lower-case hexadecimal characters.
std::string content_hash(std::string_view bytes);

// The file's modification time in nanoseconds since 1970, negative before
// 1970; nothing when it cannot be read.
std::optional<std::int64_t> file_mtime_ns(const std::filesystem::path& path);

// The file's modification time in nanoseconds since 1970; when it cannot be
// read or lies before 1970, the current time (0 if the clock is before 1970).
std::int64_t file_mtime_ns_or_now(const std::filesystem::path& path);

// When the row keyed `key` (see path_text) has this `hash` and parsed_ok 1,
// sets its last_indexed_at to `now` and answers true (the file need not be
// parsed again); otherwise changes nothing and answers false.
Result<bool> touch_if_unchanged(sqlite::Database& db, std::string_view key, std::string_view hash,
                                std::string_view now);

// True when the row keyed `key` has this `hash` and parsed_ok 0: the file
// failed the last time, with the same bytes.
Result<bool> failed_unchanged(sqlite::Database& db, std::string_view key, std::string_view hash);

// Inserts or replaces every column of the row of `path` (mtime read from the
// file now; duplicate_id NULL). `kind` is "task", "doc", "sprint",
// "milestone" or "epic".
Status upsert_files_meta(sqlite::Database& db, const std::filesystem::path& path, std::string_view kind,
                         std::uint64_t size_bytes, std::string_view hash, bool parsed_ok,
                         const std::optional<std::string>& parse_error, std::string_view now);

// As above, with the mtime (`file_mtime_ns_or_now`) already read.
Status upsert_files_meta(sqlite::Database& db, const std::filesystem::path& path, std::string_view kind,
                         std::uint64_t size_bytes, std::string_view hash, bool parsed_ok,
                         const std::optional<std::string>& parse_error, std::string_view now,
                         std::int64_t mtime_ns);

// Records the existing row keyed `key`, a task file holding the id `id`
// whose listed row is another file's, as not indexed: parsed_ok 0,
// parse_error `message` and duplicate_id `id`.
Status record_duplicate(sqlite::Database& db, std::string_view key, std::string_view id,
                        std::string_view message);

// The text stored as parse_error: a PARSE error's detail alone, otherwise the
// whole message.
std::string error_message(const VostrelError& error);

}  // namespace vostrel::index::indexer
