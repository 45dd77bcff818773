/*
 * Writes the shared undo records as compact JSON by hand, path first and then before. It also
 * hands out one description per record type, built on first use, for reading the bytes back with
 * read_undo.
 */
#include "ops/undo_records.h"

#include "json/writer.h"

namespace vostrel::ops {

namespace {

std::string write_path_record(std::string_view path) {
  std::string out = "{\"path\":";
  json::append_quoted(out, path);
  out += '}';
  return out;
}

// The member order here fixes the bytes stored in the audit entry: path always comes before
// before. UndoUpdate and UndoDelete both use this one shape.
std::string write_path_before_record(std::string_view path, std::string_view before) {
  std::string out = "{\"path\":";
  json::append_quoted(out, path);
  out += ",\"before\":";
  json::append_quoted(out, before);
  out += '}';
  return out;
}

}  // namespace

std::string write_undo(const UndoCreate& record) { return write_path_record(record.path); }

std::string write_undo(const UndoUpdate& record) {
  return write_path_before_record(record.path, record.before);
}

std::string write_undo(const UndoDelete& record) {
  return write_path_before_record(record.path, record.before);
}

// A function-local static is built once, on the first call and safely across threads. Every later
// read shares that one description and never rebuilds it.
const json::BoundRecord<UndoCreate>& bound_record(std::type_identity<UndoCreate>) {
  static const auto r = path_undo_record<UndoCreate>("UndoCreate");
  return r;
}

const json::BoundRecord<UndoUpdate>& bound_record(std::type_identity<UndoUpdate>) {
  static const auto r = path_undo_record<UndoUpdate>("UndoUpdate");
  return r;
}

const json::BoundRecord<UndoDelete>& bound_record(std::type_identity<UndoDelete>) {
  static const auto r = path_undo_record<UndoDelete>("UndoDelete");
  return r;
}

}  // namespace vostrel::ops
