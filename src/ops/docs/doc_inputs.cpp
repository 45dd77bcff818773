/*
 * Binds the three document input records to their JSON field names and descriptions. Each
 * bound_record builds its record once in a function-local static and returns the same reference on
 * every call.
 */
#include "ops/docs/doc_inputs.h"

namespace vostrel::ops::docs {

namespace {
// Shared description of the path field in the update and delete inputs; the read input spells out
// its own with an example.
constexpr const char* kUnderDocs = "Project-relative path under `<root>/docs/`.";
}  // namespace

const json::BoundRecord<DocReadInput>& bound_record(std::type_identity<DocReadInput>) {
  static const auto r = json::BoundRecord<DocReadInput>("DocReadInput")
                            .field("path", &DocReadInput::path, json::Kind::string(),
                                   "Project-relative path under `<root>/docs/`, e.g. `notes/intro.md`.");
  return r;
}

const json::BoundRecord<DocUpdateInput>& bound_record(std::type_identity<DocUpdateInput>) {
  static const auto r =
      json::BoundRecord<DocUpdateInput>("DocUpdateInput")
          .field("path", &DocUpdateInput::path, json::Kind::string(), kUnderDocs)
          .field("body", &DocUpdateInput::body, json::Kind::string(),
                 "New body content. Existing YAML frontmatter (if any) is preserved verbatim.");
  return r;
}

const json::BoundRecord<DocDeleteInput>& bound_record(std::type_identity<DocDeleteInput>) {
  static const auto r = json::BoundRecord<DocDeleteInput>("DocDeleteInput")
                            .field("path", &DocDeleteInput::path, json::Kind::string(), kUnderDocs);
  return r;
}

}  // namespace vostrel::ops::docs
