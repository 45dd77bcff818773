/*
 * Builds JSON Schema documents from the shared type descriptions. A Builder walks one type, turns
 * each field's Kind into a schema through kind_schema, and places every named type other than the
 * root in defs_, referring to it by "$ref". enclosing_ tracks the types being built, so a self
 * kind refers to the nearest of them. A null placeholder in defs_ ends recursion through cycles.
 * schema_document and list_schema_document then add the title, "$schema" and the collected
 * "$defs".
 */
#include "json/schema.h"

#include <algorithm>
#include <string>
#include <vector>

#include "json/record_impl.h"

namespace vostrel::json {
namespace {

using detail::EnumImpl;
using detail::FieldDef;
using detail::KindNode;
using detail::RecordImpl;
using detail::TaggedImpl;
using detail::TypeImpl;
using Json = nlohmann::json;
using Tag = KindNode::Tag;

// Every unsigned kind gets minimum 0; only u8 adds a maximum below.
Json integer_schema(std::string_view format) {
  return Json{{"type", "integer"}, {"format", format}, {"minimum", 0}};
}

Json string_schema(std::string_view format) { return Json{{"type", "string"}, {"format", format}}; }

// True only when a schema plainly admits null: the boolean true, or an object whose sole member is
// a type of "null" or an array holding it. {"type":["string","null"]} gives true, while
// {"type":"null","description":"x"} gives false because of the size check.
bool accepts_null(const Json& s) {
  if (!s.is_object()) return s == Json(true);
  if (s.size() == 1 && s.contains("type")) {
    const Json& t = s["type"];
    return t == "null" || (t.is_array() && std::find(t.begin(), t.end(), Json("null")) != t.end());
  }
  return false;
}

// The schema that also accepts null.
Json nullable(Json s) {
  // Boolean schemas come back unchanged.
  if (s.is_boolean()) return s;
  // An anyOf that already has a null-accepting member is returned as is, so an optional wrapped
  // around an optional $ref adds no second null branch.
  if (s.size() == 1 && s.contains("anyOf")) {
    for (const Json& member : s["anyOf"])
      if (accepts_null(member)) return s;
  }
  // Reference and composite schemas take no type change, so they are wrapped: {"$ref":"#/$defs/X"}
  // becomes {"anyOf":[{"$ref":"#/$defs/X"},{"type":"null"}]}.
  for (const char* key : {"$ref", "anyOf", "oneOf", "allOf", "if"}) {
    if (s.contains(key)) return Json{{"anyOf", Json::array({std::move(s), Json{{"type", "null"}}})}};
  }
  // {"const":"a"} becomes {"enum":["a",null]}, which the enum step then leaves alone.
  if (s.contains("const")) {
    Json value = s["const"];
    s.erase("const");
    s["enum"] = Json::array({std::move(value), nullptr});
  }
  if (s.contains("enum") && s["enum"].is_array()) {
    Json& values = s["enum"];
    if (std::find(values.begin(), values.end(), Json(nullptr)) == values.end()) values.push_back(nullptr);
  }
  // For example, {"type":"string","enum":["a"]} ends as
  // {"type":["string","null"],"enum":["a",null]}. A type array gains "null" only when it lacks it,
  // and a schema with no type keeps none.
  if (s.contains("type")) {
    Json& type = s["type"];
    if (type.is_string() && type != "null") {
      type = Json::array({type, "null"});
    } else if (type.is_array() && std::find(type.begin(), type.end(), Json("null")) == type.end()) {
      type.push_back("null");
    }
  }
  return s;
}

// Turns the boolean schema true into an object so members can be added.
Json& as_object(Json& s) {
  // The boolean true from an any kind becomes {}, which accepts the same values.
  if (!s.is_object()) s = Json::object();
  return s;
}

class Builder {
 public:
  explicit Builder(const TypeImpl* root) : root_(root) {}

  Json ref(const TypeImpl& type) {
    // The root never goes into $defs. In list_schema_document root_ is null, so the item type goes
    // in there too.
    if (&type == root_) return Json{{"$ref", "#"}};
    if (!defs_.contains(type.name)) {
      // The placeholder makes a recursive ref to this name find it present and return at once.
      // Entries are keyed by name, so two types sharing a name share the entry built first.
      defs_[type.name] = nullptr;  // placeholder, so a cycle ends here
      defs_[type.name] = type_schema(type);
    }
    return Json{{"$ref", "#/$defs/" + type.name}};
  }

  Json type_schema(const TypeImpl& type) {
    // While a type's fields are built, back() is that type, which Tag::self refers to. A tagged
    // record's shapes get no type_schema of their own, so inside them back() is the tagged type.
    enclosing_.push_back(&type);
    Json s;
    switch (type.form) {
      case TypeImpl::Form::record:
        s = record_schema(static_cast<const RecordImpl&>(type));
        break;
      case TypeImpl::Form::enumeration:
        s = enum_schema(static_cast<const EnumImpl&>(type));
        break;
      case TypeImpl::Form::string:
        s = Json{{"type", "string"}};
        break;
      case TypeImpl::Form::tagged:
        s = tagged_schema(static_cast<const TaggedImpl&>(type));
        break;
    }
    if (!type.description.empty()) s["description"] = type.description;
    enclosing_.pop_back();
    return s;
  }

  Json take_defs() { return std::move(defs_); }

