// The published data types: each type's name and its root schema document.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace vostrel::schema::export_ {

// Every published type's schema document, by type name. Each document is
// built on its own, so a nested type appears again in each "$defs".
std::map<std::string, nlohmann::json> type_schemas();

}  // namespace vostrel::schema::export_
