// The per-project template files: "<root>/.vostrel/templates/<kind>/<id>.md".
// Nothing here writes a template.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "templates/types.h"

namespace vostrel::templates::fs {

// <root>/.vostrel/templates/task or .../doc.
std::filesystem::path template_dir(const std::filesystem::path& root, types::TemplateKind kind);

// The description of a template text. Front matter that is missing,
// unterminated, not YAML or not a mapping reads as an empty mapping. `label`
// and `description` count only as strings (through a tag); `variables` only
// as a sequence, its string items kept in order with repeats; then every
// placeholder of the whole text not yet listed, in byte order. Never fails.
types::TemplateMeta parse_meta(std::string_view id, types::TemplateKind kind, std::string_view text);

// Reads <kind folder>/<id>.md whole and describes it. An id holding a path
// separator or "..", or starting with ".", and a file that resolves outside
// the kind's folder, are the FS error "path escapes project root". A file
// that cannot be read (missing, a folder, not UTF-8) is the FS error naming
// it.
Result<types::Template> read_template(const std::filesystem::path& root, types::TemplateKind kind,
                                      std::string_view id);

// The kind's templates sorted by label in byte order (a stable sort after
// the name order of the folder). Entries count when their extension is
// exactly "md" and their stem is non-empty UTF-8. A missing folder gives an
// empty list; a folder that cannot be listed is the FS error naming it, one
// that is a link leading out of the project "path escapes project root"; one
// listed entry that cannot be read (or leads out of the folder) fails the
// whole listing with its FS error.
Result<std::vector<types::TemplateMeta>> list_templates(const std::filesystem::path& root,
                                                        types::TemplateKind kind);

}  // namespace vostrel::templates::fs
