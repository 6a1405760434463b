// The backend-independent core of the shell: the main queue, the label registry, the records behind the
// handles, managed state, the worker pool, the event bus and the command path from the page API to the
// program. Internal to shell/ and its backends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/worker_pool.hpp"

namespace shell::detail {

class Runtime;

// A record's life: reserved by the build request, alive once the native object exists, closing once a close
// was requested, closed once it was carried out (or the build failed).
enum class Phase : int { pending = 0, alive = 1, closing = 2, closed = 3 };

struct Listener {
  std::uint64_t id = 0;
  std::string event;
  bool own = false;  // listenOwn: only events sent to this web view
};

class NativeSurface;

struct ViewRec : ViewSink, std::enable_shared_from_this<ViewRec> {
  ViewRec(Runtime& rt, std::string label, std::string window_label);
  ~ViewRec();

  Runtime& rt;
  const std::string label;
  const std::string window_label;
  std::weak_ptr<struct WindowRec> window;
  std::atomic<Phase> phase{Phase::pending};

  // Main thread only from here on.
  std::unique_ptr<ViewNative> native;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  std::vector<Listener> listeners;
  std::vector<std::function<Result<void>(WebResourceRequest&)>> resource_handlers;
  std::vector<std::function<void(NewWindowRequest&)>> new_window_handlers;
  std::vector<std::function<Result<void>(DownloadOperation)>> download_handlers;
  std::vector<std::function<Result<void>(AcceleratorKey&)>> key_handlers;
  std::unique_ptr<NativeSurface> surface;

  bool alive() const { return phase.load() == Phase::alive || phase.load() == Phase::closing; }

  // ViewSink
  bool navigation_starting(const std::string& url) override;
  void page_load(const std::string& url, PageLoadEvent event) override;
  void invoke(const std::string& key, std::string command, InvokePayload payload,
              std::uint64_t call_id) override;
  void resource_requested(WebResourceRequest& request) override;
  bool has_new_window_handler() const override { return !new_window_handlers.empty(); }
  void new_window_requested(NewWindowRequest& request) override;
  bool has_key_handler() const override { return !key_handlers.empty(); }
  void key_pressed(AcceleratorKey& key) override;
  void download_starting(DownloadOperation operation) override;
};

struct WindowRec : WindowSink, std::enable_shared_from_this<WindowRec> {
  WindowRec(Runtime& rt, std::string label, NativeWindowId id) : rt(rt), label(std::move(label)), id(id) {}

  Runtime& rt;
  const std::string label;
  const NativeWindowId id;
  std::atomic<Phase> phase{Phase::pending};

  std::mutex handlers_mutex;  // handlers are added from any thread
  std::vector<std::function<void(const WindowEvent&)>> handlers;

  // Main thread only.
  std::unique_ptr<WindowNative> native;
  std::vector<std::shared_ptr<ViewRec>> views;

  bool alive() const { return phase.load() == Phase::alive || phase.load() == Phase::closing; }

  // WindowSink
  void window_event(const WindowEvent& event) override;
  void close_requested() override;
};

struct ResponderState {
  std::atomic<bool> used{false};
  std::weak_ptr<Runtime> rt;
  std::weak_ptr<ViewRec> view;
  std::uint64_t call_id = 0;
};

// An event name the pages can listen to: [A-Za-z0-9/:_-]+.
bool valid_event_name(std::string_view name);
// Scheme and host of an address compared with the local origin's.
bool is_local_origin(std::string_view url, std::string_view scheme, std::string_view host);
// A JSON string literal for a text (the program's error texts travel this way). Bytes that are not UTF-8
// (a command name is the page's own text) become U+FFFD instead of failing.
std::string json_string(std::string_view text);

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  Runtime(PagePolicy policy, AppBuilder::Parts parts, std::unique_ptr<Backend> backend);
  ~Runtime();

  // Runs the application on this thread: backend start, setup hook, loop, tear-down. The exit code.
  int run();

  // ---- threads and the main queue ----
  bool on_main() const { return std::this_thread::get_id() == main_thread_; }
  // Platform requests never call program code while they run; program items (post_main, with_native,
  // window events) do. An inline call on main carries out only the queued platform requests first, so no
  // program callback runs inside a platform call (rule 4).
  enum class Kind { platform, program };
  bool post(Kind kind, std::function<void()> fn);  // any thread; false once the loop has ended
  void drain();           // main: everything queued, in order (the event loop's turn)
  void drain_platform();  // main: the queued platform requests, in order

  // Q: inline on main (after the queued platform requests) with its error; otherwise queued, error dropped.
  Result<void> request(std::function<Result<void>()> fn);
  // W: inline on main; otherwise queued and waited for.
  template <class T>
  Result<T> wait(std::function<Result<T>()> fn);

