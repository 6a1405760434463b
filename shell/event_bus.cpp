/*
 * Carries the program's events to the listeners that pages have registered. An emit checks the
 * name at once, then hands a job to the runtime's queue, which looks up live web views and calls
 * deliver() for them. Listeners are stored in the view records and are reached only from that
 * queue's side, while the emitting caller touches none of them.
 */
#include "shell/event_bus.hpp"

#include "shell/runtime.hpp"

namespace shell::detail {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
              c == ':' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Result<void> EventBus::emit_to(std::string_view label, std::string_view event, std::string json) {
  if (!valid_event_name(event)) return fail("invalid event name");
  auto self = rt_.shared_from_this();
  // The job owns copies of the label and the name, since the caller's views may be gone when it
  // runs. A label without a live view still counts as success.
  return rt_.queue().request([self, label = std::string(label), event = std::string(event),
                              json = std::move(json)]() -> Result<void> {
    auto view = self->registry().find_view(label);
    if (view && view->alive()) self->events().deliver(view, true, event, json);
    return {};
  });
}

Result<void> EventBus::emit_all(std::string_view event, std::string json) {
  if (!valid_event_name(event)) return fail("invalid event name");
  auto self = rt_.shared_from_this();
  return rt_.queue().request([self, event = std::string(event), json = std::move(json)]() -> Result<void> {
    for (auto& view : self->registry().all_views()) {
      if (!view->alive() || !view->native) continue;
      // Remote pages have the transport too; download records carry paths, so they never get these.
      if (!self->is_local(view->native->url())) continue;
      self->events().deliver(view, false, event, json);
    }
    return {};
  });
}

void EventBus::deliver(const std::shared_ptr<ViewRec>& view, bool targeted, const std::string& event,
                       const std::string& json) {
  if (!view->native) return;
  std::string ids;
  // Matching listeners share one delivery: ids 2 and 5 become "[2,5]". A broadcast skips those
  // marked own.
  for (const auto& l : view->listeners) {
    if (l.event != event) continue;
    if (l.own && !targeted) continue;
    ids += ids.empty() ? "[" : ",";
    ids += std::to_string(l.id);
  }
  if (ids.empty()) return;  // not buffered: nobody listens, nothing is kept
  ids += "]";
  view->native->deliver_event(ids, event, json);
}

std::uint64_t EventBus::listen(ViewRec& view, std::string event, bool own) {
  // Ids run on across web views and are not reused.
  std::uint64_t id = next_listener_id_++;
  view.listeners.push_back(Listener{id, std::move(event), own});
  return id;
}

void EventBus::unlisten(ViewRec& view, std::uint64_t id) {
  std::erase_if(view.listeners, [id](const Listener& l) { return l.id == id; });
}

}  // namespace shell::detail
