/*
 * Provides lookup by string key on mappings and structural equality of value trees. Mapping
 * lookups scan the entries in file order and match only keys of kind String, so with duplicate
 * keys the first one wins. Equality compares kinds first, then only the member that kind uses.
 */
#include "parser/yaml/value.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vostrel::parser::yaml {

std::optional<Value> Mapping::take(std::string_view key) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key.kind == Value::Kind::String && it->key.text == key) {
      // The value is moved out before erase, because erase invalidates `it`; later entries with
      // the same key stay in place.
      Value value = std::move(it->value);
      entries.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

const Value* Mapping::find(std::string_view key) const {
  for (const Entry& e : entries) {
    if (e.key.kind == Value::Kind::String && e.key.text == key) return &e.value;
  }
  return nullptr;
}

Value Value::string(std::string text) {
  Value v;
  v.kind = Kind::String;
  v.text = std::move(text);
  return v;
}

bool operator==(const Value& a, const Value& b) {
  // Values of different kinds never compare equal, so Unsigned 1 and Float 1.0 differ; members the
  // kind does not use are ignored.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Bool:
      return a.boolean == b.boolean;
    case Value::Kind::Unsigned:
      return a.unsigned_int == b.unsigned_int;
    case Value::Kind::Signed:
      return a.signed_int == b.signed_int;
    case Value::Kind::Float:
      // Two NaN keys are the same key, as their texts are.
      return a.floating == b.floating || (std::isnan(a.floating) && std::isnan(b.floating));
    case Value::Kind::String:
      return a.text == b.text;
    case Value::Kind::Sequence:
      return a.items == b.items;
    case Value::Kind::Tagged:
      // A tagged value matches only when both the tag text and the single inner value in items
      // match.
      return a.text == b.text && a.items == b.items;
    case Value::Kind::Mapping:
      // Entries are compared pairwise in order, and the four-iterator std::equal also requires
      // equal lengths, so the same entries in another order are unequal.
      return std::equal(a.mapping.entries.begin(), a.mapping.entries.end(), b.mapping.entries.begin(),
                        b.mapping.entries.end(),
                        [](const Entry& x, const Entry& y) { return x.key == y.key && x.value == y.value; });
  }
  return false;
}

}  // namespace vostrel::parser::yaml
