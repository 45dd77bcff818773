/*
 * Builds the OpenAPI 3.1 document from a map of operation schema records. build_openapi walks the
 * map in key order, turns each name into a POST path through operation_stem, and places the
 * record's input under the request body and its output under the "200" response. Each schema
 * passes through embed, which drops "$schema" at every depth and prefixes local "$ref"s with the
 * JSON pointer where the schema will sit. That pointer is built with pointer_token, so the '/'
 * characters in a path survive as "~1".
 */
#include "schema/openapi.h"

#include <algorithm>

#include "platform/app_info.h"

namespace vostrel::schema::export_ {

namespace {

// A JSON pointer token: "~" and "/" escaped.
std::string pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    // Each character is escaped on its own, so an escape is never applied twice: "a/b" becomes
    // "a~1b" and "~1" becomes "~01".
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// A schema as it sits at `pointer` inside the document: its own references
// ("#" and "#/...") made relative to it, "$schema" dropped at every depth.
nlohmann::json embed(nlohmann::json schema, const std::string& pointer) {
  // Array items keep the parent's pointer, because their references still point from the schema's
  // root and not from the item.
  if (schema.is_array()) {
    for (auto& item : schema) item = embed(std::move(item), pointer);
    return schema;
  }
  if (!schema.is_object()) return schema;
  schema.erase("$schema");
  for (auto& [key, value] : schema.items()) {
    // A "$ref" that is not a string falls to the else branch and is walked like any other value.
    // Other reference forms, such as ones not starting with '#', are left unchanged.
    if (key == "$ref" && value.is_string()) {
      const std::string ref = value.get<std::string>();
      // "#" names the whole schema, so it becomes the pointer itself. "#/$defs/X" keeps everything
      // after its '#', giving "#" + pointer + "/$defs/X".
      if (ref == "#") {
        value = "#" + pointer;
      } else if (ref.starts_with("#/")) {
        value = "#" + pointer + ref.substr(1);
      }
    } else {
      value = embed(std::move(value), pointer);
    }
  }
  return schema;
}

nlohmann::json json_content(const nlohmann::json& schema, const std::string& pointer) {
  // The media type key holds a '/', so its pointer token is written already escaped as
  // "application~1json".
  return {{"application/json", {{"schema", embed(schema, pointer + "/application~1json/schema")}}}};
}

}  // namespace

std::string operation_stem(const std::string& name) {
  std::string stem = name;
  std::replace(stem.begin(), stem.end(), '.', '_');
  return stem;
}

nlohmann::json build_openapi(const std::map<std::string, OperationSchemas>& operations) {
  nlohmann::json paths = nlohmann::json::object();
  for (const auto& [name, record] : operations) {
    const std::string path = "/ops/" + operation_stem(name);
    // For the name "task.add" the path is "/ops/task_add" and this pointer is
    // "/paths/~1ops~1task_add/post". The embedded references depend on this matching the key under
    // which paths stores the entry.
    const std::string post = "/paths/" + pointer_token(path) + "/post";
    paths[path] = {
        {"post",
         {{"operationId", name},
          {"requestBody",
           {{"content", json_content(record.input, post + "/requestBody/content")}, {"required", true}}},
          {"responses",
           {{"200",
             {{"content", json_content(record.output, post + "/responses/200/content")},
              {"description", "Operation result"}}}}},
          {"x-side-effect-class", record.side_effect_class}}}};
  }
  // The OpenAPI version is fixed, while info.version follows the app's version constant.
  return {{"info",
           {{"description",
             "Schema-derived contract for every operation exposed via the desktop app's IPC "
             "bridge, the vostrel CLI, and the MCP server."},
            {"title", "Vostrel Operations API"},
            {"version", std::string(platform::kAppVersion)}}},
          {"openapi", "3.1.0"},
          {"paths", std::move(paths)}};
}

}  // namespace vostrel::schema::export_
