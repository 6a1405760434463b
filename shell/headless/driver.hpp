// The headless backend for unit tests: the same runtime, threading rules and queue as the real one, with
// windows and web views that exist only as records. A test plays the web engine and the desktop through
// HeadlessDriver and reads back every request the program made.
//
// The driver's calls may be made from the test's thread; each one runs its work on the headless main thread
// (from its event loop, as the engine's reports would come) and waits for it.
//
// What the headless engine does by itself: a web view's committed address is its page at creation, and a
// navigate() request is only recorded. Hooks run when the test fires them (load() fires the usual sequence).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/types.hpp"

namespace shell::headless {

class HeadlessBackend;

struct Options {
  double scale_factor = 1.0;                 // of every window at creation
  PhysicalPoint default_position{100, 100};  // where a window without a position lands (outer top-left)
  std::int32_t title_bar_height = 0;         // physical; inner position = outer + (0, this) when decorated
};

struct DeliveredEvent {
  std::string name;
  std::string payload;
  bool operator==(const DeliveredEvent&) const = default;
};

struct WindowInfo {
  WindowSpec spec;  // as built (the web view spec's hooks dropped)
  PhysicalPoint outer_position;
  LogicalSize inner_size;
  double scale_factor = 1.0;
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool focused = false;
  bool ignore_cursor_events = false;
};

struct WebViewInfo {
  std::string label;
  std::string window_label;
  LogicalPoint position;
  LogicalSize size;
  std::string url;
  std::string title;               // the engine's title of the document shown
  std::vector<std::uint8_t> icon;  // the page's icon as last reported (fire_icon_changed)
  bool focused = false;
  std::vector<HistoryMove> history_moves;       // history_move() requests carried out, in order
  std::vector<std::string> navigations;         // navigate() requests carried out, in order
  std::vector<std::string> evaluated;           // every evaluation carried out (any world), in order
  std::vector<std::string> evaluated_isolated;  // those of them run in the program's own script world
  std::vector<std::string> document_scripts;    // add_script_to_execute_on_document_created, in order
  std::vector<DeliveredEvent> events;           // events delivered to the page, in order
};

// A download the test started; its calls run on the main thread like the rest.
class Download {
 public:
  // The engine's progress: each raises the matching change notification from the event loop.
  void set_bytes_received(std::int64_t bytes) const;
  void set_total_bytes(std::int64_t bytes) const;
  void complete() const;   // state completed
  void interrupt() const;  // state interrupted
  // What the program asked of it: "pause", "resume", "cancel" in order.
  std::vector<std::string> calls() const;
  const DownloadOperation& operation() const { return op_; }

 private:
  friend class HeadlessDriver;
  Download(class HeadlessDriver* driver, DownloadOperation op, std::shared_ptr<void> impl)
      : driver_(driver), op_(std::move(op)), impl_(std::move(impl)) {}
  class HeadlessDriver* driver_;
  DownloadOperation op_;
  std::shared_ptr<void> impl_;
};

class HeadlessDriver {
 public:
  // Starts the headless main thread and runs the application on it: the builder's states, handler and setup
  // hook, then the event loop. Returns once the setup hook has run (or failed; see exit_code()).
  static std::unique_ptr<HeadlessDriver> start(AppBuilder builder, PagePolicy policy, Options options = {});
  ~HeadlessDriver();  // ends the loop (exit 0) if it still runs, and joins the main thread
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  App app() const;
  detail::Runtime& runtime() const;  // the runtime's own pieces, for the shell's tests
  // Set when the loop ended (last window closed, App::exit) or the setup hook failed (101).
  std::optional<int> exit_code() const;
  int wait_for_exit();

  // Runs fn on the main thread from the event loop and waits for it.
  void run_on_main(std::function<void()> fn);
  // Waits until the main queue is empty, no worker task runs and no delayed post waits (twice in a row, so
  // work that posts work is followed through).
  void idle();
  // No worker task queued or running now.
  bool workers_idle() const;

  // ---- the web engine ----
  // Commits an address without any hook (what the origin check sees from now on).
  void set_page_url(std::string_view webview, std::string url);
  // A page API call. Answers "ok:{json}" or "err:{json}"; nullopt when no answer came within `wait`.
  std::optional<std::string> invoke(std::string_view webview, std::string_view command, std::string json,
                                    std::chrono::milliseconds wait = std::chrono::seconds(5));
  std::optional<std::string> invoke_bytes(std::string_view webview, std::string_view command,
                                          std::vector<std::uint8_t> bytes,
                                          std::chrono::milliseconds wait = std::chrono::seconds(5));
  // The same with a chosen invoke key (the page API's is the runtime's).
  std::optional<std::string> invoke_with_key(std::string_view webview, std::string key,
                                             std::string_view command, std::string json,
                                             std::chrono::milliseconds wait = std::chrono::milliseconds(300));
  // The page API's listen/listenOwn: registers through the shell's built-in command; the answer as invoke.
  std::optional<std::string> listen(std::string_view webview, std::string_view event, bool own = false);

