// What a backend (shell/qt/, shell/headless/) provides to the backend-independent runtime. Program code only
// ever holds a std::unique_ptr<Backend> to hand to AppBuilder::run.
//
// Every method runs on the main thread unless marked "any thread". The runtime calls them only from the
// main thread and only for records that are alive; the backend reports back through the sinks, always from
// its event loop and never from inside one of these calls (rule 4).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/handles.hpp"
#include "shell/native.hpp"
#include "shell/types.hpp"

namespace shell {

namespace detail {
class Runtime;

// The backend's side of a download. The change notifications are raised by the backend from its event loop
// (never inside pause/resume/cancel); they call the handlers the program added.
class DownloadImpl {
 public:
  virtual ~DownloadImpl() = default;
  virtual std::string uri() const = 0;
  virtual std::string mime_type() const = 0;
  virtual std::string result_file_path() const = 0;
  virtual std::int64_t total_bytes_to_receive() const = 0;
  virtual std::int64_t bytes_received() const = 0;
  virtual int state() const = 0;
  virtual bool can_resume() const = 0;
  virtual Result<void> pause() = 0;
  virtual Result<void> resume() = 0;
  virtual Result<void> cancel() = 0;

  void add_state_handler(std::function<void()> handler) { state_handlers_.push_back(std::move(handler)); }
  void add_bytes_handler(std::function<void()> handler) { bytes_handlers_.push_back(std::move(handler)); }
  // Called by the backend from the event loop.
  void notify_state_changed();
  void notify_bytes_received_changed();
  // Main, once the event loop has ended: nothing reports any more, and a handler often holds the App, which
  // holds this download through the program's records (the two would keep each other alive).
  void drop_handlers() {
    state_handlers_.clear();
    bytes_handlers_.clear();
  }

 private:
  std::vector<std::function<void()>> state_handlers_;
  std::vector<std::function<void()>> bytes_handlers_;
};
}  // namespace detail

// Reports of one native web view, implemented by the runtime. From the backend's event loop only.
class ViewSink {
 public:
  virtual bool navigation_starting(const std::string& url) = 0;  // the hook's answer
  virtual void page_load(const std::string& url, PageLoadEvent event) = 0;
  virtual void title_changed(const std::string& title) = 0;
  virtual void url_changed(const std::string& url) = 0;
  // See IconHook: the PNG bytes of the page's icon, none when it shows none.
  virtual void icon_changed(const std::vector<std::uint8_t>& png) = 0;
  virtual void render_process_gone() = 0;
  // A page called the page API. The origin is taken from the view's url() now, never from the page.
  virtual void invoke(const std::string& key, std::string command, InvokePayload payload,
                      std::uint64_t call_id) = 0;
  virtual void resource_requested(WebResourceRequest& request) = 0;
  virtual bool has_new_window_handler() const = 0;
  virtual void new_window_requested(NewWindowRequest& request) = 0;
  virtual bool has_key_handler() const = 0;
  virtual void key_pressed(AcceleratorKey& key) = 0;
  virtual void download_starting(DownloadOperation operation) = 0;
  // A page's script dialog, already answered by the backend (see ScriptDialog).
  virtual void script_dialog(const ScriptDialog& dialog) = 0;

 protected:
  ~ViewSink() = default;
};

// Reports of one native window, implemented by the runtime.
class WindowSink {
 public:
  virtual void window_event(const WindowEvent& event) = 0;
  // The user or the desktop asked to close it: the runtime carries out the close (web views first, labels
  // freed, destroyed event). The backend does not destroy the window itself.
  virtual void close_requested() = 0;