 private:
  Json kind_schema(const Kind& kind) {
    const KindNode& k = kind.node();
    switch (k.tag) {
      case Tag::string:
        return Json{{"type", "string"}};
      case Tag::boolean:
        return Json{{"type", "boolean"}};
      case Tag::u8: {
        Json s = integer_schema("uint8");
        s["maximum"] = 255;
        return s;
      }
      case Tag::u32:
        return integer_schema("uint32");
      case Tag::u64:
        return integer_schema("uint64");
      case Tag::usize:
        return integer_schema("uint");
      case Tag::f32:
        return Json{{"type", "number"}, {"format", "float"}};
      case Tag::date:
        return string_schema("date");
      case Tag::timestamp:
        return string_schema("date-time");
      case Tag::uuid:
        return string_schema("uuid");
      case Tag::any:
        return Json(true);
      case Tag::object:
        return Json{{"type", "object"}, {"additionalProperties", true}};
      case Tag::map:
        return Json{{"type", "object"}, {"additionalProperties", kind_schema(*k.inner)}};
      case Tag::list:
        return Json{{"type", "array"}, {"items", kind_schema(*k.inner)}};
      case Tag::optional:
        return nullable(kind_schema(*k.inner));
      case Tag::named:
        return ref(*k.type);
      case Tag::self:
        // enclosing_ is empty only when no type_schema is under way.
        return enclosing_.empty() ? Json(true) : ref(*enclosing_.back());
    }
    return Json(true);
  }

  // {"type": "object", "properties": ..., "required": ...}; the record's own
  // description is added by the caller.
  Json record_schema(const RecordImpl& r) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const FieldDef& f : r.fields) {
      Json s = kind_schema(f.kind);
      if (!f.description.empty()) as_object(s)["description"] = f.description;
      // A default marked unpublished is left out of the schema but still keeps the field out of
      // required.
      if (f.default_value && f.default_published) as_object(s)["default"] = *f.default_value;
      properties[f.key] = std::move(s);
      if (f.required()) required.push_back(f.key);
    }
    // A record without fields is a bare object type.
    Json s{{"type", "object"}};
    if (!properties.empty()) s["properties"] = std::move(properties);
    if (!required.empty()) s["required"] = std::move(required);
    // Without deny_unknown nothing is written, so unknown keys stay allowed.
    if (r.deny_unknown) s["additionalProperties"] = false;
    return s;
  }

  // For example, values a and b (described "B") give
  // {"oneOf":[{"type":"string","enum":["a"]},{"type":"string","const":"b","description":"B"}]}.
  Json enum_schema(const EnumImpl& e) {
    Json plain = Json::array();
    Json documented = Json::array();
    for (std::size_t i = 0; i < e.values.size(); ++i) {
      // Relies on value_descriptions being as long as values, which Enumeration::value keeps.
      const std::string& doc = e.value_descriptions[i];
      if (doc.empty()) {
        plain.push_back(e.values[i]);
      } else {
        documented.push_back(Json{{"type", "string"}, {"const", e.values[i]}, {"description", doc}});
      }
    }
    if (documented.empty()) return Json{{"type", "string"}, {"enum", std::move(plain)}};
    Json one_of = Json::array();
    if (!plain.empty()) one_of.push_back(Json{{"type", "string"}, {"enum", std::move(plain)}});
    for (Json& d : documented) one_of.push_back(std::move(d));
    return Json{{"oneOf", std::move(one_of)}};
  }

  // With tag key "kind" and a shape whose required is ["x"], the shape's required becomes
  // ["kind","x"]. The tag is a const string property, and the shape is not placed in $defs.
  Json tagged_schema(const TaggedImpl& t) {
    Json one_of = Json::array();
    for (const auto& [tag_value, shape] : t.shapes) {
      Json s = record_schema(*shape);
      if (!shape->description.empty()) s["description"] = shape->description;
      s["type"] = "object";
      s["properties"][t.tag_key] = Json{{"type", "string"}, {"const", tag_value}};
      Json required = Json::array({t.tag_key});
      if (s.contains("required"))
        for (Json& key : s["required"]) required.push_back(std::move(key));
      s["required"] = std::move(required);
      one_of.push_back(std::move(s));
    }
    return Json{{"oneOf", std::move(one_of)}};
  }

  const TypeImpl* root_;
  std::vector<const TypeImpl*> enclosing_;
  Json defs_ = Json::object();
};

void finish(Json& doc, const std::string& title, Json defs) {
  // A title already present in the schema is kept.
  if (!doc.contains("title")) doc["title"] = title;
  doc["$schema"] = kSchemaDialect;
  if (!defs.empty()) doc["$defs"] = std::move(defs);
}

}  // namespace

nlohmann::json schema_document(const NamedType& type) {
  Builder builder(type.impl().get());
  // Built through type_schema rather than ref, so the root stays at top level and references to it
  // are "#".
  Json doc = builder.type_schema(*type.impl());
  finish(doc, type.name(), builder.take_defs());
  return doc;
}

nlohmann::json list_schema_document(const NamedType& item) {
  Builder builder(nullptr);
  Json doc{{"type", "array"}, {"items", builder.ref(*item.impl())}};
  finish(doc, "Array_of_" + item.name(), builder.take_defs());
  return doc;
}

// Only $schema and title, with no constraint, so every value is accepted.
nlohmann::json any_value_schema_document() {
  return Json{{"$schema", kSchemaDialect}, {"title", "AnyValue"}};
}

}  // namespace vostrel::json
