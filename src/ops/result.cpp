/*
 * Converts runner results to and from their tagged JSON form. Both writers share one template,
 * which builds the object in either an insertion-ordered or a key-sorted JSON type. The reader
 * parses the text into a node tree that keeps every member and its position. It rejects repeated
 * keys there, then reads the variant from the tree's plain JSON value.
 */
#include "ops/result.h"

#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/messages.h"
#include "json/reader.h"

namespace vostrel::ops::runner {

namespace {

// The first member of `node` (an object) whose key repeats an earlier one.
const json::Member* repeated_member(const json::Node& node) {
  std::set<std::string_view> seen;
  for (const auto& member : node.members) {
    // insert returns false when the key is already in the set, so the member returned is the
    // second occurrence, not the first.
    if (!seen.insert(member.key).second) return &member;
  }
  return nullptr;
}

VostrelError serde(std::string message) { return VostrelError::serde(std::move(message)); }

// The tagged form of `result` as a `J` object (ordered or sorted by key),
// its output moved in when `result` is an rvalue.
template <class J, class R>
J tagged(R&& result) {
  // Members are assigned as kind, then either changes or output and audit_id. ordered_json keeps
  // that order, while nlohmann::json sorts them by key.
  J out = J::object();
  std::visit(
      [&](auto&& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, preview::OperationPreview>) {
          out["kind"] = "preview";
          // Only the "changes" member of the preview's own JSON form is kept, converted to J.
          out["changes"] = J(preview::to_json(r)["changes"]);
        } else {
          out["kind"] = std::is_same_v<T, ReadResult> ? "read" : "mutating";
          // std::forward moves the output out when tagged receives an rvalue, as it does from
          // result_to_sorted_json.
          out["output"] = J(std::forward<decltype(r)>(r).output);
          if constexpr (std::is_same_v<T, MutatingResult>) {
            out["audit_id"] = std::forward<decltype(r)>(r).audit_id;
          }
        }
      },
      std::forward<R>(result));
  return out;
}

}  // namespace

nlohmann::ordered_json result_to_json(const OperationResult& result) {
  return tagged<nlohmann::ordered_json>(result);
}

nlohmann::json result_to_sorted_json(OperationResult result) { return tagged<nlohmann::json>(std::move(result)); }

Result<OperationResult> result_from_json(std::string_view text) {
  auto doc = json::Document::parse(text);
  if (!doc) return fail(serde(doc.error()));
  auto value = doc->to_json(doc->root());
  if (!value) return fail(serde(value.error()));
  const json::Node& root = doc->root();
  if (!value->is_object()) {
    return fail(
        serde(doc->at(json::invalid_type(*value, "internally tagged enum OperationResult"), root.begin)));
  }
  // Duplicates must be found on the node tree, because a JSON object value cannot hold one key
  // twice. The error points just past the repeated key.
  if (const auto* dup = repeated_member(root)) {
    return fail(serde(doc->at(json::duplicate_field(dup->key), dup->key_end)));
  }
  // Besides the root, only the elements of a top-level "changes" array are checked for repeated
  // keys.
  for (const auto& member : root.members) {
    if (member.key != "changes" || member.value.type != json::Node::Type::array) continue;
    for (const auto& change : member.value.items) {
      if (const auto* dup = repeated_member(change)) {
        return fail(serde(doc->at(json::duplicate_field(dup->key), dup->key_end)));
      }
    }
  }
  const nlohmann::json& object = *value;
  // Every error found from here on is placed at the end of the root value, not at the member it
  // concerns.
  auto at_end = [&](const std::string& message) { return serde(doc->at(message, root.end)); };

  auto kind = object.find("kind");
  if (kind == object.end()) return fail(at_end(json::missing_field("kind")));
  if (!kind->is_string()) return fail(at_end(json::invalid_type(*kind, "a string")));
  const auto& tag = kind->get_ref<const std::string&>();

  if (tag == "read" || tag == "mutating") {
    auto output = object.find("output");
    if (output == object.end()) return fail(at_end(json::missing_field("output")));
    // A read result needs only output, and an audit_id present alongside it is ignored.
    if (tag == "read") return ReadResult{*output};
    auto audit_id = object.find("audit_id");
    if (audit_id == object.end()) return fail(at_end(json::missing_field("audit_id")));
    if (!audit_id->is_string()) return fail(at_end(json::invalid_type(*audit_id, "a string")));
    return MutatingResult{*output, audit_id->get<std::string>()};
  }
  if (tag == "preview") {
    auto changes = object.find("changes");
    if (changes == object.end()) return fail(at_end(json::missing_field("changes")));
    if (!changes->is_array()) return fail(at_end(json::invalid_type(*changes, "a sequence")));
    preview::OperationPreview out;
    // Changes are converted in order, and the first one that fails stops the read with its
    // message.
    for (const auto& element : *changes) {
      auto change = preview::change_from_json(element);
      if (!change) return fail(at_end(change.error()));
      out.changes.push_back(std::move(*change));
    }
    return out;
  }
  // Any other string tag is rejected with an error that names the three accepted variants.
  return fail(at_end(json::unknown_variant(tag, {"read", "mutating", "preview"})));
}

}  // namespace vostrel::ops::runner
