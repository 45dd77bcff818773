// Building the descriptions: the named types and the fields of a record.
#include "json/record.h"

#include "json/record_impl.h"

namespace vostrel::json {

using detail::EnumImpl;
using detail::RecordImpl;

// Both read through the shared impl, so every copy of a NamedType sees the same strings; each
// constructor here fills impl_ through make_shared.
const std::string& NamedType::name() const { return impl_->name; }
const std::string& NamedType::description() const { return impl_->description; }

// The impl is created as a RecordImpl here, which is what makes the static_cast to RecordImpl in
// the members below match.
Record::Record(std::string name, std::string description)
    : NamedType(std::make_shared<RecordImpl>(std::move(name), std::move(description))) {}

// Works on the shared impl, so copies of this Record made earlier see the change too; *this is
// returned so calls chain.
Record& Record::deny_unknown() {
  static_cast<RecordImpl&>(*impl_).deny_unknown = true;
  return *this;
}

Record& Record::field(std::string key, Kind kind, std::string description) {
  // No default is stored, so FieldDef::required() decides from the kind alone: required unless the
  // kind is optional.
  static_cast<RecordImpl&>(*impl_).fields.push_back(
      detail::FieldDef{std::move(key), std::move(kind), std::nullopt, true, std::move(description)});
  return *this;
}

Record& Record::field(std::string key, Kind kind, Default def, std::string description) {
  // Any stored default, even null, makes required() false whatever the kind.
  static_cast<RecordImpl&>(*impl_).fields.push_back(detail::FieldDef{
      std::move(key), std::move(kind), std::move(def.value), def.published, std::move(description)});
  return *this;
}

nlohmann::json Record::default_object() const {
  nlohmann::json out = nlohmann::json::object();
  // Only fields holding a default appear. For example, a with default 1 and b with none give
  // {"a":1}.
  for (const auto& f : static_cast<const RecordImpl&>(*impl_).fields)
    if (f.default_value) out[f.key] = *f.default_value;
  return out;
}

Enumeration::Enumeration(std::string name, std::string description)
    : NamedType(std::make_shared<EnumImpl>(std::move(name), std::move(description))) {}

// Both vectors grow together, keeping them parallel. An empty description is kept and later marks
// the value as plain in the schema.
Enumeration& Enumeration::value(std::string name, std::string description) {
  auto& e = static_cast<EnumImpl&>(*impl_);
  e.values.push_back(std::move(name));
  e.value_descriptions.push_back(std::move(description));
  return *this;
}

Enumeration& Enumeration::values(std::initializer_list<std::string_view> names) {
  // Each name goes through value() with no description, so these values stay in the plain enum
  // list.
  for (std::string_view n : names) value(std::string(n));
  return *this;
}

Enumeration& Enumeration::read_with(
    std::function<std::expected<std::string, std::string>(std::string_view)> reader) {
  // A later call replaces the reader set before it.
  static_cast<EnumImpl&>(*impl_).reader = std::move(reader);
  return *this;
}

StringType::StringType(std::string name, std::string description)
    : NamedType(std::make_shared<detail::StringImpl>(std::move(name), std::move(description))) {}

TaggedRecord::TaggedRecord(std::string name, std::string tag_key, std::string description)
    : NamedType(std::make_shared<detail::TaggedImpl>(std::move(name), std::move(tag_key),
                                                     std::move(description))) {}

TaggedRecord& TaggedRecord::shape(std::string tag_value, const Record& shape) {
  // The shape's RecordImpl is shared rather than copied, so fields added to that Record after this
  // call still appear in the tagged schema.
  static_cast<detail::TaggedImpl&>(*impl_).shapes.emplace_back(
      std::move(tag_value), std::static_pointer_cast<const RecordImpl>(shape.impl()));
  return *this;
}

}  // namespace vostrel::json
