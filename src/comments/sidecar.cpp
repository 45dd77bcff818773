#include "comments/sidecar.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

#include "fs/atomic.h"
#include "fs/folder.h"
#include "parser/reader.h"
#include "unicode/unicode.h"

namespace vostrel::comments {
namespace {

namespace stdfs = std::filesystem;

bool has_metadata(const stdfs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

stdfs::path comments_folder(const stdfs::path& root) { return root / ".vostrel" / "comments"; }

}  // namespace

stdfs::path sidecar_path(const stdfs::path& root, const parser::id::EntityId& task) {
  return comments_folder(root) / (task.str() + ".jsonl");
}

Result<std::vector<Comment>> read_all(const stdfs::path& root, const parser::id::EntityId& task) {
  const stdfs::path path = sidecar_path(root, task);
  std::vector<Comment> comments;
  if (!has_metadata(path)) return comments;
  auto text = parser::read_text_file(path);
  if (!text) return fail(text.error());
  std::string_view rest = *text;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (unicode::trim(line).empty()) continue;
    auto comment = parse_comment(line);
    if (!comment) {
      return fail(VostrelError::parse(path, "line " + std::to_string(number) + ": " + comment.error()));
    }
    comments.push_back(std::move(*comment));
  }
  return comments;
}

Result<std::optional<std::string>> read_raw(const stdfs::path& root, const parser::id::EntityId& task) {
  const stdfs::path path = sidecar_path(root, task);
  if (!has_metadata(path)) return std::optional<std::string>();
  auto bytes = parser::read_file(path);
  if (!bytes) return fail(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

Result<stdfs::path> write_all(const stdfs::path& root, const parser::id::EntityId& task,
                              const std::vector<Comment>& comments) {
  const stdfs::path folder = comments_folder(root);
  if (auto made = fs::create_folder(folder); !made) return fail(made.error());
  std::string text;
  for (const Comment& comment : comments) {
    auto line = to_line(comment);
    if (!line) return fail(line.error());
    text += *line;
    text += '\n';
  }
  const stdfs::path path = sidecar_path(root, task);
  if (auto written = fs::atomic::atomic_write(path, text); !written) return fail(written.error());
  return path;
}

}  // namespace vostrel::comments
