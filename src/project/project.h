// An opened project: its root folder and the record read from
// "<root>/project.json". The record on disk is the authority: a Project is a
// snapshot, and whoever numbers identifiers, checks statuses or changes the
// record loads a fresh one from the root first and saves the whole record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "error/error.h"
#include "project/schema.h"

namespace vostrel::project {

// The folders a new project gets under its root, in creation order.
inline constexpr std::string_view kProjectFolders[] = {"tasks", "docs",   "sprints",    "milestones",
                                                       "epics", "assets", "attachments"};

// root/"project.json".
std::filesystem::path record_path(const std::filesystem::path& root);

// todo, in-progress, blocked, done (no label, colour or icon): the workflow
// of a project whose status list is empty.
const std::vector<schema::StatusDef>& builtin_statuses();

struct Project {
  std::filesystem::path root;
  schema::ProjectFile record;

  // Lays out a new project at `root`, all but its record: checks first,
  // changing nothing when they fail, the name (INTERNAL "project name must
  // not be empty", "project name must be valid UTF-8", "project name must
  // be at most 200 characters", counted in Unicode scalars, not trimmed),
  // that nothing is at root/project.json (check_no_record) and the starter
  // (INTERNAL "unknown project starter: {name}"). Then copies the named
  // starter ("empty", "sample", "personal", "marketing"; none copies
  // nothing) into the root, creates the root and kProjectFolders (FS naming
  // the folder that fails; what was made stays), makes the root canonical
  // and copies the initial templates to ".vostrel/templates" (their error).
  // Files already there are kept, so a layout that stopped half-way
  // completes when run again. The returned project has a canonical root and
  // a new record in memory only: a new v7 id, the name as given, now at full
  // precision, empty settings and lists ("sample": the workflow todo,
  // in-progress, blocked, review ("In review", "#8b5cf6", "rate_review"),
  // done), counters seeded from the files on disk, schema_version 2.
  static Result<Project> prepare(const std::filesystem::path& root, std::string_view name,
                                 std::optional<std::string_view> starter);

  // FS naming root/project.json, std::errc::file_exists, "project.json
  // already exists at this root", when anything (a file, a folder, a
  // dangling link) is there.
  static Status check_no_record(const std::filesystem::path& root);

  // Writes the record to root/project.json only where nothing is: of two
  // inits racing on one folder, the one that comes second fails here with
  // check_no_record's error, naming `root_as_given`, nothing replaced.
  // Other errors: those of the atomic create.
  Status create_record(const std::filesystem::path& root_as_given) const;

  // prepare followed by create_record: a project with its record on disk.
  static Result<Project> init_with_starter(const std::filesystem::path& root, std::string_view name,
                                           std::optional<std::string_view> starter);

  // init_with_starter without a starter.
  static Result<Project> init(const std::filesystem::path& root, std::string_view name);

  // Reads root/project.json. The returned root is canonical. Errors: FS
  // naming the record path when it cannot be read; PARSE naming it with the
  // reader's message and position when malformed. Nothing else is checked.
  static Result<Project> load(const std::filesystem::path& root);

  // Replaces root/project.json with the record through the atomic write.
  // Creates no folder. Errors: SERDE (a text not UTF-8; nothing written);
  // those of the atomic write.
  Status save() const;

  // Replace the status list / the custom fields / the image (none removes
  // it) in memory, then save. No validation here. On a save error the
  // project in memory keeps the new value and the file the old one.
  Status set_statuses(std::vector<schema::StatusDef> statuses);
  Status set_custom_fields(std::vector<schema::CustomField> fields);
  Status set_image(std::optional<std::string> image);

  // The ids of the status list, or the four built-in ones when it is empty.
  std::unordered_set<std::string> valid_status_ids() const;
};

}  // namespace vostrel::project
