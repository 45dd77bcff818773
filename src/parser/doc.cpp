/*
 * Parses document text into a DocFile. It splits off the front matter, loads it as a YAML mapping,
 * and takes its title and, when it fits, its task metadata. When there is no usable title, it
 * falls back to the body's first heading.
 */
#include "parser/doc.h"

#include "parser/frontmatter.h"
#include "parser/reader.h"
#include "parser/yaml/load.h"
#include "parser/yaml/value.h"
#include "unicode/unicode.h"

namespace vostrel::parser::doc {

namespace {

// Skips leading white space one decoded code point at a time, so multi-byte white space is dropped
// whole rather than byte by byte. It stops at the first non-space.
std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!unicode::is_white_space(unicode::decode_next(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

}  // namespace

std::optional<std::string> extract_first_heading(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    // find('\n') leaves a CRLF line's '\r' at its end. Removing it lets "# Title\r\n" give
    // "Title".
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_start(line);
    if (line.starts_with("# ")) {
      const std::string_view heading = unicode::trim(line.substr(2));
      // A bare "#" followed only by spaces does not end the search, and later lines are still
      // tried.
      if (!heading.empty()) return std::string(heading);
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return std::nullopt;
}

Result<DocFile> parse_doc_str(std::string_view text, const std::filesystem::path& path) {
  const frontmatter::Split split = frontmatter::split(text);
  DocFile doc;
  switch (split.kind) {
    case frontmatter::SplitKind::Unterminated:
      return fail(parse_err(path, "frontmatter block is not terminated by ---"));
    case frontmatter::SplitKind::None:
      doc.body = std::string(split.body);
      doc.title = extract_first_heading(doc.body);
      return doc;
    case frontmatter::SplitKind::Block:
      break;
  }
  doc.body = std::string(split.body);
  auto mapping = yaml::load_mapping(split.yaml, 2);
  if (!mapping) return fail(parse_err(path, std::move(mapping.error())));
  if (const yaml::Value* title = mapping->find("title")) {
    const yaml::Value* inner = title;
    while (inner->kind == yaml::Value::Kind::Tagged) inner = &inner->items.at(0);
    if (inner->is_string()) doc.title = inner->text;
  }
  // Front matter that is not task metadata is fine for a document.
  if (auto metadata = build_metadata(*mapping, path)) doc.metadata = std::move(*metadata);
  if (!doc.title) doc.title = extract_first_heading(doc.body);
  return doc;
}

}  // namespace vostrel::parser::doc
