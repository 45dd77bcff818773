// The operations a plugin's manifest may ask for, as the plugin rules look
// them up.
#pragma once

#include "ops/registry.h"
#include "plugins/validate.h"

namespace vostrel::ops::plugin_permissions {

// Each of `registry`'s operations by name: ReadOnly or Mutating by its
// side-effect class; Unknown for a name it does not hold. The lookup keeps
// its own copy of the registry (copies share their map).
plugins::validate::OpLookup lookup(registry::Registry registry);

}  // namespace vostrel::ops::plugin_permissions
