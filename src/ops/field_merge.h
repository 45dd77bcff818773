// The merge rule that update operations share for an optional field and its
// clear flag.
#pragma once

#include <optional>

namespace vostrel::ops {

// True `clear` removes the field, then a given value sets it, so a value wins
// over its own clear flag in one call.
template <class T>
void clear_then_set(std::optional<T>& field, const std::optional<bool>& clear,
                    const std::optional<T>& value) {
  if (clear.value_or(false)) field.reset();
  if (value) field = *value;
}

}  // namespace vostrel::ops
