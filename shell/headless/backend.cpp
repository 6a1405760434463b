/*
 * Implements the windows, web views and desktop queries in memory: calls update an info struct and
 * mostly append a line to a shared log, and no real window appears. The runtime owns the objects
 * through the unique_ptrs returned by the create functions, while the backend's windows and views
 * maps hold raw pointers that close() removes. Those maps are used without a lock, so their users
 * must stay on one thread; the log, answers, desktop state and loop flags each have a mutex.
 * start() must come before exec(), which drains the runtime's queue after each wake until quit()
 * sets a code.
 */
#include "shell/headless/backend.hpp"

#include <cmath>

#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell::headless {

namespace {
// Clamps below zero before the unsigned cast and rounds halves away from zero: 333 at scale 1.5 is
// 499.5 and gives 500, while -10 gives 0.
std::uint32_t to_physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::lround(std::max(0.0, logical * scale)));
}
}  // namespace

// ---- windows ----

PhysicalSize HWindow::inner_size() {
  return PhysicalSize{to_physical(info.inner_size.width, info.scale_factor),
                      to_physical(info.inner_size.height, info.scale_factor)};
}

// Only a title bar separates the inner from the outer origin; there are no side borders. With a
// bar of 30, an outer position of 100,50 gives 100,80, or 100,50 without decorations.
PhysicalPoint HWindow::inner_position() {
  PhysicalPoint p = info.outer_position;
  if (info.spec.decorations) p.y += backend.options().title_bar_height;
  return p;
}

void HWindow::set_position(PhysicalPoint p) {
  info.outer_position = p;
  backend.log(detail::cat("position ", info.spec.label, " ", p.x, ",", p.y));
  // The sink is called inside this call, after the new position is stored, so a handler that asks
  // for the position gets the new one.
  sink.window_event(WindowEvent::moved(p));
}

// Takes logical pixels but reports physical ones: 400x300 at scale 2 sends a resized event of
// 800x600. The view is looked up by the window's own label, so only a view sharing that label
// follows the window; children with other labels keep their size.
void HWindow::set_inner_size(LogicalSize s) {
  info.inner_size = s;
  backend.log(detail::cat("inner-size ", info.spec.label, " ", s.width, "x", s.height));
  // A popup's one web view fills its window.
  if (auto it = backend.views.find(info.spec.label); it != backend.views.end()) it->second->info.size = s;
  sink.window_event(WindowEvent::resized(inner_size()));
}

void HWindow::show() {
  info.visible = true;
  backend.log(detail::cat("show ", info.spec.label));
}

void HWindow::focus() {
  info.focused = true;
  backend.log(detail::cat("focus ", info.spec.label));
}

void HWindow::minimize() {
  info.minimized = true;
  backend.log(detail::cat("minimize ", info.spec.label));
}

// Only the flag changes. The stored size and position stay as they were and no resized event is
// sent, which is why unmaximize has nothing to restore.
void HWindow::maximize() {
  info.maximized = true;
  backend.log(detail::cat("maximize ", info.spec.label));
}

void HWindow::unmaximize() {
  info.maximized = false;
  backend.log(detail::cat("unmaximize ", info.spec.label));
}

void HWindow::set_ignore_cursor_events(bool ignore) {
  info.ignore_cursor_events = ignore;
  backend.log(detail::cat("ignore-cursor ", info.spec.label, " ", ignore));
}

void HWindow::close() {
  backend.log(detail::cat("close ", info.spec.label));
  auto it = backend.windows.find(info.spec.label);
  // The label may already belong to a newer window. Comparing the pointer keeps a late close of
  // the old window from removing the new window's entry.
  if (it != backend.windows.end() && it->second == this) backend.windows.erase(it);
}

// ---- web views ----

