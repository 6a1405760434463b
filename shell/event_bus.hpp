// The event bus: the program's events to the listeners of pages (rule 5), and the listeners the pages
// register through the page API. Internal to shell/ and its backends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/types.hpp"

namespace shell::detail {

class Runtime;
struct ViewRec;

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  bool own = false;  // listenOwn: only events sent to this web view
};

// An event name the pages can listen to: [A-Za-z0-9/:_-]+.
bool valid_event_name(std::string_view name);

class EventBus {
 public:
  explicit EventBus(Runtime& rt) : rt_(rt) {}

  Result<void> emit_to(std::string_view label, std::string_view event, std::string json);
  Result<void> emit_all(std::string_view event, std::string json);

  // Main (shell:event|listen, shell:event|unlisten): a listener of the web view's current document, by id.
  std::uint64_t listen(ViewRec& view, std::string event, bool own);
  void unlisten(ViewRec& view, std::uint64_t id);

 private:
  void deliver(const std::shared_ptr<ViewRec>& view, bool targeted, const std::string& event,
               const std::string& json);

  Runtime& rt_;
  std::uint64_t next_listener_id_ = 1;  // main only
};

}  // namespace shell::detail
