/*
 * Answers "doc.read" by decoding the input, guarding its path under the documents folder, reading
 * the file and returning its parts as JSON; it writes nothing and records no audit entry.
 */
#include "ops/docs/doc_read.h"

#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/docs/doc_inputs.h"
#include "ops/task_json.h"

namespace vostrel::ops::docs {

nlohmann::json DocReadOp::input_schema() const {
  return json::schema_document(json::record_of<DocReadInput>());
}

Result<nlohmann::json> DocReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                          AuditWriter&) const {
  auto in = json::decode_input<DocReadInput>(input);
  if (!in) return fail(in.error());
  auto path = fs::paths::doc_file_path(ctx.project.root, in->path);
  if (!path) return fail(path.error());
  auto doc = fs::read_doc(*path);
  if (!doc) return fail(doc.error());
  // An absent metadata block or title becomes JSON null, not a missing key, so every result has
  // the same six keys; rel_path echoes the input text while path is the resolved absolute text.
  return nlohmann::json{
      {"body", doc->body},
      {"kind", "doc"},
      {"metadata", doc->metadata ? task_metadata_to_json(*doc->metadata) : nlohmann::json(nullptr)},
      {"path", fs::path_text(*path)},
      {"rel_path", in->path},
      {"title", doc->title ? nlohmann::json(*doc->title) : nlohmann::json(nullptr)}};
}

}  // namespace vostrel::ops::docs
