// The project image: which files may serve as one and where it is stored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.h"

namespace vostrel::fs::project_image {

// Where the image of a project lives.
struct ImageDest {
  // "assets/project-image.{ext}", as the project record keeps it.
  std::string rel_path;
  // The same under the root, through the path guard.
  std::filesystem::path path;
};

// The extension of `source`'s file name (after its last '.'; a name whose
// only dot is its first character has none) with ASCII capitals lowered,
// when it is one of png, jpg, jpeg, webp, gif, svg. Errors: a `source`
// holding a NUL, which names no file as given: FS naming it with EINVAL;
// (INTERNAL) no extension or one that is not UTF-8: "project image source
// has no file extension"; another: "unsupported project image type
// `.{ext}` — allowed: png, jpg, jpeg, webp, gif, svg".
Result<std::string> normalize_ext(const std::filesystem::path& source);

// Refuses `bytes`, the content read from `source` (an image file with the
// normalised extension `ext`), when they do not begin as that format does:
// PNG's signature; JPEG's start of image (jpg, jpeg); a RIFF header of a
// WebP; GIF87a or GIF89a; for svg, UTF-8 text whose first element is
// `<svg`, after an optional byte-order mark and only white space, an XML
// declaration (or other processing instructions), comments and a document
// type declaration before it. So no text named like an image passes.
// Errors: INTERNAL "project image source is not a {ext} image: {source}",
// the source as given.
Status require_format(const std::filesystem::path& source, std::string_view ext, std::string_view bytes);

// Whether `rel`, a project's stored image value, is exactly
// "assets/project-image.<ext>" with one of the six extensions above in lower
// case: the only file the picture owns, and so the only one that replacing,
// clearing or undoing it may ever delete or write. Any other value names a
// file that belongs to someone else.
bool is_own_image(std::string_view rel);

// The destination for an image with the normalised extension `ext`. Creates
// and writes nothing. Errors: those of the path guard with `root` as base.
Result<ImageDest> image_dest(const std::filesystem::path& root, std::string_view ext);

}  // namespace vostrel::fs::project_image
