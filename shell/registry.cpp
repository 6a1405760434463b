/*
 * Keeps two maps from label to record, one for windows and one for web views, behind a single
 * mutex that each method holds for its whole body. A reservation inserts a pending record, lookups
 * hand out shared pointers to it, a close request moves its phase on, and unregistering erases the
 * entry. Phases are atomic because the runtime also stores them without this lock.
 */
#include "shell/registry.hpp"

#include "shell/text.hpp"

namespace shell::detail {

namespace {

// Taken: the label names a record whose close has not been requested (rule 3). A record whose close is being
// carried out is already marked closed while it is still listed (its web views and native window go first,
// then the entry), and its label is as free as while the close waited in the queue.
template <class Map>
bool taken(const Map& records, std::string_view label) {
  auto it = records.find(label);
  if (it == records.end()) return false;
  const Phase phase = it->second->phase.load();
  return phase != Phase::closing && phase != Phase::closed;
}

}  // namespace

std::shared_ptr<WindowRec> Registry::find_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<ViewRec> Registry::find_view(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second;
}

// Returns a copy, so the caller can close windows while iterating: closing one comes back here to
// unregister it, which takes the lock and erases from the map.
std::vector<std::shared_ptr<WindowRec>> Registry::all_windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WindowRec>> out;
  for (auto& [_, w] : windows_) out.push_back(w);
  return out;
}

std::vector<std::shared_ptr<ViewRec>> Registry::all_views() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<ViewRec>> out;
  for (auto& [_, v] : views_) out.push_back(v);
  return out;
}

Result<std::pair<std::shared_ptr<WindowRec>, std::shared_ptr<ViewRec>>> Registry::reserve_window(
    std::string_view label, bool with_view) {
  std::lock_guard lock(mutex_);
  if (taken(windows_, label)) return fail(detail::cat("a window with label `", label, "` already exists"));
  // Both labels are checked before either map is written, so a refused web view leaves no window
  // reserved.
  if (with_view && taken(views_, label)) {
    return fail(detail::cat("a webview with label `", label, "` already exists"));
  }
  auto rec = std::make_shared<WindowRec>(rt_, std::string(label), NativeWindowId{next_window_id_++});
  // May replace the entry of a record that is closing; lookups then give the new one.
  windows_[std::string(label)] = rec;
  std::shared_ptr<ViewRec> view;
  if (with_view) {
    view = std::make_shared<ViewRec>(rt_, std::string(label), std::string(label));
    view->window = rec;
    views_[std::string(label)] = view;
  }
  return std::pair{rec, view};
}

Result<std::shared_ptr<ViewRec>> Registry::reserve_view(std::string_view label,
                                                        const std::shared_ptr<WindowRec>& window) {
  std::lock_guard lock(mutex_);
  if (taken(views_, label)) return fail(detail::cat("a webview with label `", label, "` already exists"));
  auto view = std::make_shared<ViewRec>(rt_, std::string(label), window->label);
  view->window = window;
  views_[std::string(label)] = view;
  return view;
}

void Registry::mark_closing(const std::shared_ptr<WindowRec>& window) {
  std::lock_guard lock(mutex_);
  auto set = [](std::atomic<Phase>& phase) {
    Phase p = phase.load();
    // A failed exchange reloads the phase into p and the test runs again, so a record closed
    // meanwhile on the main thread stays closed.
    while ((p == Phase::pending || p == Phase::alive) && !phase.compare_exchange_weak(p, Phase::closing)) {
    }
  };
  set(window->phase);
  for (auto& [_, v] : views_) {
    // Compares records, not labels, and so also reaches web views reserved but not yet built into
    // the window's own list.
    if (v->window.lock() == window) set(v->phase);
  }
}

void Registry::unregister_window(const std::shared_ptr<WindowRec>& rec) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(rec->label);
  if (it != windows_.end() && it->second == rec) windows_.erase(it);
}

void Registry::unregister_view(const std::shared_ptr<ViewRec>& rec) {
  std::lock_guard lock(mutex_);
  auto it = views_.find(rec->label);
  if (it != views_.end() && it->second == rec) views_.erase(it);
}

}  // namespace shell::detail
