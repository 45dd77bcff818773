// The five kinds of entity file the index holds, as the re-indexing passes
// see them: how a file of each kind is parsed and written as rows, the folder
// a rebuild lists and the statement that removes its row, and a file read and
// parsed ahead of writing its rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>

#include "error/error.h"
#include "index/indexer.h"
#include "index/sqlite.h"
#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/sprint.h"
#include "parser/task.h"

namespace vostrel::index::indexer {

// One file of a kind, parsed.
using Parsed = std::variant<parser::task::TaskFile, parser::doc::DocFile, parser::sprint::SprintFile,
                            parser::milestone::MilestoneFile, parser::epic::EpicFile>;

// A file read, hashed and parsed: everything its rows need but the database.
struct PreparedFile {
  std::filesystem::path path;
  std::string bytes;
  std::string hash;
  std::string decoded;        // the bytes with invalid UTF-8 replaced, when they needed it
  std::int64_t mtime_ns = 0;  // read with the bytes, for a rebuild's files_meta row
  Result<Parsed> parsed = fail(VostrelError::internal("not parsed"));
};

// What a row writer needs besides the parsed file.
struct FileInput {
  std::string_view project_name;
  std::string_view root;  // the project root's row key (see path_text)
  const std::filesystem::path& path;
  std::uint64_t size;
  std::string_view hash;
  std::string_view now;
  // In a rebuild, the task ids written so far (a task whose id is not among
  // them has no rows to replace) and the file's mtime.
  std::unordered_set<std::string>* task_ids_seen = nullptr;
  std::int64_t mtime_ns = 0;
};

// A task file recorded as not indexed because another file holding its id
// is listed (see task_holders.h): its row key and the parse_error recorded.
struct NotListed {
  std::string path;
  std::string error;
};

// What writing a parsed file's rows came to.
struct Written {
  // False for a task file whose id a file listed before it holds: it has no
  // rows, and its files_meta row records it as not indexed.
  bool listed = true;
  // The files recorded as not indexed by this write: the file itself when
  // not listed, or the file whose row of the same id it replaced.
  std::optional<NotListed> not_listed;
};

using ParseFn = Result<Parsed> (*)(std::string_view text, const std::filesystem::path& path);
using WriteFn = Result<Written> (*)(sqlite::Database&, const FileInput&, const Parsed&);

// One kind of file: its names, its folder, and how it is parsed and written.
struct Kind {
  std::string_view name;  // the files_meta kind
  std::string_view folder;
  std::string_view delete_by_path;
  std::string_view parse_warning;
  std::string_view index_warning;
  ParseFn parse;
  WriteFn write;
};

extern const Kind kTask;
extern const Kind kDoc;
extern const Kind kSprint;
extern const Kind kMilestone;
extern const Kind kEpic;

// The entry of `kind`.
const Kind& kind_of(FileKind kind);

// Whether a failure to write a parsed file's rows is the file's own: rows
// that clash with another file's (a checklist item id another task holds)
// give a PARSE error naming the file, which is recorded as the file's
// failure. Any other is a failure of the index, which ends the pass.
bool fails_alone(const VostrelError& write_failure);

// The warning of a file that failed to parse or to be indexed: in a rebuild
// and a reconcile, every file recorded as failed raises one, with `message`
// (the kind's parse or index warning), its path and the error's message.
void warn_failed(std::string_view message, const std::filesystem::path& path, const VostrelError& error);

// The warning of a task file recorded as not listed, if any: message "task
// id held by another file; recording in files_meta", its path and the
// recorded error.
void warn_not_listed(const std::optional<NotListed>& not_listed);

// Parses the bytes of one file (whose content hash is `hash`) as UTF-8 with
// invalid sequences replaced.
PreparedFile prepare(const Kind& kind, const std::filesystem::path& path, std::string bytes,
                     std::string hash);

}  // namespace vostrel::index::indexer
