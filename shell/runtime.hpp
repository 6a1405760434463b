// The backend-independent core of the shell: the Runtime owns its pieces (the main queue, the label
// registry, managed state, the worker pool, the event bus and the command path), runs the application and
// builds and closes the records behind the handles. Internal to shell/ and its backends.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/command_path.hpp"
#include "shell/event_bus.hpp"
#include "shell/main_queue.hpp"
#include "shell/main_timer.hpp"
#include "shell/managed_state.hpp"
#include "shell/records.hpp"
#include "shell/registry.hpp"
#include "shell/worker_pool.hpp"

namespace shell::detail {

// Scheme and host of an address compared with the local origin's.
bool is_local_origin(std::string_view url, std::string_view scheme, std::string_view host);

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  Runtime(PagePolicy policy, AppBuilder::Parts parts, std::unique_ptr<Backend> backend);
  ~Runtime();

  // Runs the application on this thread: backend start, setup hook, loop, tear-down. The exit code.
  int run();

  MainQueue& queue() { return queue_; }
  MainTimer& timer() { return timer_; }
  Registry& registry() { return registry_; }
  ManagedState& states() { return states_; }
  EventBus& events() { return events_; }
  CommandPath& commands() { return commands_; }

  void spawn(std::function<void()> task) { pool_.spawn(std::move(task)); }
  bool idle_workers() const { return pool_.idle(); }
  // Stop is requested once the event loop has ended (or the runtime goes).
  std::stop_token ending() const { return ending_.get_token(); }
  bool idle_timer() { return timer_.idle(); }

  // ---- building and closing windows and web views ----
  Result<Window> build_window(WindowSpec spec);
  Result<WebView> add_child(const std::shared_ptr<WindowRec>& window, WebViewSpec spec, LogicalPoint position,
                            LogicalSize size);
  void close_window(const std::shared_ptr<WindowRec>& window);  // main
  void close_view(const std::shared_ptr<ViewRec>& view);        // main

  const PagePolicy& policy() const { return policy_; }
  bool is_local(std::string_view url) const;
  Backend& backend() { return *backend_; }
  Updater* updater() const { return updater_.get(); }
  void exit(int code);
  // Any thread: a later start handed itself over; the program's handler runs from the event loop.
  void another_start();
  App app() { return App(shared_from_this()); }
  // Main: a download a web view started. Its change handlers are dropped once the loop has ended, as every
  // other handler is: the program's records keep the download, and its handlers the App.
  void track_download(const std::shared_ptr<DownloadImpl>& download);

 private:
  Result<void> create_window_now(const std::shared_ptr<WindowRec>& rec, WindowSpec spec);
  Result<void> create_view_now(const std::shared_ptr<WindowRec>& window, const std::shared_ptr<ViewRec>& view,
                               WebViewSpec spec, LogicalPoint position, LogicalSize size, bool fill);

  PagePolicy policy_;
  std::unique_ptr<Backend> backend_;
  CommandPath commands_;
  std::function<Result<void>(App&)> setup_;
  std::function<void(App&)> another_start_;
  std::shared_ptr<Updater> updater_;
  MainQueue queue_;
  MainTimer timer_{queue_};
  Registry registry_;
  ManagedState states_;
  EventBus events_;
  std::vector<std::weak_ptr<DownloadImpl>> downloads_;  // main only

  std::stop_source ending_;
  int open_windows_ = 0;       // main only: built and not yet closed
  bool loop_running_ = false;  // main only

  WorkerPool pool_;
};

}  // namespace shell::detail
