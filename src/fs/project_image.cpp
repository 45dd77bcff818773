#include "fs/project_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "fs/path_parts.h"
#include "fs/path_text.h"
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

// What follows the first `end` in `text`; nothing when there is none.
std::optional<std::string_view> after(std::string_view text, std::string_view end) {
  const auto at = text.find(end);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + end.size());
}

// `text` without the XML white space it starts with.
std::string_view without_xml_space(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// `text` past one processing instruction (the XML declaration is one),
// comment or document type declaration (with its internal subset) at its
// start; nothing when it starts with none of them or one never ends.
std::optional<std::string_view> past_prolog_item(std::string_view text) {
  if (text.starts_with("<?")) return after(text, "?>");
  if (text.starts_with("<!--")) return after(text, "-->");
  if (text.starts_with("<!DOCTYPE")) {
    const auto end = text.find_first_of("[>");
    if (end == std::string_view::npos) return std::nullopt;
    if (text[end] == '>') return text.substr(end + 1);
    auto subset_end = after(text.substr(end), "]");
    if (!subset_end) return std::nullopt;
    return after(*subset_end, ">");
  }
  return std::nullopt;
}

// Whether `bytes` are UTF-8 text whose first element is an svg one.
bool is_svg_text(std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) return false;
  std::string_view rest = without_xml_space(unicode::without_bom(bytes));
  while (rest.starts_with("<?") || rest.starts_with("<!")) {
    auto past = past_prolog_item(rest);
    if (!past) return false;
    rest = without_xml_space(*past);
  }
  constexpr std::string_view kOpen = "<svg";
  if (!rest.starts_with(kOpen) || rest.size() == kOpen.size()) return false;
  const char next = rest[kOpen.size()];
  return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

// Whether `bytes` begin as an image of the normalised extension `ext` does.
bool has_format(std::string_view ext, std::string_view bytes) {
  using namespace std::string_view_literals;
  if (ext == "png") return bytes.starts_with("\x89PNG\r\n\x1A\n"sv);
  if (ext == "jpg" || ext == "jpeg") return bytes.starts_with("\xFF\xD8\xFF"sv);
  if (ext == "webp") return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  if (ext == "gif") return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  return ext == "svg" && is_svg_text(bytes);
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

Status require_format(const std::filesystem::path& source, std::string_view ext, std::string_view bytes) {
  if (has_format(ext, bytes)) return {};
  return fail(VostrelError::internal(
      fmt::format("project image source is not a {} image: {}", ext, path_text(source))));
}

Result<ImageDest> image_dest(const std::filesystem::path& root, std::string_view ext) {
  std::string rel = fmt::format("{}{}", kImageStem, ext);
  auto path = paths::validate_within_root(root, root / rel);
  if (!path) return fail(path.error());
  return ImageDest{std::move(rel), std::move(*path)};
}

}  // namespace vostrel::fs::project_image
