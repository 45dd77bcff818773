/*
 * Maps a side-effect class to its display name; any value other than ReadOnly reads "Mutating".
 */
#include "ops/side_effect_class.h"

namespace vostrel::ops::runner {

std::string_view side_effect_class_name(SideEffectClass c) {
  return c == SideEffectClass::ReadOnly ? "ReadOnly" : "Mutating";
}

}  // namespace vostrel::ops::runner
