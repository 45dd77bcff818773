// The result of one runner call and its JSON form, which is what an
// idempotency key stores and replays.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "ops/preview.h"

namespace vostrel::ops::runner {

struct ReadResult {
  nlohmann::json output;
  bool operator==(const ReadResult&) const = default;
};

struct MutatingResult {
  nlohmann::json output;
  std::string audit_id;  // id of the one audit row the call committed
  bool operator==(const MutatingResult&) const = default;
};

// Read: a read-only operation ran; Mutating: a mutating one ran and its audit
// row is committed; OperationPreview: a call with `preview` set.
using OperationResult = std::variant<ReadResult, MutatingResult, preview::OperationPreview>;

// {"kind":"read","output":...}, {"kind":"mutating","output":...,"audit_id":...}
// or {"kind":"preview","changes":[...]}: the tag first, then the variant's
// members in field order. The output is kept as is (its objects sorted by key).
nlohmann::ordered_json result_to_json(const OperationResult& result);

// The same members as a plain JSON value, so every object, the tagged one
// included, has its members in byte order. Takes the result so that the
// output, which can hold a whole project, is moved in rather than copied.
nlohmann::json result_to_sorted_json(OperationResult result);

// Reads the JSON form back (used for replays). Text that is not JSON, a
// missing or unknown "kind", a missing or mistyped member of the variant, or
// a member given twice is the SERDE error with the reader's message; other
// members are ignored.
Result<OperationResult> result_from_json(std::string_view text);

}  // namespace vostrel::ops::runner
