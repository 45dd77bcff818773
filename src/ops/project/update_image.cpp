#include "ops/project/update_image.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base64/base64.h"
#include "fs/atomic.h"
#include "fs/env.h"
#include "fs/folder.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/project_image.h"
#include "fs/read.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/project/settings_records.h"
#include "ops/undo_guard.h"
#include "project/project.h"

namespace vostrel::ops::project_settings {

namespace {

namespace fsys = std::filesystem;

std::optional<struct stat> stat_of(const fsys::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Deletes `path` when something is there; a file already gone is fine.
Status delete_if_present(const fsys::path& path) {
  if (!stat_of(path)) return {};
  return fs::env::current().unlink(path);
}

Status too_large(std::uint64_t size) {
  return fail(VostrelError::internal("project image too large (" + std::to_string(size) +
                                     " bytes) \u2014 max is " + std::to_string(kMaxImageBytes) + " bytes"));
}

// Whether a regular file itself, not a link, is at `path`.
bool regular_file_at(const fsys::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The picture before the change. Only the project's own image file, a
// regular file inside the project, is read and later deleted: a stored
// value naming anything else (a task, project.json, the index, a path out
// of the project) is only replaced or cleared, and `file` stays unset.
struct Prior {
  UndoProjectImage undo;
  std::optional<fsys::path> file;  // set when a file is there to delete
};

Result<Prior> capture_prior(const project::Project& project) {
  Prior prior;
  if (!project.record.image) return prior;
  const std::string& rel = *project.record.image;
  const fsys::path path = project.root / rel;
  prior.undo.prior_field = rel;
  prior.undo.prior_abs_path = fs::path_text(path);
  if (!fs::project_image::is_own_image(rel)) return prior;
  if (!fs::paths::validate_within_root(project.root, path)) return prior;
  if (!regular_file_at(path)) return prior;
  auto bytes = fs::read::read_file(path, fs::read::kMarkdownLimit);
  if (!bytes) return fail(bytes.error());
  prior.undo.prior_bytes_b64 = base64::encode(*bytes);
  prior.file = path;
  return prior;
}

// The path an undo record names for the image file, confined to the
// project and then required to be the project's own image file: a record
// may have been edited, and undo must not delete or overwrite anything else.
Result<fsys::path> own_image_in_undo(const fsys::path& root, std::string_view text) {
  auto path = guard_undo_path(root, UndoFolder::None, text);
  if (!path) return fail(path.error());
  if (!fs::project_image::is_own_image(path->lexically_relative(root).generic_string())) {
    return fail(VostrelError::fs_custom(fsys::path(std::string(text)), std::errc::invalid_argument,
                                        "not the project image"));
  }
  return path;
}

// The source's bytes: a regular file (fs::read refuses any other) with an
// accepted extension and at most kMaxImageBytes bytes; the size the file
// claims is checked first for the message, the read is bounded whatever it
// claims.
Result<std::string> read_source(const fsys::path& source) {
  if (auto info = stat_of(source); info && S_ISREG(info->st_mode)) {
    if (static_cast<std::uint64_t>(info->st_size) > kMaxImageBytes) {
      return fail(too_large(static_cast<std::uint64_t>(info->st_size)).error());
    }
  }
  return fs::read::read_file(source, kMaxImageBytes);
}

// Writes the new picture and saves the record; returns the written path.
Result<fsys::path> set_image(project::Project& project, const fsys::path& source) {
  auto ext = fs::project_image::normalize_ext(source);
  if (!ext) return fail(ext.error());
  auto bytes = read_source(source);
  if (!bytes) return fail(bytes.error());
  if (auto image = fs::project_image::require_format(source, *ext, *bytes); !image) {
    return fail(image.error());
  }
  auto dest = fs::project_image::image_dest(project.root, *ext);
  if (!dest) return fail(dest.error());
  if (auto made = fs::create_folder(dest->path.parent_path()); !made) return fail(made.error());
  if (auto written = fs::atomic::atomic_write(dest->path, *bytes); !written) {
    return fail(written.error());
  }
  if (auto saved = project.set_image(dest->rel_path); !saved) return fail(saved.error());
  return dest->path;
}

}  // namespace

nlohmann::json ProjectUpdateImageOp::input_schema() const {
  return json::schema_document(json::record_of<ProjectUpdateImageInput>());
}

Result<nlohmann::json> ProjectUpdateImageOp::execute(const context::OperationContext& ctx,
                                                     nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<ProjectUpdateImageInput>(input);
  if (!in) return fail(in.error());
  auto project = project::Project::load(ctx.project.root);
  if (!project) return fail(project.error());
  auto prior = capture_prior(*project);
  if (!prior) return fail(prior.error());
  UndoProjectImage undo = prior->undo;

  // The old picture goes only once the new state is saved, so a failure
  // before that never leaves project.json naming a missing file.
  if (!in->source_path) {
    if (auto saved = project->set_image(std::nullopt); !saved) return fail(saved.error());
  } else {
    auto written = set_image(*project, *in->source_path);
    if (!written) return fail(written.error());
    undo.wrote_abs_path = fs::path_text(*written);
    if (prior->file && fs::path_text(*prior->file) == undo.wrote_abs_path) prior->file.reset();
  }
  if (prior->file) {
    if (auto deleted = delete_if_present(*prior->file); !deleted) return fail(deleted.error());
  }

  const std::string record = fs::path_text(project::record_path(project->root));
  auto entry = audit::AuditEntry::make("project.update_image", ctx.actor, audit::params_hash(input), {record},
                                       write_undo(undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  const auto& image = project->record.image;
  return nlohmann::json{{"image", image ? nlohmann::json(*image) : nlohmann::json(nullptr)}};
}

Result<preview::OperationPreview> ProjectUpdateImageOp::preview(const context::OperationContext& ctx,
                                                                nlohmann::json input) const {
  auto in = json::decode_input<ProjectUpdateImageInput>(input);
  if (!in) return fail(in.error());
  preview::PreviewChange change;
  change.path = fs::path_text(project::record_path(ctx.project.root));
  change.kind = preview::PreviewKind::Update;
  change.after = in->source_path ? "set image" : "clear image";
  return preview::OperationPreview{{std::move(change)}};
}

Status ProjectUpdateImageOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoProjectImage>(undo_data);
  if (!record) return fail(record.error());
  const auto& root = ctx.project.root;
  // Every path is checked before anything changes, so a refused record
  // leaves the project as it was.
  std::optional<fsys::path> wrote;
  if (record->wrote_abs_path) {
    auto path = own_image_in_undo(root, *record->wrote_abs_path);
    if (!path) return fail(path.error());
    wrote = std::move(*path);
  }
  std::optional<fsys::path> prior;
  std::string prior_bytes;
  if (record->prior_abs_path && record->prior_bytes_b64) {
    auto bytes = base64::decode(*record->prior_bytes_b64);
    if (!bytes) return fail(VostrelError::internal("invalid base64 in undo: " + bytes.error()));
    auto path = own_image_in_undo(root, *record->prior_abs_path);
    if (!path) return fail(path.error());
    prior = std::move(*path);
    prior_bytes = std::move(*bytes);
  }
  if (wrote) {
    if (auto deleted = delete_if_present(*wrote); !deleted) return fail(deleted.error());
  }
  if (prior) {
    if (auto made = fs::create_folder(prior->parent_path()); !made) return fail(made.error());
    if (auto written = fs::atomic::atomic_write(*prior, prior_bytes); !written) return fail(written.error());
  }
  auto project = project::Project::load(root);
  if (!project) return fail(project.error());
  return project->set_image(record->prior_field);
}

}  // namespace vostrel::ops::project_settings
