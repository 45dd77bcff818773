/*
 * Maps each entity kind onto its Markdown file under the project root. Reads go through the
 * bounded text read and then the kind's parser. Writes serialize the entity, make the kind's
 * folder and write atomically. Deletes unlink, and listings return the .md entries of a kind's
 * folder. Every path comes from fs::paths, either built from an entity id or a caller path checked
 * by within_folder. write_to and remove_file take that guard's Result still unchecked, so each
 * public function is one call, and a failed guard returns before any file is touched.
 */
#include "fs/store.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/folder.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "parser/reader.h"
#include "parser/task_writer.h"

namespace vostrel::fs {
namespace {

namespace stdfs = std::filesystem;

// Writes `text` to `path`, guarded inside root/`kind`, making that folder
// first when a clone lacks it.
Result<stdfs::path> write_to(const stdfs::path& root, std::string_view kind, const Result<stdfs::path>& path,
                             const std::string& text) {
  // A rejected path returns here, before the folder is made, so it creates nothing.
  if (!path) return fail(path.error());
  if (auto made = make_kind_folder(root, kind); !made) return fail(made.error());
  if (auto written = atomic::atomic_write(*path, text); !written) return fail(written.error());
  return *path;
}

Status remove_file(const Result<stdfs::path>& path) {
  if (!path) return fail(path.error());
  // The unlink result goes back as it is, so a missing file is an error here, not a success.
  return env::current().unlink(*path);
}

// The bounded text read, then `parse` on the text.
template <class Parse>
auto read_and_parse(const stdfs::path& path, Parse parse) -> decltype(parse("", path)) {
  auto text = read::read_text_file(path, read::kMarkdownLimit);
  if (!text) return fail(text.error());
  return parse(*text, path);
}

}  // namespace

Result<parser::task::TaskFile> read_task(const stdfs::path& path) {
  return read_and_parse(path, parser::parse_str);
}

Result<parser::epic::EpicFile> read_epic(const stdfs::path& path) {
  return read_and_parse(path, parser::parse_epic_str);
}

Result<parser::sprint::SprintFile> read_sprint(const stdfs::path& path) {
  return read_and_parse(path, parser::parse_sprint_str);
}

Result<parser::milestone::MilestoneFile> read_milestone(const stdfs::path& path) {
  return read_and_parse(path, parser::parse_milestone_str);
}

Result<parser::doc::DocFile> read_doc(const stdfs::path& path) {
  return read_and_parse(path, parser::doc::parse_doc_str);
}

Result<stdfs::path> write_task(const stdfs::path& root, const parser::task::TaskFile& file) {
  // The file name follows the id in the metadata, so a changed id writes a new file and leaves the
  // old one where it was.
  return write_to(root, "tasks", paths::task_path(root, file.metadata.id),
                  parser::task::serialize_taskfile(file));
}

Result<stdfs::path> write_epic(const stdfs::path& root, const parser::epic::EpicFile& file) {
  return write_to(root, "epics", paths::epic_path(root, file.metadata.id),
                  parser::epic::serialize_epicfile(file));
}

Result<stdfs::path> write_sprint(const stdfs::path& root, const parser::sprint::SprintFile& file) {
  return write_to(root, "sprints", paths::sprint_path(root, file.metadata.id),
                  parser::sprint::serialize_sprintfile(file));
}

Result<stdfs::path> write_milestone(const stdfs::path& root, const parser::milestone::MilestoneFile& file) {
  return write_to(root, "milestones", paths::milestone_path(root, file.metadata.id),
                  parser::milestone::serialize_milestonefile(file));
}

// The `_at` members guard with the kind's folder, so a caller's path cannot
// point at another kind's file or outside the project.

Result<stdfs::path> write_task_at(const stdfs::path& root, const stdfs::path& path,
                                  const parser::task::TaskFile& file) {
  // Only the caller's path, checked against root/tasks, decides where the file lands; the id
  // inside the file plays no part.
  return write_to(root, "tasks", paths::within_folder(root, "tasks", path),
                  parser::task::serialize_taskfile(file));
}

Result<stdfs::path> write_epic_at(const stdfs::path& root, const stdfs::path& path,
                                  const parser::epic::EpicFile& file) {
  return write_to(root, "epics", paths::within_folder(root, "epics", path),
                  parser::epic::serialize_epicfile(file));
}

Result<stdfs::path> write_sprint_at(const stdfs::path& root, const stdfs::path& path,
                                    const parser::sprint::SprintFile& file) {
  return write_to(root, "sprints", paths::within_folder(root, "sprints", path),
                  parser::sprint::serialize_sprintfile(file));
}

Result<stdfs::path> write_milestone_at(const stdfs::path& root, const stdfs::path& path,
                                       const parser::milestone::MilestoneFile& file) {
  return write_to(root, "milestones", paths::within_folder(root, "milestones", path),
                  parser::milestone::serialize_milestonefile(file));
}

Status delete_task_at(const stdfs::path& root, const stdfs::path& path) {
  // Task files are the only kind deleted by path here; the other kinds are deleted by id only.
  return remove_file(paths::within_folder(root, "tasks", path));
}

Status delete_task(const stdfs::path& root, const parser::id::EntityId& id) {
  // The path is rebuilt from the id, so it names the file that write_task writes for that id.
  return remove_file(paths::task_path(root, id));
}

Status delete_epic(const stdfs::path& root, const parser::id::EntityId& id) {
  return remove_file(paths::epic_path(root, id));
}

Status delete_sprint(const stdfs::path& root, const parser::id::EntityId& id) {
  return remove_file(paths::sprint_path(root, id));
}

Status delete_milestone(const stdfs::path& root, const parser::id::EntityId& id) {
  return remove_file(paths::milestone_path(root, id));
}

Result<std::vector<stdfs::path>> list_kind_folder(const stdfs::path& root, std::string_view folder_name) {
  // project_folder refuses a kind folder that leads out of the project before anything is listed.
  auto folder = paths::project_folder(root, folder_name);
  if (!folder) return fail(folder.error());
  struct stat info {};
  // stat follows a link, so a folder link that passed the guard is listed; any stat failure, not
  // only a missing folder, gives an empty list.
  if (::stat(folder->c_str(), &info) != 0) return std::vector<stdfs::path>{};
  return list_md_files(*folder);
}

Result<std::vector<stdfs::path>> list_epics(const stdfs::path& root) {
  return list_kind_folder(root, "epics");
}

Result<std::vector<stdfs::path>> list_sprints(const stdfs::path& root) {
  return list_kind_folder(root, "sprints");
}

Result<std::vector<stdfs::path>> list_milestones(const stdfs::path& root) {
  return list_kind_folder(root, "milestones");
}

}  // namespace vostrel::fs
