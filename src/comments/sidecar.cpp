/*
 * Reads and writes a task's comment sidecar under the project's ".vostrel/comments" folder, always
 * whole. Every access first passes the path through the root guard; reads treat a sidecar whose
 * metadata cannot be read as none, and the write builds all lines in memory before one atomic
 * replacement.
 */
#include "comments/sidecar.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "unicode/unicode.h"

namespace vostrel::comments {
namespace {

namespace stdfs = std::filesystem;

bool has_metadata(const stdfs::path& path) {
  // stat follows links, and any failure (missing file, no permission) counts as no sidecar.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

stdfs::path comments_folder(const stdfs::path& root) { return root / ".vostrel" / "comments"; }

}  // namespace

Result<stdfs::path> sidecar_path(const stdfs::path& root, const parser::id::EntityId& task) {
  return fs::paths::validate_within_root(root, comments_folder(root) / (task.str() + ".jsonl"));
}

Result<stdfs::path> sidecar_place(const stdfs::path& root, const parser::id::EntityId& task) {
  return fs::paths::place_within_root(root, comments_folder(root) / (task.str() + ".jsonl"));
}

Result<std::vector<Comment>> read_all(const stdfs::path& root, const parser::id::EntityId& task) {
  auto guarded = sidecar_path(root, task);
  if (!guarded) return fail(guarded.error());
  const stdfs::path& path = *guarded;
  std::vector<Comment> comments;
  // A missing sidecar is an empty list, not an error: a task without comments has no file.
  if (!has_metadata(path)) return comments;
  auto text = fs::read::read_text_file(path, fs::read::kMarkdownLimit);
  if (!text) return fail(text.error());
  std::string_view rest = unicode::without_bom(*text);
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (unicode::trim(line).empty()) continue;
    auto comment = parse_comment(line);
    if (!comment) {
      // The first bad line fails the whole read; no comments are returned.
      return fail(VostrelError::parse(path, "line " + std::to_string(number) + ": " + comment.error()));
    }
    comments.push_back(std::move(*comment));
  }
  return comments;
}

Result<std::optional<std::string>> read_raw(const stdfs::path& root, const parser::id::EntityId& task) {
  auto path = sidecar_path(root, task);
  if (!path) return fail(path.error());
  // Same rule as read_all: no readable metadata means nothing to keep, not an error.
  if (!has_metadata(*path)) return std::optional<std::string>();
  auto bytes = fs::read::read_file(*path, fs::read::kMarkdownLimit);
  if (!bytes) return fail(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

Result<stdfs::path> write_all(const stdfs::path& root, const parser::id::EntityId& task,
                              const std::vector<Comment>& comments) {
  // Guarded before the folder is made, so nothing is created through a link
  // that leads out.
  auto path = sidecar_path(root, task);
  if (!path) return fail(path.error());
  if (auto made = fs::create_folder(path->parent_path()); !made) return fail(made.error());
  std::string text;
  // All lines are built before writing, so a comment that fails to encode leaves the existing
  // sidecar untouched.
  for (const Comment& comment : comments) {
    auto line = to_line(comment);
    if (!line) return fail(line.error());
    text += *line;
    text += '\n';
  }
  // The atomic write replaces the file in one step, so readers see either the old list or the new
  // one.
  if (auto written = fs::atomic::atomic_write(*path, text); !written) return fail(written.error());
  return *path;
}

}  // namespace vostrel::comments