  // The navigation hook's answer (true when the web view has none).
  bool fire_navigation(std::string_view webview, std::string url);
  // "started" commits `url` first (reported as an address change when it differs from the one shown or a
  // change is held back, as the engine does, and the new document has no title yet), and clears the
  // document's listeners.
  void fire_page_load(std::string_view webview, std::string url, PageLoadEvent event);
  // The document set its title.
  void fire_title_changed(std::string_view webview, std::string title);
  // The engine has the page's icon: these PNG bytes (none: the page shows none now).
  void fire_icon_changed(std::string_view webview, std::vector<std::uint8_t> png);
  // The shown document moved itself to `url` (pushState, a hash change): committed and reported.
  void fire_url_changed(std::string_view webview, std::string url);
  // The same move, committed but held back from the url hook, as the engine holds back the moves of a page
  // that moves faster than the program hears of them: the view gives it to WebView::take_held_url, once. A
  // later report (fire_url_changed, a "started") is newer and takes the held one's place.
  void hold_url_change(std::string_view webview, std::string url);
  // The web view's page process is gone.
  void fire_crash(std::string_view webview);
  // fire_navigation, then (when allowed) started and finished. Gives the hook's answer.
  bool load(std::string_view webview, std::string url);
  // "pass", or "respond {status} {reason}" when a handler answered it.
  std::string fire_resource_request(std::string_view webview, std::string uri, ResourceContext context);
  // True when a handler set it handled; an unhandled one would open the default popup ("popup {uri}" in the
  // request log). `gesture`: the page asked while the user acted on it (a click); the request's document is
  // the web view's latest "started" one.
  bool fire_new_window(std::string_view webview, std::string uri, bool gesture = true);
  // A page's script dialog (already answered, as the engine's would be).
  void fire_script_dialog(std::string_view webview, ScriptDialogKind kind, std::string uri,
                          std::string message);
  // True when a handler set it handled.
  bool fire_key(std::string_view webview, KeyEventKind kind, std::uint32_t virtual_key, bool control,
                bool shift, bool alt);
  Download start_download(std::string_view webview, std::string uri, std::string mime_type, std::string path,
                          std::int64_t total_bytes);
  // The engine's own session history as can_go_back / can_go_forward report it (false, false at creation).
  void set_history(std::string_view webview, bool can_go_back, bool can_go_forward);
  // The engine refuses the next `count` creations of a window or web view labelled `label` with `text`
  // (the label stays free), for the failure paths of the code that builds them.
  void fail_builds(std::string label, int count, std::string text = "headless: creation refused");
  // Completes the oldest pending eval_with_result of the web view with this JSON text; false when none.
  bool answer_eval(std::string_view webview, std::string json_text);
  std::size_t pending_evals(std::string_view webview);

  // ---- the desktop ----
  void set_cursor(std::optional<PhysicalPoint> point);
  void set_left_button(bool down);
  void set_top_level_at(std::function<NativeWindowId(PhysicalPoint)> fn);
  // The screens' work areas (none at first: the desktop then reports no screen). A point on none of them
  // is given the first.
  void set_work_areas(std::vector<WorkArea> areas);
  // The user resized / moved / activated, deactivated, or asked to close the window.
  void resize(std::string_view window, PhysicalSize inner_size);
  void move(std::string_view window, PhysicalPoint outer_top_left);
  void activate(std::string_view window);
  void deactivate(std::string_view window);
  void request_close(std::string_view window);
  void set_app_data_dir(std::optional<std::string> dir);

  // ---- what the program asked for ----
  std::optional<WindowInfo> window_info(std::string_view label);
  std::optional<WebViewInfo> webview_info(std::string_view label);
  // Every native request carried out, in order: "build main", "view main-chrome in main 0,0 1280x114",
  // "move fane-3 -20000,-20000", "size fane-3 1280x706", "close meny-popup", "navigate fane-3 https://…",
  // "eval fane-3 …", "show drag-ghost", "focus main", "open /path", "reveal /path", …
  std::vector<std::string> request_log();

 private:
  friend class Download;
  HeadlessDriver() = default;
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace shell::headless
