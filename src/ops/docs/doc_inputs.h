// The inputs of the document operations, declared once each.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"

namespace vostrel::ops::docs {

// path is docs-relative text. doc_delete.cpp, for one, resolves it against the project root with
// fs::paths::doc_file_path.
struct DocReadInput {
  std::string path;
};

struct DocUpdateInput {
  std::string path;
  std::string body;
};

struct DocDeleteInput {
  std::string path;
};

// One tag overload per input type, picked through std::type_identity and defined in
// doc_inputs.cpp.
const json::BoundRecord<DocReadInput>& bound_record(std::type_identity<DocReadInput>);
const json::BoundRecord<DocUpdateInput>& bound_record(std::type_identity<DocUpdateInput>);
const json::BoundRecord<DocDeleteInput>& bound_record(std::type_identity<DocDeleteInput>);

}  // namespace vostrel::ops::docs
