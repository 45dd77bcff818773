#include "fs/project_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "fs/path_parts.h"
#include "fs/paths.h"
#include "unicode/unicode.h"

namespace vostrel::fs::project_image {

namespace {

// In the order the error message lists them.
constexpr std::array<std::string_view, 6> kAllowed = {"png", "jpg", "jpeg", "webp", "gif", "svg"};

// The image's path relative to the root, up to its extension.
constexpr std::string_view kImageStem = "assets/project-image.";

bool allowed(std::string_view ext) {
  return std::find(kAllowed.begin(), kAllowed.end(), ext) != kAllowed.end();
}

}  // namespace

Result<std::string> normalize_ext(const std::filesystem::path& source) {
  // The system would open the path only up to a NUL: another file.
  if (source.native().find('\0') != std::string::npos) {
    return fail(VostrelError::fs_errno(source, EINVAL));
  }
  const auto parts = split_path(source);
  const std::string name = parts && parts->name ? parts->name->native() : std::string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || !unicode::is_valid_utf8(name.substr(dot + 1))) {
    return fail(VostrelError::internal("project image source has no file extension"));
  }
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (allowed(ext)) return ext;
  return fail(VostrelError::internal(fmt::format("unsupported project image type `.{}` \u2014 allowed: {}",
                                                 ext, fmt::join(kAllowed, ", "))));
}

bool is_own_image(std::string_view rel) {
  return rel.starts_with(kImageStem) && allowed(rel.substr(kImageStem.size()));
}

Result<ImageDest> image_dest(const std::filesystem::path& root, std::string_view ext) {
  std::string rel = fmt::format("{}{}", kImageStem, ext);
  auto path = paths::validate_within_root(root, root / rel);
  if (!path) return fail(path.error());
  return ImageDest{std::move(rel), std::move(*path)};
}

}  // namespace vostrel::fs::project_image
