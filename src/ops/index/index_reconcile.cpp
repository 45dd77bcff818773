/*
 * Implements index.reconcile. The reconciled folders are walked and every listed file upserted.
 * Then each files_meta row whose path was not listed is pruned, unless it lies under a folder that
 * could not be listed. Finally, task files freed of an id clash are indexed. The preview makes the
 * same comparison from stored modification times, writing nothing to the index.
 */
#include "ops/index/index_reconcile.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "index/events.h"
#include "index/files_meta.h"
#include "index/indexed_files.h"
#include "index/indexer.h"
#include "index/walk.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/index/stale_temp_files.h"
#include "ops/params_hash.h"
#include "unicode/unicode.h"

namespace vostrel::ops::index_ops {

namespace {

namespace stdfs = std::filesystem;
namespace indexed_files = index::indexed_files;

// Holds the index mutex only while the rows are read; the returned vector is owned by the caller
// after the lock is released.
Result<std::vector<indexed_files::Row>> read_indexed_files(const context::OperationContext& ctx) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  return indexed_files::list(conn->db());
}

// The file's modification time in nanoseconds since 1970; 0 when it cannot be
// read or lies before 1970.
std::int64_t mtime_ns_or_zero(const stdfs::path& path) {
  // Both an unreadable time and a negative one become 0; e.g. -5 becomes 0.
  return std::max<std::int64_t>(index::indexer::file_mtime_ns(path).value_or(0), 0);
}

// The row keys of `files` (see path_text). A key views the listed text
// itself when that is valid UTF-8, as nearly every name is; only the others
// are converted, into `lossy_keys`, which must outlive the set.
std::unordered_set<std::string_view> row_keys(const std::vector<index::indexer::KindedPath>& files,
                                              std::deque<std::string>& lossy_keys) {
  std::unordered_set<std::string_view> keys;
  keys.reserve(files.size());
  for (const auto& file : files) {
    if (unicode::is_valid_utf8(file.path)) {
      keys.insert(file.path);
    } else {
      // A deque keeps each converted string at a fixed address as more are appended, so the views
      // already in the set stay valid.
      keys.insert(lossy_keys.emplace_back(index::indexer::native_path_text(file.path)));
    }
  }
  return keys;
}

// The files of every reconciled folder, with their kinds, and the folders
// among them that could not be listed.
struct Walked {
  std::vector<index::indexer::KindedPath> files;
  std::vector<index::walk::UnlistedFolder> unlisted;
};

Walked walk_reconciled_folders(const stdfs::path& root) {
  Walked out;
  for (const auto& folder : indexed_files::kFolders) {
    // walk_md_texts reports an unreadable folder in the listing instead of failing, so one such
    // folder does not stop the others being walked.
    index::walk::Listing listing = index::walk::walk_md_texts(root, folder.name);
    for (std::string& path : listing.files) out.files.push_back({folder.kind, std::move(path)});
    for (auto& unlisted : listing.unlisted) out.unlisted.push_back(std::move(unlisted));
  }
  return out;
}

// The row-key prefixes ("{folder}/") under which rows stay as they are: a
// folder that could not be listed is not an empty one, so what it holds is
// unknown, not gone.
std::vector<std::string> kept_prefixes(const std::vector<index::walk::UnlistedFolder>& unlisted) {
  std::vector<std::string> prefixes;
  // The trailing slash makes the prefix match only paths inside that folder, not a sibling whose
  // name merely begins the same way.
  for (const auto& folder : unlisted) prefixes.push_back(index::indexer::native_path_text(folder.path) + "/");
  return prefixes;
}

bool kept_as_it_is(const std::vector<std::string>& prefixes, std::string_view key) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return key.starts_with(prefix); });
}

void warn_unlisted(const index::walk::UnlistedFolder& folder) {
  index::events::warn(index::events::Warning{
      .target = "vostrel::ops::index",
      .message = "folder not listed; the rows of the files under it kept as they are",
      .fields = {{"path", index::indexer::native_path_text(folder.path)}, {"error", folder.error.message()}},
  });
}

}  // namespace

const json::BoundRecord<IndexReconcileInput>& bound_record(std::type_identity<IndexReconcileInput>) {
  static const auto r = json::BoundRecord<IndexReconcileInput>(
      "IndexReconcileInput", "No input parameters \u2014 reconcile always covers the full corpus.");
  return r;
}

const json::BoundRecord<IndexReconcileOutput>& bound_record(std::type_identity<IndexReconcileOutput>) {
  using O = IndexReconcileOutput;
  static const auto r =
      json::BoundRecord<O>("IndexReconcileOutput")
          .field("reindexed", &O::reindexed, json::Kind::u64(),
                 "Files that were re-indexed (content hash had changed).")
          .field("pruned", &O::pruned, json::Kind::u64(),
                 "Cache rows removed because the backing file no longer exists.")
          .field("scanned", &O::scanned, json::Kind::u64(),
                 "Total entries examined (disk files + cache rows checked for orphan status).");
  return r;
}

