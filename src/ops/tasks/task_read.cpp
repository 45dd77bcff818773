/*
 * Implements "task.read". The id is checked, and then locate_task picks the file, which may be one
 * the index holds rather than tasks/<id>.md. That file is parsed, and history::status_since is
 * asked when the current status began. The reply combines the file's metadata and body with its
 * path and the time spent in the status.
 */
#include "ops/tasks/task_read.h"

#include <chrono>

#include "fs/path_text.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/context.h"
#include "ops/history.h"
#include "ops/task_json.h"
#include "ops/tasks/task_location.h"

namespace vostrel::ops::tasks {

const json::BoundRecord<TaskReadInput>& bound_record(std::type_identity<TaskReadInput>) {
  // Built once; "id" is the only field and is required.
  static const auto r =
      json::BoundRecord<TaskReadInput>("TaskReadInput").field("id", &TaskReadInput::id, json::Kind::string());
  return r;
}

nlohmann::json TaskReadOp::input_schema() const {
  return json::schema_document(json::record_of<TaskReadInput>());
}

Result<nlohmann::json> TaskReadOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                           AuditWriter& /*audit*/) const {
  auto in = json::decode_input<TaskReadInput>(input);
  if (!in) return fail(in.error());
  // Decoding accepts any string, so the identifier's format is checked here, and a bad one fails
  // before any file or index access.
  auto id = parser::id::EntityId::parse(in->id);
  if (!id) return fail(id.error());
  // A refusal from locate_task, for example tasks/<id>.md naming another id, is returned as this
  // operation's error.
  auto guarded = locate_task(ctx, *id);
  if (!guarded) return fail(guarded.error());
  const std::filesystem::path& path = *guarded;
  auto file = fs::read_task(path);
  if (!file) return fail(file.error());

  nlohmann::json status_since = nullptr;
  nlohmann::json seconds_in_status = nullptr;
  // When no start time is found, both status fields stay JSON null.
  if (auto since = history::status_since(ctx, file->metadata, path)) {
    status_since = timestamp::format_index(*since);
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(timestamp::now() - *since);
    // A start time later than now gives a negative count, which is clamped to 0; a start time 5
    // seconds ahead gives -5, reported as 0.
    seconds_in_status = elapsed.count() > 0 ? elapsed.count() : 0;
  }
  return nlohmann::json{{"kind", "task"},
                        {"path", fs::path_text(path)},
                        {"metadata", task_metadata_to_json(file->metadata)},
                        {"body", std::move(file->body)},
                        {"status_since", std::move(status_since)},
                        {"seconds_in_status", std::move(seconds_in_status)}};
}

}  // namespace vostrel::ops::tasks
