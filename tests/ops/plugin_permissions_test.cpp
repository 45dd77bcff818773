#include "ops/plugin_permissions.h"

#include <memory>

#include <gtest/gtest.h>

#include "support/builtin_op_classes.h"

namespace vostrel::ops {
namespace {

using plugins::validate::OpClass;

// The table the plugin tests use in place of the registry matches it.
TEST(PluginPermissions, TheBuiltinTableOfThePluginTestsMatchesTheRegistry) {
  const auto lookup = plugin_permissions::lookup(registry::default_registry());
  for (const auto& row : test::kBuiltinOpClasses) EXPECT_EQ(lookup(row.name), row.op_class) << row.name;
}

TEST(PluginPermissions, TheLookupKeepsItsRegistry) {
  auto registry = std::make_unique<registry::Registry>(registry::default_registry());
  const auto lookup = plugin_permissions::lookup(*registry);
  registry.reset();
  EXPECT_EQ(lookup("task.create"), OpClass::Mutating);
  EXPECT_EQ(lookup("task.read "), OpClass::Unknown);
}

}  // namespace
}  // namespace vostrel::ops
