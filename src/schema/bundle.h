// The schema bundle: the JSON Schema of every published data type, one
// schema record per registered operation and the OpenAPI document over them,
// built in memory and then written into a folder or compared with one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "ops/registry.h"

namespace vostrel::schema::export_ {

// One operation's published contract. Written as the object
// {"input", "name", "output", "side_effect_class"}.
struct OperationSchemas {
  std::string name;
  std::string side_effect_class;  // "readonly" or "mutating"
  nlohmann::json input;
  nlohmann::json output;
};

nlohmann::json to_json_value(const OperationSchemas& record);

// Maps are ordered by key bytes: the order files are written and compared in.
struct Bundle {
  std::map<std::string, nlohmann::json> types;
  std::map<std::string, OperationSchemas> operations;
  nlohmann::json openapi;
};

// The bundle of every published type and of the default registry's
// operations. Never fails; two calls give the same bundle byte for byte.
Bundle build_bundle();

// As build_bundle, over the operations of `registry`.
Bundle build_bundle_with(const ops::registry::Registry& registry);

// The bundle's files relative to its folder, in writing order, each with its
// value: types/{name}.schema.json, operations/{stem}.schema.json (the name
// with "." replaced by "_"), then "openapi.json".
std::vector<std::pair<std::filesystem::path, nlohmann::json>> bundle_files(const Bundle& bundle);

// Creates `types` and `operations` under `folder` and writes every file of the
// bundle in place (no temporary file). The first failure is returned (FS
// naming the folder or file); files written before it stay. Nothing is ever
// deleted.
Status write_bundle(const std::filesystem::path& folder, const Bundle& bundle);

// Success when every file of the bundle is present under `folder` with
// exactly its bytes. Missing or different files: INTERNAL "schema drift in
// {n} file(s): {paths joined by ", "}"; a stored file that cannot be read as
// UTF-8 text ends the check with its FS error. Files the bundle does not name
// are not looked at.
Status check_in_sync(const std::filesystem::path& folder, const Bundle& bundle);

// The file form of a value: pretty JSON (two-space indent, keys in byte
// order) followed by one line feed.
std::string file_text(const nlohmann::json& value);

// Writes `value` to `path` in the file form, in place. FS error naming the
// path on failure.
Status write_pretty(const std::filesystem::path& path, const nlohmann::json& value);

// Whether the stored file holds exactly the file form of `value`; a file that
// cannot be read as UTF-8 text is its FS error.
Result<bool> file_matches(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace vostrel::schema::export_
