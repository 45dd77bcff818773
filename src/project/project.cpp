/*
 * Creates, loads and saves the project record, project.json. prepare checks the name, refuses an
 * existing record and copies an optional starter. It then makes the folders, canonicalizes the
 * root, seeds the counters from the kind folders and copies the initial templates. create_record
 * then writes the record without replacing anything. load reads and parses the record, and each
 * setter changes the in-memory record and saves it at once.
 */
#include "project/project.h"

#include <system_error>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/read.h"
#include "fs/something_at.h"
#include "project/entity_kind.h"
#include "project/seed_counters_from_disk.h"
#include "templates/starter.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::project {
namespace {

namespace stdfs = std::filesystem;

constexpr std::size_t kMaxNameChars = 200;

Status check_name(std::string_view name) {
  // Checked in the order empty, UTF-8, length, so count_scalars only ever sees valid UTF-8.
  if (name.empty()) return fail(VostrelError::internal("project name must not be empty"));
  // A name that is not UTF-8 could not be written into project.json; refuse
  // it before anything is created.
  if (!unicode::is_valid_utf8(name)) return fail(VostrelError::internal("project name must be valid UTF-8"));
  if (unicode::count_scalars(name) > kMaxNameChars) {
    return fail(VostrelError::internal("project name must be at most " + std::to_string(kMaxNameChars) +
                                       " characters"));
  }
  return {};
}

VostrelError record_exists(const stdfs::path& root) {
  return VostrelError::fs_custom(record_path(root), std::errc::file_exists,
                                 "project.json already exists at this root");
}

Result<stdfs::path> canonical_root(const stdfs::path& root) {
  std::error_code error;
  // canonical needs the path to exist and resolves links, so prepare calls it only after the
  // folders are made.
  stdfs::path canonical = stdfs::canonical(root, error);
  if (error) return fail(VostrelError::fs(root, error));
  return canonical;
}

std::vector<schema::StatusDef> sample_workflow() {
  std::vector<schema::StatusDef> statuses = builtin_statuses();
  statuses.insert(statuses.end() - 1, schema::StatusDef{"review", "In review", "#8b5cf6", "rate_review"});
  return statuses;
}

}  // namespace

stdfs::path record_path(const stdfs::path& root) { return root / "project.json"; }

const std::vector<schema::StatusDef>& builtin_statuses() {
  // Built once, on the first call; only the ids are set, and the other three members are left
  // empty.
  static const std::vector<schema::StatusDef> statuses = {
      {"todo", {}, {}, {}}, {"in-progress", {}, {}, {}}, {"blocked", {}, {}, {}}, {"done", {}, {}, {}}};
  return statuses;
}

Result<Project> Project::prepare(const stdfs::path& root, std::string_view name,
                                 std::optional<std::string_view> starter) {
  if (auto ok = check_name(name); !ok) return fail(ok.error());
  // Checked before the starter is copied, so an existing record stops prepare before anything is
  // written.
  if (auto ok = check_no_record(root); !ok) return fail(ok.error());
  if (starter) {
    if (auto copied = templates::starter::copy_project_starter(root, *starter); !copied) {
      return fail(copied.error());
    }
  }
  if (auto ok = fs::create_folder(root); !ok) return fail(ok.error());
  for (std::string_view folder : kProjectFolders) {
    if (auto ok = fs::create_folder(root / folder); !ok) return fail(ok.error());
  }
  // The index keys files by their path text; one spelling of the root keeps
  // one key per file.
  auto canonical = canonical_root(root);
  if (!canonical) return fail(canonical.error());

  Project project;
  project.root = std::move(*canonical);
  schema::ProjectFile& record = project.record;
  record.id = uuid::new_v7();
  record.name = std::string(name);
  record.created_at = timestamp::now();
  record.schema_version = schema::kSchemaVersion;
  for (EntityKind kind : kEntityKinds) {
    // Seeded from each kind folder after the starter copy, so files the starter placed there are
    // taken into account.
    counter(record.counters, kind) = seed_counters_from_disk::max_for(project.root, kind, folder_name(kind));
  }
  // Only the "sample" starter sets statuses; otherwise they stay empty and valid_status_ids falls
  // back to the built-in ones.
  if (starter && *starter == "sample") record.statuses = sample_workflow();
  if (auto copied = templates::starter::copy_initial_templates(project.root); !copied) {
    return fail(copied.error());
  }
  return project;
}

// Anything at the record path (a file, a folder, a dangling link) counts.
Status Project::check_no_record(const stdfs::path& root) {
  if (fs::something_at(record_path(root))) return fail(record_exists(root));
  return {};
}

Status Project::create_record(const stdfs::path& root_as_given) const {
  auto text = schema::serialize_project_file(record);
  if (!text) return fail(text.error());
  auto created = fs::atomic::atomic_create(record_path(root), *text);
  // A file_exists error means a record appeared after check_no_record. It is reported against the
  // root as the caller spelled it, and other errors pass through unchanged.
  if (!created && created.error().os_error() == std::errc::file_exists) {
    return fail(record_exists(root_as_given));
  }
  return created;
}

Result<Project> Project::init_with_starter(const stdfs::path& root, std::string_view name,
                                           std::optional<std::string_view> starter) {
  auto project = prepare(root, name, starter);
  if (!project) return fail(project.error());
  // The record is written last, after the folders and templates exist.
  if (auto created = project->create_record(root); !created) return fail(created.error());
  return project;
}

Result<Project> Project::init(const stdfs::path& root, std::string_view name) {
  return init_with_starter(root, name, std::nullopt);
}

Result<Project> Project::load(const stdfs::path& root) {
  const stdfs::path path = record_path(root);
  // The read is capped at kJsonRecordLimit bytes.
  auto bytes = fs::read::read_file(path, fs::read::kJsonRecordLimit);
  if (!bytes) return fail(bytes.error());
  auto record = schema::parse_project_file(*bytes);
  // A parse error is wrapped with the record's path.
  if (!record) return fail(VostrelError::parse(path, std::move(record.error())));
  auto canonical = canonical_root(root);
  if (!canonical) return fail(canonical.error());
  return Project{std::move(*canonical), std::move(*record)};
}

Status Project::save() const {
  auto text = schema::serialize_project_file(record);
  if (!text) return fail(text.error());
  // atomic_write replaces an existing file, unlike the atomic_create used by create_record.
  return fs::atomic::atomic_write(record_path(root), *text);
}

Status Project::set_statuses(std::vector<schema::StatusDef> statuses) {
  // The in-memory record changes before saving and stays changed if the save fails.
  record.statuses = std::move(statuses);
  return save();
}

Status Project::set_custom_fields(std::vector<schema::CustomField> fields) {
  record.custom_fields = std::move(fields);
  return save();
}

Status Project::set_image(std::optional<std::string> image) {
  record.image = std::move(image);
  return save();
}

std::unordered_set<std::string> Project::valid_status_ids() const {
  const auto& statuses = record.statuses.empty() ? builtin_statuses() : record.statuses;
  std::unordered_set<std::string> ids;
  for (const auto& status : statuses) ids.insert(status.id);
  return ids;
}

}  // namespace vostrel::project
