#include "ops/undo_records.h"

#include "json/record.h"
#include "json/writer.h"

namespace vostrel::ops {

namespace {

std::string write_path_record(std::string_view path) {
  std::string out = "{\"path\":";
  json::append_quoted(out, path);
  out += '}';
  return out;
}

std::string write_path_before_record(std::string_view path, std::string_view before) {
  std::string out = "{\"path\":";
  json::append_quoted(out, path);
  out += ",\"before\":";
  json::append_quoted(out, before);
  out += '}';
  return out;
}

const json::Record& undo_create_record() {
  static const json::Record r =
      json::Record("UndoCreate").field("path", json::Kind::string());
  return r;
}

const json::Record& undo_update_record() {
  static const json::Record r = json::Record("UndoUpdate")
                                    .field("path", json::Kind::string())
                                    .field("before", json::Kind::string());
  return r;
}

const json::Record& undo_delete_record() {
  static const json::Record r = json::Record("UndoDelete")
                                    .field("path", json::Kind::string())
                                    .field("before", json::Kind::string());
  return r;
}

Result<json::Fields> decode(const json::Record& record, std::string_view bytes) {
  auto fields = record.decode_text(bytes);
  if (!fields) return fail(VostrelError::serde(fields.error()));
  return std::move(*fields);
}

}  // namespace

std::string write_undo(const UndoCreate& record) { return write_path_record(record.path); }

std::string write_undo(const UndoUpdate& record) {
  return write_path_before_record(record.path, record.before);
}

std::string write_undo(const UndoDelete& record) {
  return write_path_before_record(record.path, record.before);
}

Result<UndoCreate> read_undo_create(std::string_view bytes) {
  auto fields = decode(undo_create_record(), bytes);
  if (!fields) return fail(fields.error());
  return UndoCreate{fields->string("path")};
}

Result<UndoUpdate> read_undo_update(std::string_view bytes) {
  auto fields = decode(undo_update_record(), bytes);
  if (!fields) return fail(fields.error());
  return UndoUpdate{fields->string("path"), fields->string("before")};
}

Result<UndoDelete> read_undo_delete(std::string_view bytes) {
  auto fields = decode(undo_delete_record(), bytes);
  if (!fields) return fail(fields.error());
  return UndoDelete{fields->string("path"), fields->string("before")};
}

}  // namespace vostrel::ops