Result<void> HView::navigate(const std::string& url) {
  // The only test is for a colon, so about:blank passes and example.com is refused. A refused
  // address is neither recorded nor logged.
  if (url.find(':') == std::string::npos) return fail(detail::cat("invalid URL: ", url));
  // Only the request is recorded; info.url keeps its value.
  info.navigations.push_back(url);
  backend.log(detail::cat("navigate ", info.label, " ", url));
  return {};
}

Result<void> HView::history_move(HistoryMove move) {
  info.history_moves.push_back(move);
  const char* name = move == HistoryMove::back      ? "back"
                     : move == HistoryMove::forward ? "forward"
                     : move == HistoryMove::reload  ? "reload"
                                                    : "reload-uncached";
  backend.log(detail::cat("history ", info.label, " ", name));
  return {};
}

void HView::eval(const std::string& script) {
  info.evaluated.push_back(script);
  backend.log(detail::cat("eval ", info.label, " ", script));
}

// No script runs here. The callback is parked in pending_evals, and close() answers whatever is
// still parked there.
void HView::eval_with_result(const std::string& script, std::function<void(std::string)> done) {
  info.evaluated.push_back(script);
  backend.log(detail::cat("eval-result ", info.label, " ", script));
  pending_evals.push_back(std::move(done));
}

void HView::eval_isolated_with_result(const std::string& script, std::function<void(std::string)> done) {
  info.evaluated.push_back(script);
  // Isolated scripts go into both lists, so evaluated keeps the overall order and
  // evaluated_isolated tells which ones were isolated.
  info.evaluated_isolated.push_back(script);
  backend.log(detail::cat("eval-isolated ", info.label, " ", script));
  pending_evals.push_back(std::move(done));
}

void HView::set_position(LogicalPoint p) {
  info.position = p;
  backend.log(detail::cat("move ", info.label, " ", p.x, ",", p.y));
}

void HView::set_size(LogicalSize s) {
  info.size = s;
  backend.log(detail::cat("size ", info.label, " ", s.width, "x", s.height));
}

void HView::focus() {
  info.focused = true;
  backend.log(detail::cat("focus-view ", info.label));
}

void HView::close() {
  backend.log(detail::cat("close-view ", info.label));
  // Pending script results get null, from the event loop (the program may hold locks around close()).
  auto* rt = backend.runtime();
  // Each callback is moved into its own queue entry, so it runs after close() has returned and no
  // longer depends on this view.
  for (auto& done : pending_evals) {
    rt->queue().post(detail::MainQueue::Kind::program, [done = std::move(done)] { done("null"); });
  }
  // The loop leaves moved-from functions behind; clearing them keeps a second close from posting
  // those.
  pending_evals.clear();
  auto it = backend.views.find(info.label);
  // The same identity test as for windows: a newer view built under this label keeps its entry.
  if (it != backend.views.end() && it->second == this) backend.views.erase(it);
}

void HView::answer(std::uint64_t call_id, bool ok, const std::string& json_text) {
  backend.log(detail::cat("answer ", info.label, " ", call_id));
  // The prefix keeps success and failure apart in one string: a resolved 5 is stored as ok:5, a
  // rejected one as err:5. wait_answer hands out this form.
  backend.record_answer(call_id, (ok ? "ok:" : "err:") + json_text);
}

// Events are only collected in info.events, without a log line; the first argument is not used.
void HView::deliver_event(const std::string&, const std::string& event, const std::string& json_text) {
  info.events.push_back(DeliveredEvent{event, json_text});
}

Result<std::string> HView::add_document_script(const std::string& script) {
  info.document_scripts.push_back(script);
  backend.log(detail::cat("script ", info.label));
  // The count is taken after the push, so the first script of a view labelled main gets the id
  // main-script-1.
  return detail::cat(info.label, "-script-", info.document_scripts.size());
}

// ---- the backend ----

Result<void> HeadlessBackend::start(detail::Runtime& runtime) {
  // A plain pointer, not ownership: the runtime must outlive the loop and every view close that
  // posts to its queue.
  runtime_ = &runtime;
  return {};
}

