// The OpenAPI 3.1 document over the operations' schema records.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "schema/bundle.h"

namespace vostrel::schema::export_ {

// One POST path per operation ("/ops/" and the name with "." replaced by
// "_"), its input as the required JSON request body and its output as the
// "200" response. Each embedded schema loses "$schema" and has its "$ref"s
// rewritten to full pointers inside this document, so that any OpenAPI tool
// can resolve them.
nlohmann::json build_openapi(const std::map<std::string, OperationSchemas>& operations);

// "task.attachment.add" -> "task_attachment_add": the stem of the operation's
// file and path.
std::string operation_stem(const std::string& name);

}  // namespace vostrel::schema::export_
