// The classes of a few built-in operations as a plugin's permissions see
// them. The plugin tests look names up here in place of the operation
// registry; tests/ops checks every row against the real one. Header-only.
#pragma once

#include <array>
#include <string_view>

#include "plugins/validate.h"

namespace vostrel::test {

struct BuiltinOpClass {
  std::string_view name;
  plugins::validate::OpClass op_class;
};

inline constexpr std::array<BuiltinOpClass, 7> kBuiltinOpClasses{{
    {"task.read", plugins::validate::OpClass::ReadOnly},
    {"search", plugins::validate::OpClass::ReadOnly},
    {"theme.list", plugins::validate::OpClass::ReadOnly},
    {"plugin.list", plugins::validate::OpClass::ReadOnly},
    {"task.create", plugins::validate::OpClass::Mutating},
    {"Task.read", plugins::validate::OpClass::Unknown},
    {"task.fly", plugins::validate::OpClass::Unknown},
}};

// The row's class for `name`; Unknown for a name without a row.
inline plugins::validate::OpClass builtin_op_class(std::string_view name) {
  for (const auto& row : kBuiltinOpClasses) {
    if (row.name == name) return row.op_class;
  }
  return plugins::validate::OpClass::Unknown;
}

}  // namespace vostrel::test