int HeadlessBackend::exec() {
  while (true) {
    {
      std::unique_lock lock(loop_mutex_);
      // The predicate looks at the flags before sleeping, so a wake or quit that came before the
      // wait is not lost. Quit is tested first, so a set code ends the loop without another drain.
      loop_wake_.wait(lock, [this] { return woken_ || quit_code_.has_value(); });
      if (quit_code_) return *quit_code_;
      // Cleared before the drain, so a wake that arrives during it leads to one more pass instead
      // of being wiped out.
      woken_ = false;
    }
    // Runs outside the lock because drained work may itself call quit() or wake_main(), which take
    // the same mutex.
    runtime_->queue().drain();
  }
}

void HeadlessBackend::quit(int code) {
  std::lock_guard lock(loop_mutex_);
  // The first code wins: quit(0) followed by quit(3) makes exec() return 0. The code is not reset
  // here, so calling exec() again returns at once.
  if (!quit_code_) quit_code_ = code;
  loop_wake_.notify_all();
}

void HeadlessBackend::wake_main() {
  std::lock_guard lock(loop_mutex_);
  woken_ = true;
  loop_wake_.notify_all();
}

Result<std::unique_ptr<WindowNative>> HeadlessBackend::create_window(const WindowSpec& spec, NativeWindowId,
                                                                     WindowSink& sink) {
  // Refusal comes before anything is stored, so a failed build leaves no window entry behind.
  if (auto refused = take_failing_build(spec.label)) return fail(*refused);
  WindowInfo info;
  info.spec = spec;
  info.spec.webview.reset();
  info.outer_position = spec.position.value_or(options_.default_position);
  info.inner_size = spec.inner_size;
  info.scale_factor = options_.scale_factor;
  info.visible = spec.visible;
  // A window built hidden does not count as focused, even if its spec asks for focus.
  info.focused = spec.focused && spec.visible;
  info.ignore_cursor_events = spec.ignore_cursor_events;
  auto w = std::make_unique<HWindow>(*this, std::move(info), sink);
  // The map gets a raw pointer while the caller receives ownership, so close() has to run before
  // the object is destroyed or the entry would dangle.
  windows[spec.label] = w.get();
  log(detail::cat("build ", spec.label));
  return w;
}

Result<std::unique_ptr<ViewNative>> HeadlessBackend::create_view(WindowNative& window,
                                                                 const WebViewSpec& spec,
                                                                 LogicalPoint position, LogicalSize size,
                                                                 bool fill, ViewSink& sink) {
  if (auto refused = take_failing_build(spec.label)) return fail(*refused);
  // Requires a window made by this backend; the cast is unchecked.
  auto& hw = static_cast<HWindow&>(window);
  WebViewInfo info;
  info.label = spec.label;
  info.window_label = hw.info.spec.label;
  // With fill the given position and size are ignored: the view starts at the origin and takes the
  // window's logical inner size.
  info.position = fill ? LogicalPoint{} : position;
  info.size = fill ? hw.info.inner_size : size;
  // The page must already be an ExternalUrl; std::get throws std::bad_variant_access for any other
  // alternative.
  info.url = std::get<ExternalUrl>(spec.page).url;
  info.focused = spec.focused;
  // Logged before info is moved into the view, since its strings cannot be relied on afterwards.
  log(detail::cat("view ", spec.label, " in ", info.window_label, " ", info.position.x, ",", info.position.y,
                  " ", info.size.width, "x", info.size.height));
  auto v = std::make_unique<HView>(*this, std::move(info), sink);
  views[spec.label] = v.get();
  return v;
}

