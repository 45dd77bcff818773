// Internal: the data behind Kind and the named types, shared by the decoder
// and the schema builder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace vostrel::json::detail {

// One node of a Kind's tree; the tag decides whether inner or type carries the rest of it.
struct KindNode {
  enum class Tag {
    string,
    boolean,
    u8,
    u32,
    u64,
    usize,
    f32,
    date,
    timestamp,
    uuid,
    any,
    object,
    map,
    list,
    optional,
    named,
    self
  };
  Tag tag = Tag::string;
  // kind_schema dereferences this without a check for the list, map and optional tags, so it must
  // be set for them.
  std::optional<Kind> inner;             // list item, map value or optional value
  // For self neither member is used; the schema builder resolves it to the nearest type being
  // built.
  std::shared_ptr<const TypeImpl> type;  // named
};

struct FieldDef {
  std::string key;
  Kind kind;
  std::optional<nlohmann::json> default_value;
  bool default_published = true;
  std::string description;

  // For example, an optional kind with a stored default of null is still not required, since
  // default_value holds a value.
  bool required() const { return !default_value && !kind.is_optional(); }
};

// Code downcasts by form with static_cast, so form must match the struct actually created.
struct TypeImpl {
  enum class Form { record, enumeration, string, tagged };

  TypeImpl(Form f, std::string n, std::string d) : form(f), name(std::move(n)), description(std::move(d)) {}
  virtual ~TypeImpl() = default;

  Form form;
  std::string name;
  std::string description;
};

struct RecordImpl : TypeImpl {
  RecordImpl(std::string n, std::string d) : TypeImpl(Form::record, std::move(n), std::move(d)) {}
  std::vector<FieldDef> fields;
  bool deny_unknown = false;
};

struct EnumImpl : TypeImpl {
  EnumImpl(std::string n, std::string d) : TypeImpl(Form::enumeration, std::move(n), std::move(d)) {}
  std::vector<std::string> values;
  std::vector<std::string> value_descriptions;  // parallel to values; empty = none
  std::function<std::expected<std::string, std::string>(std::string_view)> reader;
};

struct StringImpl : TypeImpl {
  StringImpl(std::string n, std::string d) : TypeImpl(Form::string, std::move(n), std::move(d)) {}
};

struct TaggedImpl : TypeImpl {
  TaggedImpl(std::string n, std::string tag, std::string d)
      : TypeImpl(Form::tagged, std::move(n), std::move(d)), tag_key(std::move(tag)) {}
  std::string tag_key;
  // Pairs of tag value and shape in the order added; the oneOf of the schema keeps that order.
  std::vector<std::pair<std::string, std::shared_ptr<const RecordImpl>>> shapes;
};

}  // namespace vostrel::json::detail
