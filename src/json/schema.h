// JSON Schema (draft 2020-12) documents built from the record descriptions of
// json/record.h. Documents are built on each call (nothing is kept), so
// describing types stays cheap; they are nlohmann::json values, so members
// come out in ascending key order when printed.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace vostrel::json {

// The meta-schema identifier of draft 2020-12, the value of "$schema".
inline constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// The root document of a named type: its own schema with "title" (its name),
// "$schema", and "$defs" holding every other named type it refers to,
// directly or not (left out when there is none). The type referring to itself
// is {"$ref": "#"}.
nlohmann::json schema_document(const NamedType& type);

// The root document of a list of `item`:
// {"type": "array", "items": {"$ref": "#/$defs/T"}} titled "Array_of_T".
nlohmann::json list_schema_document(const NamedType& item);

// The document that accepts any value: "$schema" and "title": "AnyValue".
nlohmann::json any_value_schema_document();

}  // namespace vostrel::json