  void spawn(std::function<void()> task) { pool_.spawn(std::move(task)); }
  bool idle_workers() const { return pool_.idle(); }
  bool queue_empty();

  // ---- registry (leaf lock; never waits) ----
  std::shared_ptr<WindowRec> find_window(std::string_view label);
  std::shared_ptr<ViewRec> find_view(std::string_view label);
  std::vector<std::shared_ptr<WindowRec>> all_windows();
  std::vector<std::shared_ptr<ViewRec>> all_views();
  std::shared_ptr<WindowRec> window_by_id(NativeWindowId id);

  Result<Window> build_window(WindowSpec spec);
  Result<WebView> add_child(const std::shared_ptr<WindowRec>& window, WebViewSpec spec, LogicalPoint position,
                            LogicalSize size);
  void close_window(const std::shared_ptr<WindowRec>& window);  // main
  // A close was requested (any thread): the window and its web views may be built again from now on.
  void mark_closing(const std::shared_ptr<WindowRec>& window);
  void close_view(const std::shared_ptr<ViewRec>& view);  // main

  // ---- events ----
  Result<void> emit_to(std::string_view label, std::string_view event, std::string json);
  Result<void> emit_all(std::string_view event, std::string json);

  // ---- state ----
  std::shared_ptr<void> find_state(std::type_index type);
  bool add_state(std::type_index type, std::shared_ptr<void> value);

  const PagePolicy& policy() const { return policy_; }
  bool is_local(std::string_view url) const;
  const std::string& invoke_key() const { return invoke_key_; }
  Backend& backend() { return *backend_; }
  Updater* updater() const { return updater_.get(); }
  void exit(int code);
  App app() { return App(shared_from_this()); }

  // The command path, on main (ViewRec::invoke).
  void dispatch(const std::shared_ptr<ViewRec>& view, std::string command, InvokePayload payload,
                std::uint64_t call_id);

 private:
  struct Item {
    Kind kind;
    std::function<void()> fn;
  };
  bool take_next(bool platform_only, std::function<void()>& out);
  Result<void> create_window_now(const std::shared_ptr<WindowRec>& rec, WindowSpec spec);
  Result<void> create_view_now(const std::shared_ptr<WindowRec>& window, const std::shared_ptr<ViewRec>& view,
                               WebViewSpec spec, LogicalPoint position, LogicalSize size, bool fill);
  void unregister_window(const std::shared_ptr<WindowRec>& rec);
  void unregister_view(const std::shared_ptr<ViewRec>& rec);
  void deliver(const std::shared_ptr<ViewRec>& view, bool targeted, const std::string& event,
               const std::string& json);
  void builtin(const std::shared_ptr<ViewRec>& view, std::string_view command, const InvokePayload& payload,
               Responder responder);

  PagePolicy policy_;
  std::unique_ptr<Backend> backend_;
  CommandHandler handler_;
  std::function<Result<void>(App&)> setup_;
  std::shared_ptr<Updater> updater_;
  std::string invoke_key_;
  std::thread::id main_thread_;

  std::mutex queue_mutex_;
  std::deque<Item> queue_;
  bool accepting_ = true;

  std::mutex registry_mutex_;
  std::map<std::string, std::shared_ptr<WindowRec>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<ViewRec>, std::less<>> views_;
  std::uint64_t next_window_id_ = 1;

  std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;

  int open_windows_ = 0;                // main only: built and not yet closed
  std::uint64_t next_listener_id_ = 1;  // main only
  bool loop_running_ = false;           // main only

  WorkerPool pool_;
};

template <class T>
Result<T> Runtime::wait(std::function<Result<T>()> fn) {
  if (on_main()) {
    drain_platform();
    return fn();
  }
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  if (!post(Kind::platform, [promise, fn = std::move(fn)] { promise->set_value(fn()); })) {
    return std::unexpected(Error{"the application has ended"});
  }
  try {
    return future.get();
  } catch (const std::future_error&) {  // dropped unrun at the end of the loop
    return std::unexpected(Error{"the application has ended"});
  }
}

// The WebView2-shaped surface of one web view: keeps the handlers in its record.
class NativeSurface final : public NativeWebView {
 public:
  explicit NativeSurface(ViewRec& view) : view_(view) {}
  Result<void> add_web_resource_requested(std::function<Result<void>(WebResourceRequest&)> handler) override;
  Result<void> add_script_to_execute_on_document_created(
      std::string script, std::function<void(Result<std::string>)> completed) override;
  Result<void> add_new_window_requested(std::function<void(NewWindowRequest&)> handler) override;
  Result<void> add_download_starting(std::function<Result<void>(DownloadOperation)> handler) override;
  Result<void> add_accelerator_key_pressed(std::function<Result<void>(AcceleratorKey&)> handler) override;
  const std::string& label() const override { return view_.label; }

 private:
  ViewRec& view_;
};

}  // namespace shell::detail
