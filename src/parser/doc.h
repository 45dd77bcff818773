// Document files: free Markdown under "docs", front matter optional. There
// is no writer: document operations write their text directly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "parser/task.h"

namespace vostrel::parser::doc {

struct DocFile {
  // The front matter's `title` when it is a YAML string (through a tag),
  // else the body's first "# " heading, else absent.
  std::optional<std::string> title;
  // The text after the front-matter block, or the whole text without one.
  std::string body;
  // The front matter read as task metadata, when that succeeds.
  std::optional<task::TaskMetadata> metadata;

  friend bool operator==(const DocFile&, const DocFile&) = default;
};

// The record description "DocFile" of the JSON Schemas (published only:
// documents are read by parse_doc).
const json::Record& doc_file_record();

// Parses document text; `path` only names the file in errors. PARSE errors
// only for an unterminated block or a block that is not a YAML mapping;
// everything else degrades to absent fields.
Result<DocFile> parse_doc_str(std::string_view text, const std::filesystem::path& path);

// The first line that, after leading white space, starts with "# ", with the
// rest trimmed and non-empty. No Markdown parsing (code fences count).
std::optional<std::string> extract_first_heading(std::string_view text);

}  // namespace vostrel::parser::doc
