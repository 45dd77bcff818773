// The input object a command sends to an operation, written field by field
// through the members of the operation's input struct, so that a command
// names no key as text: a misspelt field does not compile, and every key is
// the one the operation decodes.
//
//   using In = ops::tasks::TaskDeleteInput;
//   auto input = OpInput<In>().set(&In::id, a.id).json();
//
// Values go in as the user gave them, even where the struct holds a parsed
// type (a date, a priority, a uuid): the operation checks them and reports
// their errors, as it does for every front end. Fields that are not set are
// left out of the object, not written as null.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"
#include "json/value.h"

namespace vostrel::cli::commands {

template <json::Described In>
class OpInput {
 public:
  // Writes `value` (as json::Value<V> writes it) as the field of `member`.
  template <class M, class V>
  OpInput& set(M In::*member, const V& value) {
    object_[json::record_of<In>().key_of(member)] = json::Value<V>::to(value);
    return *this;
  }

  // set() for an option the user gave; one that was not given (an empty
  // optional, an empty list, a flag left off) leaves the field out.
  template <class M, class V>
  OpInput& set_given(M In::*member, const std::optional<V>& value) {
    if (value) set(member, *value);
    return *this;
  }
  template <class M, class V>
  OpInput& set_given(M In::*member, const std::vector<V>& values) {
    if (!values.empty()) set(member, values);
    return *this;
  }
  template <class M>
  OpInput& set_given(M In::*member, bool flag) {
    if (flag) set(member, true);
    return *this;
  }

  // The fields set so far, as one JSON object (members in key order).
  nlohmann::json json() const { return object_; }

 private:
  nlohmann::json object_ = nlohmann::json::object();
};

}  // namespace vostrel::cli::commands
