// Managed state: the program's shared objects, one per type, reached from any thread (App::state,
// App::manage). Internal to shell/.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shell::detail {

class ManagedState {
 public:
  // What the builder gathered, one object per type.
  explicit ManagedState(std::vector<std::pair<std::type_index, std::shared_ptr<void>>> initial);

  std::shared_ptr<void> find(std::type_index type);             // null when none of that type is managed
  bool add(std::type_index type, std::shared_ptr<void> value);  // false (nothing changed) when one is there

 private:
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace shell::detail
