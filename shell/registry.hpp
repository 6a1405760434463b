// The label registry: the windows and web views by label (rule 3), reserved at the build request and freed
// when the close is carried out. Internal to shell/ and its backends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/records.hpp"

namespace shell::detail {

class Runtime;

// Leaf lock; never waits.
class Registry {
 public:
  explicit Registry(Runtime& rt) : rt_(rt) {}

  std::shared_ptr<WindowRec> find_window(std::string_view label);
  std::shared_ptr<ViewRec> find_view(std::string_view label);
  std::vector<std::shared_ptr<WindowRec>> all_windows();
  std::vector<std::shared_ptr<ViewRec>> all_views();

  // Reserves a window's label, and with `with_view` its web view's under the same label: new pending
  // records, seen by every thread from now on. A label taken by a record whose close is not yet requested is
  // an error.
  Result<std::pair<std::shared_ptr<WindowRec>, std::shared_ptr<ViewRec>>> reserve_window(
      std::string_view label, bool with_view);
  // Reserves a child web view's label in `window`.
  Result<std::shared_ptr<ViewRec>> reserve_view(std::string_view label,
                                                const std::shared_ptr<WindowRec>& window);

  // A close was requested (any thread): the window and its web views may be built again from now on.
  void mark_closing(const std::shared_ptr<WindowRec>& window);
  // Frees the label when it still names this record (a record built again under it stays).
  void unregister_window(const std::shared_ptr<WindowRec>& rec);
  void unregister_view(const std::shared_ptr<ViewRec>& rec);

 private:
  Runtime& rt_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<WindowRec>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<ViewRec>, std::less<>> views_;
  std::uint64_t next_window_id_ = 1;
};

}  // namespace shell::detail
