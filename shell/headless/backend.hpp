// The headless backend's native side: windows and web views as records, an event loop on a condition
// variable, and the desktop as values the test sets. Used through HeadlessDriver.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/backend.hpp"
#include "shell/headless/driver.hpp"

namespace shell::headless {

class HeadlessBackend;

// The record behind one window. The getters in this class body answer straight from info, which
// HeadlessDriver also changes on the main thread before it reports through sink. It holds backend
// and sink by reference, so both must outlive it.
class HWindow final : public WindowNative {
 public:
  // In backend(backend) the outer name is the member and the inner one the parameter; info is
  // moved in, so the caller's copy is spent.
  HWindow(HeadlessBackend& backend, WindowInfo info, WindowSink& sink)
      : backend(backend), info(std::move(info)), sink(sink) {}
  PhysicalSize inner_size() override;
  PhysicalPoint inner_position() override;
  PhysicalPoint outer_position() override { return info.outer_position; }
  double scale_factor() override { return info.scale_factor; }
  bool is_maximized() override { return info.maximized; }
  void set_position(PhysicalPoint p) override;
  void set_inner_size(LogicalSize s) override;
  void show() override;
  void focus() override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_ignore_cursor_events(bool ignore) override;
  void close() override;

  HeadlessBackend& backend;
  WindowInfo info;
  WindowSink& sink;
};

// The record behind one web view, with the same references and lifetime rule as HWindow. Its
// fields are public because the driver plays the engine by writing them directly, from tasks on
// the main thread.
class HView final : public ViewNative {
 public:
  HView(HeadlessBackend& backend, WebViewInfo info, ViewSink& sink)
      : backend(backend), info(std::move(info)), sink(sink) {}
  std::string url() override { return info.url; }
  // The exchange empties held_url while returning it, so a second call gives nullopt until
  // hold_url_change sets another one.
  std::optional<std::string> take_held_url() override { return std::exchange(held_url, std::nullopt); }
  bool can_go_back() override { return can_back; }
  bool can_go_forward() override { return can_forward; }
  std::string title() override { return info.title; }
  std::vector<std::uint8_t> icon() override { return info.icon; }
  Result<void> history_move(HistoryMove move) override;
  Result<void> navigate(const std::string& url) override;
  void eval(const std::string& script) override;
  void eval_with_result(const std::string& script, std::function<void(std::string)> done) override;
  void eval_isolated_with_result(const std::string& script, std::function<void(std::string)> done) override;
  void set_position(LogicalPoint position) override;
  void set_size(LogicalSize size) override;
  void focus() override;
  void close() override;
  void answer(std::uint64_t call_id, bool ok, const std::string& json_text) override;
  void deliver_event(const std::string& listener_ids_json, const std::string& event,
                     const std::string& json_text) override;
  Result<std::string> add_document_script(const std::string& script) override;

  HeadlessBackend& backend;
  WebViewInfo info;
  ViewSink& sink;
  // Plain values from set_history; loading pages through the driver does not change them.
  bool can_back = false;
  bool can_forward = false;
  // It is 0 until the first "started", so a popup asked for before any load carries document 0,
  // and one after two loads carries 2.
  std::uint64_t documents = 0;          // "started" reports so far
  std::optional<std::string> held_url;  // an address change not told yet (HeadlessDriver::hold_url_change)
  // Callbacks waiting for answer_eval, which takes from the front. New ones must go to the back,
  // or answers would reach the wrong script.
  std::deque<std::function<void(std::string)>> pending_evals;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(Options options) : options_(options) {}

  Result<void> start(detail::Runtime& runtime) override;
  int exec() override;
  void quit(int code) override;
  void stop() override {}
  void wake_main() override;

  Result<std::unique_ptr<WindowNative>> create_window(const WindowSpec& spec, NativeWindowId id,
                                                      WindowSink& sink) override;
  Result<std::unique_ptr<ViewNative>> create_view(WindowNative& window, const WebViewSpec& spec,
                                                  LogicalPoint position, LogicalSize size, bool fill,
                                                  ViewSink& sink) override;

  std::optional<PhysicalPoint> cursor_position() override;
  bool left_button_down() override;
  NativeWindowId top_level_at(PhysicalPoint point) override;
  std::optional<WorkArea> work_area_at(PhysicalPoint point) override;
  Result<void> open_path(const std::filesystem::path& path) override;
  Result<void> reveal_path(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> app_data_dir() override;

  // ---- for the driver ----
  detail::Runtime* runtime() const { return runtime_; }
  void log(std::string line);
  std::vector<std::string> log_copy();
  // Main thread only.
  HWindow* window(std::string_view label);
  // Null when no view has this label; the driver's with_view relies on that test. The pointer
  // holds good only within the current main-thread task, since a later one may close the view.
  HView* view(std::string_view label);
  // These pointers own nothing: create_window and create_view hand the objects out as unique_ptr.
  // An entry must be gone before its object is destroyed. std::less<> lets a string_view be looked
  // up without building a string.
  std::map<std::string, HWindow*, std::less<>> windows;
  std::map<std::string, HView*, std::less<>> views;

  // The answers of page API calls, by call id; read by the driver's thread.
  void record_answer(std::uint64_t call_id, std::string answer);
  // Blocks the calling thread for at most `wait`. Call it off the main thread, which has to stay
  // free to produce the answer.
  std::optional<std::string> wait_answer(std::uint64_t call_id, std::chrono::milliseconds wait);

  // The error of a refused creation of `label`, counting it down; none when it is allowed.
  std::optional<std::string> take_failing_build(const std::string& label);

  // The desktop (any thread).
  std::mutex desktop_mutex;
  // This field and the ones below it are written by the driver under desktop_mutex from the test's
  // thread, without passing through the main queue, so readers need the same lock.
  std::optional<PhysicalPoint> cursor;
  bool left_button = false;
  std::function<NativeWindowId(PhysicalPoint)> top_level_fn;
  std::vector<WorkArea> work_areas;
  // An optional, so that a test can also play a desktop that has no data directory.
  std::optional<std::string> data_dir = std::string("/tmp/tarvo-headless");
  // Creations the engine refuses: label → (how many more, error text).
  std::map<std::string, std::pair<int, std::string>, std::less<>> failing_builds;

  const Options& options() const { return options_; }

 private:
  Options options_;
  // Not owned. It starts null because the runtime takes the finished backend in its own
  // constructor, so the backend exists first.
  detail::Runtime* runtime_ = nullptr;

  std::mutex loop_mutex_;
  std::condition_variable loop_wake_;
  // A condition variable does not remember a notify that comes while nobody waits; a flag kept
  // under the mutex does.
  bool woken_ = false;
  // Empty is different from 0: 0 is a valid exit code.
  std::optional<int> quit_code_;

  // The log has its own lock because request_log reads it from the test's thread while the main
  // thread may be adding lines.
  std::mutex log_mutex_;
  std::vector<std::string> log_;

  std::mutex answers_mutex_;
  std::condition_variable answers_cv_;
  std::map<std::uint64_t, std::string> answers_;
};

}  // namespace shell::headless