 protected:
  ~WindowSink() = default;
};

class WindowNative {
 public:
  virtual ~WindowNative() = default;
  virtual PhysicalSize inner_size() = 0;
  virtual PhysicalPoint inner_position() = 0;
  virtual PhysicalPoint outer_position() = 0;
  virtual double scale_factor() = 0;
  virtual bool is_maximized() = 0;
  virtual void set_position(PhysicalPoint outer_top_left) = 0;
  virtual void set_inner_size(LogicalSize size) = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_ignore_cursor_events(bool ignore) = 0;
  // Tears the native window down (its views are already closed); no report follows.
  virtual void close() = 0;
};

class ViewNative {
 public:
  virtual ~ViewNative() = default;
  virtual std::string url() = 0;  // committed main-frame address
  // The address change the view still holds back from ViewSink::url_changed (a page moving its address
  // faster than the program hears of it, or a new document's address waiting for the document's own start),
  // taken off the view: given here, it is never told through the sink; none when none waits. Calls no sink.
  // For a command that takes the view's address for keeps (a closed tab to reopen, a bookmark): with it, the
  // program has the newest address the engine committed.
  virtual std::optional<std::string> take_held_url() = 0;
  virtual bool can_go_back() = 0;
  virtual bool can_go_forward() = 0;
  // The engine's title of the document shown (see TitleHook), "" when it has none of its own.
  virtual std::string title() = 0;
  // The icon last reported through ViewSink::icon_changed, no bytes before any.
  virtual std::vector<std::uint8_t> icon() = 0;
  // Carries out the move from the event loop; error when the web view is gone.
  virtual Result<void> history_move(HistoryMove move) = 0;
  // Starts the navigation from the event loop, so the navigation hook never runs inside this call.
  virtual Result<void> navigate(const std::string& url) = 0;
  virtual void eval(const std::string& script) = 0;
  // `done` from the event loop, "null" when the document goes away first.
  virtual void eval_with_result(const std::string& script,
                                std::function<void(std::string json_text)> done) = 0;
  // The same in a script world of the program's own: the document is shared, the page's globals and its
  // changes to built-ins (JSON, prototypes) are not.
  virtual void eval_isolated_with_result(const std::string& script,
                                         std::function<void(std::string json_text)> done) = 0;
  virtual void set_position(LogicalPoint position) = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual void focus() = 0;
  virtual void close() = 0;  // no report follows
  // The answer of one page API call.
  virtual void answer(std::uint64_t call_id, bool ok, const std::string& json_text) = 0;
  // One event to this document's listeners with these ids (a JSON array of numbers).
  virtual void deliver_event(const std::string& listener_ids_json, const std::string& event,
                             const std::string& json_text) = 0;
  // Adds a script run at the creation of every later document (main frame and frames); gives its id.
  virtual Result<std::string> add_document_script(const std::string& script) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Optional, on the thread that becomes the main thread, before the runtime exists: the platform's own
  // start, which needs nothing of the program but the local scheme's name, so the program may build its
  // state on other threads meanwhile. start() does it itself when it was not done. The
  // default does nothing.
  virtual void prepare(std::string_view local_scheme) { (void)local_scheme; }
  // Optional, in the process entry before anything else: one running program per application folder. Gives
  // the exit code with which this start ends when another process of the program holds the folder (it has
  // taken the start over, or does not answer); nothing when this process now holds the folder and starts.
  // The default holds nothing and always starts.
  virtual std::optional<int> hand_over_start() { return std::nullopt; }
  // On the thread that becomes the main thread, before the setup hook.
  virtual Result<void> start(detail::Runtime& runtime) = 0;
  // Runs the event loop until quit; gives the exit code.
  virtual int exec() = 0;
  virtual void quit(int code) = 0;
  // After the loop: release what start made (the runtime has closed every window).
  virtual void stop() = 0;

  // any thread: arrange for runtime.queue().drain() to be called on the main thread soon.
  virtual void wake_main() = 0;

  virtual Result<std::unique_ptr<WindowNative>> create_window(const WindowSpec& spec, NativeWindowId id,
                                                              WindowSink& sink) = 0;
  // `fill` = a popup's one web view, which fills its window (position and size then follow the window).
  virtual Result<std::unique_ptr<ViewNative>> create_view(WindowNative& window, const WebViewSpec& spec,
                                                          LogicalPoint position, LogicalSize size, bool fill,
                                                          ViewSink& sink) = 0;

  virtual std::optional<PhysicalPoint> cursor_position() = 0;  // any thread
  virtual bool left_button_down() = 0;                         // any thread
  virtual NativeWindowId top_level_at(PhysicalPoint point) = 0;
  // The work area of the screen that holds the point (the nearest screen when none does); none without
  // screens.
  virtual std::optional<WorkArea> work_area_at(PhysicalPoint point) = 0;
  virtual Result<void> open_path(const std::filesystem::path& path) = 0;
  virtual Result<void> reveal_path(const std::filesystem::path& path) = 0;
  virtual std::optional<std::filesystem::path> app_data_dir() = 0;  // any thread
};

}  // namespace shell
