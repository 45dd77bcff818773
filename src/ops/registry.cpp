#include "ops/registry.h"

#include <algorithm>

namespace vostrel::ops::registry {

// A new registry owns its map alone (use_count 1) until it is copied.
Registry::Registry() : map_(std::make_shared<Map>()) {}

void Registry::register_op(std::shared_ptr<const Operation> op) {
  Map& map = make_mut_or_clone(map_);
  std::string_view name = op->name();
  // insert_or_assign replaces the operation stored under a name that is already present.
  map.insert_or_assign(name, std::move(op));
}

std::shared_ptr<const Operation> Registry::get(std::string_view name) const {
  auto it = map_->find(name);
  if (it == map_->end()) return nullptr;
  return it->second;
}

std::vector<std::string_view> Registry::names() const {
  std::vector<std::string_view> names;
  names.reserve(map_->size());
  for (const auto& [name, op] : *map_) names.push_back(name);
  // The names come from a map's keys, so they are already distinct. string_view compares them byte
  // by byte.
  std::stable_sort(names.begin(), names.end());
  return names;
}

}  // namespace vostrel::ops::registry
