#include "parser/doc.h"

namespace vostrel::parser::doc {

// A document's front matter is read as a task's metadata, so that is its type.
const json::Record& doc_file_record() {
  using json::Kind;
  static const json::Record record =
      json::Record("DocFile", "One doc file: optional typed frontmatter plus opaque body bytes.")
          .field("title", Kind::optional(Kind::string()))
          .field("body", Kind::string())
          .field("metadata", Kind::optional(Kind::ref(task::task_metadata_record())));
  return record;
}

}  // namespace vostrel::parser::doc