// Each entry holds how many builds to refuse and the error text. A count of 2 refuses two builds
// of that label, the second erasing the entry, and the third succeeds. A count of zero or less
// refuses nothing.
std::optional<std::string> HeadlessBackend::take_failing_build(const std::string& label) {
  std::lock_guard lock(desktop_mutex);
  const auto it = failing_builds.find(label);
  if (it == failing_builds.end() || it->second.first <= 0) return std::nullopt;
  // Copied first, because the erase below destroys the stored text.
  std::string text = it->second.second;
  if (--it->second.first == 0) failing_builds.erase(it);
  log(detail::cat("refuse ", label));
  return text;
}

std::optional<PhysicalPoint> HeadlessBackend::cursor_position() {
  std::lock_guard lock(desktop_mutex);
  return cursor;
}

bool HeadlessBackend::left_button_down() {
  std::lock_guard lock(desktop_mutex);
  return left_button;
}

// Right and bottom edges are exclusive: an area at x 0 with width 1920 covers 0 to 1919, so
// adjoining areas do not both claim a point. A point outside all of them falls back to the first
// area.
std::optional<WorkArea> HeadlessBackend::work_area_at(PhysicalPoint point) {
  std::lock_guard lock(desktop_mutex);
  if (work_areas.empty()) return std::nullopt;
  for (const WorkArea& a : work_areas) {
    if (point.x >= a.rect.x && point.x < a.rect.x + a.rect.width && point.y >= a.rect.y &&
        point.y < a.rect.y + a.rect.height) {
      return a;
    }
  }
  return work_areas.front();
}

NativeWindowId HeadlessBackend::top_level_at(PhysicalPoint point) {
  std::function<NativeWindowId(PhysicalPoint)> fn;
  {
    std::lock_guard lock(desktop_mutex);
    // Copied under the lock but called after it is released, so the function may itself use calls
    // that take desktop_mutex.
    fn = top_level_fn;
  }
  return fn ? fn(point) : NativeWindowId::none;
}

// Nothing is opened; the log line is the only effect, and the call succeeds for any path.
Result<void> HeadlessBackend::open_path(const std::filesystem::path& path) {
  log(detail::cat("open ", path.string()));
  return {};
}

Result<void> HeadlessBackend::reveal_path(const std::filesystem::path& path) {
  log(detail::cat("reveal ", path.string()));
  return {};
}

std::optional<std::filesystem::path> HeadlessBackend::app_data_dir() {
  std::lock_guard lock(desktop_mutex);
  if (!data_dir) return std::nullopt;
  return std::filesystem::path(*data_dir);
}

void HeadlessBackend::log(std::string line) {
  std::lock_guard lock(log_mutex_);
  log_.push_back(std::move(line));
}

std::vector<std::string> HeadlessBackend::log_copy() {
  std::lock_guard lock(log_mutex_);
  return log_;
}

// The pointer is borrowed from the map and is good only until the window's owner destroys it; an
// unknown label gives null.
HWindow* HeadlessBackend::window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

HView* HeadlessBackend::view(std::string_view label) {
  auto it = views.find(label);
  return it == views.end() ? nullptr : it->second;
}

void HeadlessBackend::record_answer(std::uint64_t call_id, std::string answer) {
  std::lock_guard lock(answers_mutex_);
  answers_[call_id] = std::move(answer);
  // Wakes all waiters, since each may be waiting for a different call id and checks for its own.
  answers_cv_.notify_all();
}

std::optional<std::string> HeadlessBackend::wait_answer(std::uint64_t call_id,
                                                        std::chrono::milliseconds wait) {
  std::unique_lock lock(answers_mutex_);
  // Returns at once if the answer is already there, so it may be recorded before anyone waits. A
  // timeout gives an empty result.
  if (!answers_cv_.wait_for(lock, wait, [&] { return answers_.contains(call_id); })) return std::nullopt;
  auto answer = std::move(answers_[call_id]);
  // An answer is handed out once; waiting again for the same id times out unless a new one is
  // recorded.
  answers_.erase(call_id);
  return answer;
}

}  // namespace shell::headless