Result<IndexReconcileOutput> run_reconcile(const context::OperationContext& ctx) {
  IndexReconcileOutput out;
  auto [files, unlisted] = walk_reconciled_folders(ctx.project.root);
  for (const auto& folder : unlisted) warn_unlisted(folder);
  const std::vector<std::string> kept = kept_prefixes(unlisted);
  auto reindexed = ctx.indexer.upsert_paths(ctx.project, files);
  if (!reindexed) return fail(reindexed.error());
  // scanned starts as the listed file count and each stored row examined below adds one; e.g. 10
  // files and 11 rows give 21.
  out.scanned = files.size();
  out.reindexed = *reindexed;
  // Rows are read after the upsert, so files new to the index are among them and match a listed
  // key instead of being pruned.
  auto rows = read_indexed_files(ctx);
  if (!rows) return fail(rows.error());
  std::deque<std::string> lossy_keys;
  // The set views strings in `files` and `lossy_keys`, so both must stay alive and unchanged until
  // the loop ends.
  const std::unordered_set<std::string_view> listed = row_keys(files, lossy_keys);
  for (const indexed_files::Row& row : *rows) {
    ++out.scanned;
    // A row survives when its file was listed or it lies under an unlisted folder; any other row
    // is taken as a file gone from disk.
    if (listed.contains(row.path) || kept_as_it_is(kept, row.path)) continue;
    // A failed removal ends the reconcile; rows pruned before it stay removed.
    if (auto removed = ctx.indexer.remove_path(row.path); !removed) return fail(removed.error());
    ++out.pruned;
  }
  // A task file not listed because another file held its id is listed once
  // no file does (the other was removed, or took another id).
  auto listed_now = ctx.indexer.list_unheld_task_files(ctx.project);
  if (!listed_now) return fail(listed_now.error());
  out.reindexed += *listed_now;
  return out;
}

nlohmann::json IndexReconcileOp::input_schema() const {
  return json::schema_document(json::record_of<IndexReconcileInput>());
}

nlohmann::json IndexReconcileOp::output_schema() const {
  return json::schema_document(json::record_of<IndexReconcileOutput>());
}

Result<nlohmann::json> IndexReconcileOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                                 AuditWriter& audit) const {
  auto out = run_reconcile(ctx);
  if (!out) return fail(out.error());
  // Reached only when the reconcile succeeded, so a failed one records no audit entry and removes
  // no temporary file.
  remove_stale_temp_files(ctx.project.root);
  auto entry =
      audit::AuditEntry::make("index.reconcile", ctx.actor, audit::params_hash(input), {}, std::nullopt);
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return json::encode(*out);
}

Result<preview::OperationPreview> IndexReconcileOp::preview(const context::OperationContext& ctx,
                                                            nlohmann::json /*input*/) const {
  auto rows = read_indexed_files(ctx);
  if (!rows) return fail(rows.error());
  // Keyed by views into the rows, which live until preview returns; for a duplicate path emplace
  // keeps the first time seen.
  std::unordered_map<std::string_view, std::int64_t> stored;
  stored.reserve(rows->size());
  for (const indexed_files::Row& row : *rows) stored.emplace(row.path, row.mtime_ns);

  preview::OperationPreview out;
  std::unordered_set<std::string_view> seen;
  const Walked walked = walk_reconciled_folders(ctx.project.root);
  for (const index::indexer::KindedPath& file : walked.files) {
    // The same text form the rows store, so the lookup compares like with like even for non-UTF-8
    // names.
    std::string text = index::indexer::native_path_text(file.path);
    const auto it = stored.find(text);
    if (it == stored.end()) {
      out.changes.push_back({text, preview::PreviewKind::Create, std::nullopt, "missing"});
      continue;
    }
    // Inserts the map's key, a view into the rows, not into `text`, which is destroyed at the end
    // of this iteration.
    seen.insert(it->first);
    // Only modification times are compared, so a file touched without a content change still shows
    // as an update.
    if (mtime_ns_or_zero(file.path) != it->second) {
      out.changes.push_back({text, preview::PreviewKind::Update, "stale", "reindexed"});
    }
  }
  const std::vector<std::string> kept = kept_prefixes(walked.unlisted);
  for (const indexed_files::Row& row : *rows) {
    // Rows are checked after every file, so each delete comes after the creates and updates in the
    // change list.
    if (!seen.contains(row.path) && !kept_as_it_is(kept, row.path)) {
      out.changes.push_back({row.path, preview::PreviewKind::Delete, "orphan", std::nullopt});
    }
  }
  return out;
}

}  // namespace vostrel::ops::index_ops
