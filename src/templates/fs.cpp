/*
 * Reads a project's template files and describes them: front matter is parsed leniently into a
 * mapping, from which parse_meta takes the label, description and declared variables before adding
 * the placeholders found in the text. Every read goes through read_text, which confines the path
 * to the kind's folder before reading bounded text, so read_template and list_templates share the
 * same guard and size limit.
 */
#include "templates/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "fs/paths.h"
#include "fs/read.h"
#include "fs/store.h"
#include "parser/frontmatter.h"
#include "parser/yaml/load.h"
#include "parser/yaml/value.h"
#include "templates/render.h"
#include "unicode/unicode.h"

namespace vostrel::templates::fs {

namespace {

namespace yaml = parser::yaml;

// Follows tag wrappers down to their first item; null stays null, and a tag with no items is
// returned as it is.
const yaml::Value* untagged(const yaml::Value* value) {
  while (value && value->kind == yaml::Value::Kind::Tagged && !value->items.empty()) {
    value = &value->items.front();
  }
  return value;
}

std::optional<std::string> string_of(const yaml::Mapping& mapping, std::string_view key) {
  const yaml::Value* value = untagged(mapping.find(key));
  if (value && value->is_string()) return value->text;
  return std::nullopt;
}

// Only a Block split reaches the YAML loader.
yaml::Mapping front_matter(std::string_view text) {
  const auto split = parser::frontmatter::split(text);
  if (split.kind != parser::frontmatter::SplitKind::Block) return {};
  auto mapping = yaml::load_mapping(split.yaml);
  if (!mapping) return {};
  return std::move(*mapping);
}

// The kind's folder relative to the project root.
std::string template_folder(types::TemplateKind kind) {
  return ".vostrel/templates/" + std::string(types::to_string(kind));
}

// The bounded text of a template file inside the kind's folder.
Result<std::string> read_text(const std::filesystem::path& root, types::TemplateKind kind,
                              const std::filesystem::path& path) {
  auto guarded = vostrel::fs::paths::within_folder(root, template_folder(kind), path);
  if (!guarded) return fail(guarded.error());
  return vostrel::fs::read::read_text_file(*guarded, vostrel::fs::read::kMarkdownLimit);
}

}  // namespace

std::filesystem::path template_dir(const std::filesystem::path& root, types::TemplateKind kind) {
  return root / template_folder(kind);
}

types::TemplateMeta parse_meta(std::string_view id, types::TemplateKind kind, std::string_view text) {
  const yaml::Mapping mapping = front_matter(text);
  types::TemplateMeta meta;
  meta.id = std::string(id);
  meta.kind = kind;
  // Without a string label the id stands in, which also makes such templates sort by id in
  // list_templates.
  meta.label = string_of(mapping, "label").value_or(meta.id);
  meta.description = string_of(mapping, "description");
  const yaml::Value* declared = untagged(mapping.find("variables"));
  if (declared && declared->kind == yaml::Value::Kind::Sequence) {
    for (const auto& item : declared->items) {
      const yaml::Value* name = untagged(&item);
      if (name->is_string()) meta.variables.push_back(name->text);
    }
  }
  // Declared names keep their repeats, but a discovered name is added only when absent: declared
  // [title, owner] with placeholders owner and date gives title, owner, date.
  for (auto& name : render::discover_variables(text)) {
    if (std::find(meta.variables.begin(), meta.variables.end(), name) == meta.variables.end()) {
      meta.variables.push_back(std::move(name));
    }
  }
  return meta;
}

Result<types::Template> read_template(const std::filesystem::path& root, types::TemplateKind kind,
                                      std::string_view id) {
  const auto dir = template_dir(root, kind);
  // The path is built before the check so that the error can name it.
  auto path = dir / (std::string(id) + ".md");
  // Ids name a file directly inside the kind's folder, nothing else.
  if (!vostrel::fs::paths::is_plain_name(id)) {
    return fail(VostrelError::fs_custom(path, std::errc::invalid_argument, "path escapes project root"));
  }
  // read_text guards again against a file that resolves outside the folder, such as one reached
  // through a link.
  auto text = read_text(root, kind, path);
  if (!text) return fail(text.error());
  auto meta = parse_meta(id, kind, *text);
  return types::Template{std::move(meta), std::move(*text)};
}

Result<std::vector<types::TemplateMeta>> list_templates(const std::filesystem::path& root,
                                                        types::TemplateKind kind) {
  auto dir = vostrel::fs::paths::project_folder(root, template_folder(kind));
  if (!dir) return fail(dir.error());
  struct stat info {};
  // Any stat failure, and not only a missing folder, gives an empty list.
  if (::stat(dir->c_str(), &info) != 0) return std::vector<types::TemplateMeta>{};
  auto files = vostrel::fs::list_md_files(*dir);
  if (!files) return fail(files.error());
  std::vector<types::TemplateMeta> out;
  for (const auto& file : *files) {
    const std::string stem = file.stem().string();
    // Names that are empty or not UTF-8 are skipped rather than failing the listing.
    if (stem.empty() || !unicode::is_valid_utf8(stem)) continue;
    auto text = read_text(root, kind, file);
    if (!text) return fail(text.error());
    out.push_back(parse_meta(stem, kind, *text));
  }
  // Templates with equal labels keep the order in which list_md_files returned them.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
  return out;
}

}  // namespace vostrel::templates::fs
