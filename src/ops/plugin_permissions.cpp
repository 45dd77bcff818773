/*
 * Builds the operation-class lookup used by plugin validation from a registry that the returned
 * callable captures by value.
 */
#include "ops/plugin_permissions.h"

namespace vostrel::ops::plugin_permissions {

using plugins::validate::OpClass;

plugins::validate::OpLookup lookup(registry::Registry registry) {
  return [registry = std::move(registry)](std::string_view name) {
    auto op = registry.get(name);
    if (!op) return OpClass::Unknown;
    // Any side-effect class other than Mutating maps to ReadOnly.
    return op->side_effect_class() == runner::SideEffectClass::Mutating ? OpClass::Mutating
                                                                        : OpClass::ReadOnly;
  };
}

}  // namespace vostrel::ops::plugin_permissions
