/*
 * Maps each type to one type-erased shared object, with the mutex held for lookups and additions
 * after construction.
 */
#include "shell/managed_state.hpp"

namespace shell::detail {

ManagedState::ManagedState(std::vector<std::pair<std::type_index, std::shared_ptr<void>>> initial) {
  // If a type occurs twice, the first entry stays, since emplace never overwrites.
  for (auto& [type, value] : initial) states_.emplace(type, std::move(value));
}

std::shared_ptr<void> ManagedState::find(std::type_index type) {
  std::lock_guard lock(mutex_);
  auto it = states_.find(type);
  return it == states_.end() ? nullptr : it->second;
}

bool ManagedState::add(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  return states_.emplace(type, std::move(value)).second;
}

}  // namespace shell::detail
