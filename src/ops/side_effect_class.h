// The side-effect class every operation declares. It decides which audit
// writer the runner lends and whether an audit entry is required.
#pragma once

#include <string_view>

namespace vostrel::ops::runner {

// Declaration order is part of the contract: ReadOnly first.
enum class SideEffectClass { ReadOnly, Mutating };

// "ReadOnly" or "Mutating".
std::string_view side_effect_class_name(SideEffectClass c);

}  // namespace vostrel::ops::runner
