// The registry: operation name to operation. Built whenever a caller needs
// one; copies share their map until one of them changes (copy-on-write).
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ops/operation.h"

namespace vostrel::ops::registry {

// Makes `handle` the only holder of its value: when others share it, points
// `handle` at a copy (its own) and returns that; otherwise returns the value.
template <class T>
T& make_mut_or_clone(std::shared_ptr<T>& handle) {
  if (handle.use_count() != 1) handle = std::make_shared<T>(*handle);
  return *handle;
}

class Registry {
 public:
  // An empty registry with a map of its own.
  Registry();

  // Adds `op` under its `name()`; a later registration of a name replaces
  // the earlier one. Copies of this registry never see the change.
  void register_op(std::shared_ptr<const Operation> op);

  // The operation registered under exactly `name` (byte for byte), or null.
  // The handle keeps the operation alive after the registry is gone.
  std::shared_ptr<const Operation> get(std::string_view name) const;

  // Every registered name once, ascending by bytes.
  std::vector<std::string_view> names() const;

 private:
  using Map = std::unordered_map<std::string_view, std::shared_ptr<const Operation>>;
  std::shared_ptr<Map> map_;
};

// A fresh registry holding every built-in operation, each registered once,
// in the order default_registry.cpp lists and numbers them (names() sorts,
// so nothing depends on that order). Never fails.
Registry default_registry();

}  // namespace vostrel::ops::registry
