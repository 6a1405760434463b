// The library as the tab drag reaches it when a tab is dropped on a bookmark-group pill, and nothing more:
// the bookmark database, the snapshot and its confirmation popup are the library's, which implements this
// handle.
//
// Present in the managed state, as PillDropp, only when the bookmark database opened at start-up; look it
// up with app.try_state<PillDropp>(). The setup hook registers the library's implementation under this
// type (manage(std::shared_ptr<PillDropp>(...))). While it is absent, a drop on a pill stores nothing.
// The program's implementation is BokmerkePillDropp (src/bibliotek/pill_dropp.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell.hpp"

namespace tarvo {

class PillDropp {
 public:
  virtual ~PillDropp() = default;

  // Stores the page `url` (with `tittel` and `favicon`) in group `gruppe_id` (or finds it there), sends
  // "bokmerke-lagt-til" {"gruppeId"} to every window's chrome, and then takes the page's snapshot from tab
  // `fane_id` of window `vindu`, or asks first when the bookmark already has one. A failure is logged, the
  // tab stays where it is. The tab drag's drop task (worker pool).
  virtual void bokmerk(const shell::App& app, const std::string& vindu, std::uint32_t fane_id,
                       std::int64_t gruppe_id, const std::string& url, const std::string& tittel,
                       const std::string& favicon) = 0;
};

}  // namespace tarvo
