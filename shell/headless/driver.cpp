/*
 * Lets a test's thread play the web engine and the desktop against a runtime that runs on a thread
 * of its own. HeadlessDriver::start builds that runtime and blocks until its loop turns or has
 * ended. Page, window and download calls are posted to the main queue, find their record by label
 * there, change it and report through its sink, while the caller waits. Desktop values and refused
 * creations are instead written directly under desktop_mutex. The answer to a page API call comes
 * back through the backend under its call id, awaited on the caller's thread.
 */
#include "shell/headless/driver.hpp"

#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

#include "shell/headless/backend.hpp"
#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell::headless {

namespace {

// A resource request as the program's handler sees it. The outcome stays "pass" unless respond is
// called; a second respond replaces the first.
class HRequest final : public WebResourceRequest {
 public:
  HRequest(std::string uri, ResourceContext context) : uri_(std::move(uri)), context_(context) {}
  Result<std::string> uri() const override { return uri_; }
  Result<ResourceContext> context() const override { return context_; }
  // The body is dropped and only status and reason are kept: 404 with "Not Found" becomes "respond
  // 404 Not Found".
  Result<void> respond(int status, std::string_view reason, std::string_view) override {
    outcome = detail::cat("respond ", status, " ", reason);
    return {};
  }
  std::string outcome = "pass";

 private:
  std::string uri_;
  ResourceContext context_;
};

// A popup request that lives on the stack of fire_new_window. The handler must decide before it
// returns, because handled is read right after the call.
class HNewWindow final : public NewWindowRequest {
 public:
  HNewWindow(std::string uri, bool gesture, std::uint64_t document)
      : uri_(std::move(uri)), gesture_(gesture), document_(document) {}
  Result<std::string> uri() const override { return uri_; }
  bool user_initiated() const override { return gesture_; }
  std::uint64_t document() const override { return document_; }
  void set_handled(bool h) override { handled = h; }
  bool handled = false;

 private:
  std::string uri_;
  bool gesture_;
  std::uint64_t document_;
};

// A key press with its modifiers fixed at construction, so the program's answer does not depend on
// a real keyboard. Like HNewWindow, it is read back as soon as the sink returns.
class HKey final : public AcceleratorKey {
 public:
  HKey(KeyEventKind kind, std::uint32_t vk, bool control, bool shift, bool alt)
      : kind_(kind), vk_(vk), control_(control), shift_(shift), alt_(alt) {}
  Result<KeyEventKind> kind() const override { return kind_; }
  Result<std::uint32_t> virtual_key() const override { return vk_; }
  bool modifier_down(Modifier m) const override {
    switch (m) {
      case Modifier::control:
        return control_;
      case Modifier::shift:
        return shift_;
      case Modifier::menu:
        return alt_;
    }
    // Reached only by a value outside the three cases; without it the function could end without a
    // result.
    return false;
  }
  void set_handled(bool h) override { handled = h; }
  bool handled = false;

 private:
  KeyEventKind kind_;
  std::uint32_t vk_;
  bool control_, shift_, alt_;
};

}  // namespace

// The engine's side of a download: what the program may ask and what the test reports.
class HDownload final : public detail::DownloadImpl {
 public:
  // The total comes from the test; the bytes received start at 0 and change only through
  // set_received.
  HDownload(detail::Runtime& rt, std::string uri, std::string mime, std::string path, std::int64_t total)
      : rt_(rt), uri_(std::move(uri)), mime_(std::move(mime)), path_(std::move(path)), total_(total) {}
  std::string uri() const override { return uri_; }
  std::string mime_type() const override { return mime_; }
  std::string result_file_path() const override { return path_; }
  std::int64_t total_bytes_to_receive() const override { return total_; }
  std::int64_t bytes_received() const override { return received_; }
  // Completed wins over the other flags, so a cancel after completion still reads as completed. A
  // pause reads as interrupted: after pause() the state is interrupted with can_resume() true, and
  // after resume() it is in_progress again.
  int state() const override {
    if (completed_) return static_cast<int>(DownloadState::completed);
    if (interrupted_ || paused_ || cancelled_) return static_cast<int>(DownloadState::interrupted);
    return static_cast<int>(DownloadState::in_progress);
  }
  Result<void> pause() override {
    return call("pause", [this] { paused_ = true; });
  }
  // Only a paused download goes on; a cancelled, interrupted or completed one stays as it is.
  bool can_resume() const override { return paused_ && !cancelled_ && !interrupted_ && !completed_; }
  Result<void> resume() override {
    // A refused resume is still added to calls, so the test sees that the program asked. No flag
    // changes and no notification is posted.
    if (!can_resume()) {
      calls.emplace_back("resume");
      return fail(std::string(kCannotResume));
    }
    return call("resume", [this] { paused_ = false; });
  }
  Result<void> cancel() override {
    return call("cancel", [this] { cancelled_ = true; });
  }

  // The test's reports (main thread, from the event loop).
  void set_received(std::int64_t b) {
    // Stored before the notification, so a handler that reads bytes_received() gets the new value.
    // complete and interrupt keep the same order.
    received_ = b;
    notify_bytes_received_changed();
  }
  void set_total(std::int64_t b) { total_ = b; }
  void complete() {
    // This flag and interrupted_ are never cleared, so can_resume stays false from then on.
    completed_ = true;
    notify_state_changed();
  }
  void interrupt() {
    interrupted_ = true;
    notify_state_changed();
  }
  // What the program asked for, in order, including resumes that were refused. Touched on the main
  // thread; Download::calls copies it there.
  std::vector<std::string> calls;

 private:
  template <class F>
  Result<void> call(const char* name, F change) {
    // The request is recorded and the flag changed at once, so state() is already new when pause()
    // returns, while the handler hears of it from a later task.
    calls.emplace_back(name);
    change();
    // Like the engine: the change is reported afterwards, never inside the call.
    auto self = std::static_pointer_cast<HDownload>(shared_from_this_());
    // The task holds a shared_ptr, so the download lives until the notification has run even if
    // the program drops its handle meanwhile.
    rt_.queue().post(detail::MainQueue::Kind::program, [self] { self->notify_state_changed(); });
    return {};
  }
  // Gives null if weak_self was not set, and the posted task would then call through a null
  // pointer.
  std::shared_ptr<DownloadImpl> shared_from_this_() { return weak_self.lock(); }

 public:
  // Filled in by start_download, because no shared_ptr to the object exists yet inside its
  // constructor. It is weak because a download that owned itself would never be freed.
  std::weak_ptr<DownloadImpl> weak_self;

 private:
  detail::Runtime& rt_;
  std::string uri_, mime_, path_;
  std::int64_t total_ = -1;
  std::int64_t received_ = 0;
  bool paused_ = false, cancelled_ = false, completed_ = false, interrupted_ = false;
};

// What the test's thread and the main thread share. The mutex guards started, exit_code and the
// handing over of rt; backend is set before the thread starts and not changed after that.
struct HeadlessDriver::State {
  HeadlessBackend* backend = nullptr;
  std::shared_ptr<detail::Runtime> rt;
  std::thread main;
  std::mutex mutex;
  std::condition_variable cv;
  // Set from inside the loop, or when run() has returned, so start() wakes in both cases.
  bool started = false;
  std::optional<int> exit_code;
  // Call ids, counted from 1. Atomic, so calls from several threads get different ids.
  std::atomic<std::uint64_t> next_call{1};
};

std::unique_ptr<HeadlessDriver> HeadlessDriver::start(AppBuilder builder, PagePolicy policy,
                                                      Options options) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<HeadlessDriver> driver(new HeadlessDriver());
  driver->s_ = std::make_unique<State>();
  // The hook and the thread keep this raw pointer. It stays valid because State is on the heap and
  // the destructor joins the thread before s_ is released.
  State* s = driver->s_.get();
  auto backend = std::make_unique<HeadlessBackend>(options);
  // Taken before the unique_ptr moves into the thread and on into the runtime, which owns the
  // backend from then on.
  s->backend = backend.get();
  // The setup hook runs before the loop: the driver learns of the runtime from a first managed step.
  auto parts = std::move(builder).take();
  auto setup = std::move(parts.setup);
  parts.setup = [s, setup = std::move(setup)](App& app) -> Result<void> {
    // A builder without a setup hook counts as a success.
    Result<void> r = setup ? setup(app) : Result<void>{};
    // The loop runs once the queue is first drained; "started" is announced from inside it.
    if (r)
      app.post_main([s] {
        std::lock_guard lock(s->mutex);
        s->started = true;
        s->cv.notify_all();
      });
    // After a failure nothing was posted to announce the start; start() is then woken by the end
    // of the thread below.
    return r;
  };
  s->main = std::thread(
      [s, parts = std::move(parts), policy = std::move(policy), backend = std::move(backend)]() mutable {
        auto rt = std::make_shared<detail::Runtime>(std::move(policy), std::move(parts), std::move(backend));
        {
          // rt is published before run(), so it is set by the time start() returns. The block
          // gives the lock up again first: run() leads to the task that sets started, which takes
          // the same mutex on this thread and would deadlock.
          std::lock_guard lock(s->mutex);
          s->rt = rt;
        }
        int code = rt->run();
        std::lock_guard lock(s->mutex);
        s->exit_code = code;
        // Needed when the setup hook failed and the loop never announced itself; otherwise it is
        // already true.
        s->started = true;
        s->cv.notify_all();
      });
  std::unique_lock lock(s->mutex);
  // The predicate covers a notify that came before this wait, as well as spurious wakeups.
  s->cv.wait(lock, [s] { return s->started; });
  return driver;
}

HeadlessDriver::~HeadlessDriver() {
  // s_ is null only if start() threw while allocating State.
  if (!s_) return;
  bool running;
  {
    std::lock_guard lock(s_->mutex);
    // Read under the lock, but exit() is called after letting go of it, because the main thread
    // needs the same mutex to store its exit code.
    running = !s_->exit_code.has_value();
  }
  if (running) s_->rt->exit(0);
  // The thread uses *s_ to its last line, so it must be joined before the members go; destroying a
  // joinable std::thread would also terminate the process.
  if (s_->main.joinable()) s_->main.join();
}

App HeadlessDriver::app() const { return App(s_->rt); }

detail::Runtime& HeadlessDriver::runtime() const { return *s_->rt; }

std::optional<int> HeadlessDriver::exit_code() const {
  std::lock_guard lock(s_->mutex);
  return s_->exit_code;
}

int HeadlessDriver::wait_for_exit() {
  std::unique_lock lock(s_->mutex);
  // Has no time limit. Returns at once when the code is already there, and may be called again.
  s_->cv.wait(lock, [this] { return s_->exit_code.has_value(); });
  return *s_->exit_code;
}

// Blocks until fn has run, which is why callers in this file can capture their locals by
// reference. Must not be called on the main thread: it would wait for a task that only that thread
// can run.
void HeadlessDriver::run_on_main(std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (!s_->rt->queue().post(detail::MainQueue::Kind::program, [fn = std::move(fn), done] {
        fn();
        done->set_value();
      })) {
    // fn has not run, so callers keep the value they started with: false in with_view, true in
    // fire_navigation.
    return;  // the loop has ended
  }
  try {
    future.get();
  } catch (const std::future_error&) {
  }
}

bool HeadlessDriver::workers_idle() const { return s_->rt->idle_workers(); }

void HeadlessDriver::idle() {
  // Counts quiet passes in a row. If the first pass is quiet and the second finds a worker busy,
  // the count drops from 1 to 0 and two new quiet passes are needed.
  int quiet = 0;
  while (quiet < 2) {
    // An empty task: once it has run, what was queued ahead of it has run too.
    run_on_main([] {});
    // The three questions are asked one after another, not at one instant, so work may slip from
    // one place to another between them. The second pass is there to catch that.
    if (s_->rt->queue().empty() && s_->rt->idle_workers() && s_->rt->idle_timer()) {
      ++quiet;
    } else {
      quiet = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // With the loop ended nothing more will be carried out, and waiting for quiet could go on
    // forever.
    if (exit_code()) return;
  }
}

// ---- the web engine ----

namespace {
// Runs fn with the named native web view on main; false when there is none.
template <class Fn>
bool with_view(HeadlessDriver& d, HeadlessBackend* b, std::string_view label, Fn fn) {
  // The lookup and fn share one task, so no other task can close the view between them. It stays
  // false when the label is unknown or the loop has ended.
  bool found = false;
  d.run_on_main([&] {
    if (HView* v = b->view(label)) {
      found = true;
      fn(*v);
    }
  });
  return found;
}
}  // namespace

void HeadlessDriver::set_page_url(std::string_view webview, std::string url) {
  // Changes the record alone: no sink call, and held_url and documents stay as they are.
  with_view(*this, s_->backend, webview, [&](HView& v) { v.info.url = url; });
}

void HeadlessDriver::set_history(std::string_view webview, bool can_go_back, bool can_go_forward) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    v.can_back = can_go_back;
    v.can_forward = can_go_forward;
  });
}

void HeadlessDriver::fail_builds(std::string label, int count, std::string text) {
  // Goes straight to the shared table instead of through the main queue, so the refusal is in
  // place when this returns, even if the main thread is busy.
  std::lock_guard lock(s_->backend->desktop_mutex);
  // A count of 0 or less lifts a refusal. A new count replaces the old one: 2 followed by 3 leaves
  // 3, not 5.
  if (count <= 0) {
    s_->backend->failing_builds.erase(label);
  } else {
    s_->backend->failing_builds[std::move(label)] = {count, std::move(text)};
  }
}

std::optional<std::string> HeadlessDriver::invoke_with_key(std::string_view webview, std::string key,
                                                           std::string_view command, std::string json,
                                                           std::chrono::milliseconds wait) {
  // The id is taken on the calling thread so that the same number goes to the sink and to
  // wait_answer.
  std::uint64_t id = s_->next_call++;
  bool found = with_view(*this, s_->backend, webview, [&](HView& v) {
    v.sink.invoke(key, std::string(command), InvokePayload(std::move(json)), id);
  });
  // Without a view no answer can come, so return now instead of sitting out the whole wait.
  if (!found) return std::nullopt;
  // Waits after the posted task has ended, which leaves the main thread free for a command that
  // answers later.
  return s_->backend->wait_answer(id, wait);
}

std::optional<std::string> HeadlessDriver::invoke(std::string_view webview, std::string_view command,
                                                  std::string json, std::chrono::milliseconds wait) {
  // The key is read from the runtime at each call, as a page's own API would carry it.
  return invoke_with_key(webview, s_->rt->commands().invoke_key(), command, std::move(json), wait);
}

std::optional<std::string> HeadlessDriver::invoke_bytes(std::string_view webview, std::string_view command,
                                                        std::vector<std::uint8_t> bytes,
                                                        std::chrono::milliseconds wait) {
  std::uint64_t id = s_->next_call++;
  bool found = with_view(*this, s_->backend, webview, [&](HView& v) {
    // The same path as a JSON call; only the payload is built from raw bytes.
    v.sink.invoke(s_->rt->commands().invoke_key(), std::string(command), InvokePayload(std::move(bytes)), id);
  });
  if (!found) return std::nullopt;
  return s_->backend->wait_answer(id, wait);
}

std::optional<std::string> HeadlessDriver::listen(std::string_view webview, std::string_view event,
                                                  bool own) {
  // json_string quotes the event name, so a quote or backslash in it cannot break the JSON around
  // it.
  std::string args = detail::cat(R"({"event":)", detail::json_string(event), R"(,"own":)", own, "}");
  return invoke(webview, "shell:event|listen", std::move(args));
}

bool HeadlessDriver::fire_navigation(std::string_view webview, std::string url) {
  // Stays true when there is no such view, so load() then also returns true although nothing was
  // loaded.
  bool answer = true;
  with_view(*this, s_->backend, webview, [&](HView& v) { answer = v.sink.navigation_starting(url); });
  return answer;
}

void HeadlessDriver::fire_page_load(std::string_view webview, std::string url, PageLoadEvent event) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    if (event == PageLoadEvent::started) {
      // A change held back goes with the new document's start, as the engine's does.
      const bool moved = v.info.url != url || v.held_url;
      // moved must be worked out before these writes. Say hold_url_change committed address B:
      // info.url is B already, so a "started" for B shows no difference, and only held_url tells
      // that the program has not heard of it.
      v.info.url = url;
      v.info.title.clear();
      // Counted before the hooks run, so a popup fired later belongs to the new document.
      ++v.documents;
      // Cleared before url_changed, so a hook that calls take_held_url does not get the older
      // address as well.
      v.held_url.reset();
      // Loading the address already shown, with nothing held back, skips this and reports only the
      // page load.
      if (moved) v.sink.url_changed(url);
    }
    // Comes after url_changed, so on a "started" the program knows the address first. A "finished"
    // gets here without changing the record.
    v.sink.page_load(url, event);
  });
}

void HeadlessDriver::fire_title_changed(std::string_view webview, std::string title) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    // The record goes first, so a handler that asks the view for its title gets the new one. The
    // icon and address reports follow the same order.
    v.info.title = title;
    v.sink.title_changed(title);
  });
}

void HeadlessDriver::fire_icon_changed(std::string_view webview, std::vector<std::uint8_t> png) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    v.info.icon = png;
    v.sink.icon_changed(png);
  });
}

void HeadlessDriver::fire_url_changed(std::string_view webview, std::string url) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    v.info.url = url;
    // The report below is newer than a held change, which must not be handed out after it.
    v.held_url.reset();
    v.sink.url_changed(url);
  });
}

void HeadlessDriver::hold_url_change(std::string_view webview, std::string url) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    // Copied here and moved on the next line; the other order would store an emptied string. A
    // second hold replaces the first, so only the latest address is kept.
    v.info.url = url;
    v.held_url = std::move(url);
  });
}

void HeadlessDriver::fire_crash(std::string_view webview) {
  // The record stays in place, with its address and title as they were.
  with_view(*this, s_->backend, webview, [&](HView& v) { v.sink.render_process_gone(); });
}

bool HeadlessDriver::load(std::string_view webview, std::string url) {
  // A refusal ends here, with no address committed and no document counted. The steps are separate
  // tasks, so work the program posts from one hook can run before the next.
  if (!fire_navigation(webview, url)) return false;
  fire_page_load(webview, url, PageLoadEvent::started);
  fire_page_load(webview, url, PageLoadEvent::finished);
  return true;
}

std::string HeadlessDriver::fire_resource_request(std::string_view webview, std::string uri,
                                                  ResourceContext context) {
  std::string outcome = "pass";
  with_view(*this, s_->backend, webview, [&](HView& v) {
    // Lives only for this call, so the program has to respond before its hook returns.
    HRequest request(std::move(uri), context);
    v.sink.resource_requested(request);
    outcome = request.outcome;
  });
  return outcome;
}

bool HeadlessDriver::fire_new_window(std::string_view webview, std::string uri, bool gesture) {
  bool handled = false;
  with_view(*this, s_->backend, webview, [&](HView& v) {
    HNewWindow request(uri, gesture, v.documents);
    // Without a handler the request stays unhandled and ends up as a popup line in the log.
    if (v.sink.has_new_window_handler()) v.sink.new_window_requested(request);
    handled = request.handled;
    // The uri is still needed here, which is why the request was given a copy.
    if (!handled) s_->backend->log(detail::cat("popup ", uri));
  });
  return handled;
}

void HeadlessDriver::fire_script_dialog(std::string_view webview, ScriptDialogKind kind, std::string uri,
                                        std::string message) {
  with_view(*this, s_->backend, webview, [&](HView& v) {
    const ScriptDialogRecord dialog(kind, std::move(uri), std::move(message));
    v.sink.script_dialog(dialog);
  });
}

bool HeadlessDriver::fire_key(std::string_view webview, KeyEventKind kind, std::uint32_t virtual_key,
                              bool control, bool shift, bool alt) {
  bool handled = false;
  with_view(*this, s_->backend, webview, [&](HView& v) {
    HKey key(kind, virtual_key, control, shift, alt);
    // Without a handler the key counts as not handled.
    if (v.sink.has_key_handler()) v.sink.key_pressed(key);
    handled = key.handled;
  });
  return handled;
}

Download HeadlessDriver::start_download(std::string_view webview, std::string uri, std::string mime_type,
                                        std::string path, std::int64_t total_bytes) {
  auto impl = std::make_shared<HDownload>(*s_->rt, std::move(uri), std::move(mime_type), std::move(path),
                                          total_bytes);
  // Must come before the program sees the download: a pause from inside the starting hook already
  // needs it.
  impl->weak_self = impl;
  DownloadOperation op(impl);
  // The hook has finished before the Download is returned, so a cancel made in it already shows in
  // calls(). With no such view the test still gets a Download, but the program is not told.
  with_view(*this, s_->backend, webview, [&](HView& v) { v.sink.download_starting(op); });
  // impl travels as shared_ptr<void> because the header does not know HDownload; the control block
  // still destroys it as the right type. The Download keeps a plain pointer to this driver and
  // must not be used after it is gone.
  return Download(this, op, impl);
}

bool HeadlessDriver::answer_eval(std::string_view webview, std::string json_text) {
  bool answered = false;
  with_view(*this, s_->backend, webview, [&](HView& v) {
    if (v.pending_evals.empty()) return;
    auto done = std::move(v.pending_evals.front());
    // Removed before it is called, because done may ask for another evaluation and so change the
    // queue. The view is not touched after done, which may also close it.
    v.pending_evals.pop_front();
    answered = true;
    done(json_text);
  });
  return answered;
}

std::size_t HeadlessDriver::pending_evals(std::string_view webview) {
  // Also 0 when there is no such view.
  std::size_t n = 0;
  with_view(*this, s_->backend, webview, [&](HView& v) { n = v.pending_evals.size(); });
  return n;
}

// ---- downloads ----

namespace {
// A Download's engine side is always the HDownload start_download made.
HDownload& impl_of(const std::shared_ptr<void>& impl) { return *static_cast<HDownload*>(impl.get()); }
}  // namespace

void Download::set_bytes_received(std::int64_t bytes) const {
  // Runs as a main-thread task, so the program's progress handler has returned by the time the
  // test goes on.
  driver_->run_on_main([&] { impl_of(impl_).set_received(bytes); });
}
void Download::set_total_bytes(std::int64_t bytes) const {
  driver_->run_on_main([&] { impl_of(impl_).set_total(bytes); });
}
void Download::complete() const {
  driver_->run_on_main([&] { impl_of(impl_).complete(); });
}
void Download::interrupt() const {
  driver_->run_on_main([&] { impl_of(impl_).interrupt(); });
}
std::vector<std::string> Download::calls() const {
  std::vector<std::string> out;
  // Copied on the main thread, where the program's calls append to the list. The result is empty
  // if the loop has ended.
  driver_->run_on_main([&] { out = impl_of(impl_).calls; });
  return out;
}

// ---- the desktop ----

void HeadlessDriver::set_cursor(std::optional<PhysicalPoint> point) {
  // The desktop setters only take the lock and post nothing, so a new value counts from the next
  // time it is read, and no window is told.
  std::lock_guard lock(s_->backend->desktop_mutex);
  s_->backend->cursor = point;
}

void HeadlessDriver::set_left_button(bool down) {
  std::lock_guard lock(s_->backend->desktop_mutex);
  s_->backend->left_button = down;
}

void HeadlessDriver::set_top_level_at(std::function<NativeWindowId(PhysicalPoint)> fn) {
  std::lock_guard lock(s_->backend->desktop_mutex);
  // Replaces the earlier function as a whole. It may be called after this returns, so what it
  // captures must live on.
  s_->backend->top_level_fn = std::move(fn);
}

void HeadlessDriver::set_work_areas(std::vector<WorkArea> areas) {
  std::lock_guard lock(s_->backend->desktop_mutex);
  s_->backend->work_areas = std::move(areas);
}

void HeadlessDriver::set_app_data_dir(std::optional<std::string> dir) {
  std::lock_guard lock(s_->backend->desktop_mutex);
  s_->backend->data_dir = std::move(dir);
}

namespace {
template <class Fn>
void with_window(HeadlessDriver& d, HeadlessBackend* b, std::string_view label, Fn fn) {
  // An unknown label is passed over silently, so acting on a closed window does nothing.
  d.run_on_main([&] {
    if (HWindow* w = b->window(label)) fn(*w);
  });
}
}  // namespace

void HeadlessDriver::resize(std::string_view window, PhysicalSize size) {
  with_window(*this, s_->backend, window, [&](HWindow& w) {
    // The record keeps logical units while the event carries the physical size: 1920x1080 at a
    // scale of 1.5 is stored as 1280x720. The scale must not be 0.
    w.info.inner_size = LogicalSize{size.width / w.info.scale_factor, size.height / w.info.scale_factor};
    w.sink.window_event(WindowEvent::resized(size));
  });
}

void HeadlessDriver::move(std::string_view window, PhysicalPoint p) {
  with_window(*this, s_->backend, window, [&](HWindow& w) {
    w.info.outer_position = p;
    w.sink.window_event(WindowEvent::moved(p));
  });
}

void HeadlessDriver::activate(std::string_view window) {
  with_window(*this, s_->backend, window, [&](HWindow& w) {
    // Other windows keep their focused flag; a test that moves the focus calls deactivate on the
    // old one itself.
    w.info.focused = true;
    w.sink.window_event(WindowEvent::focus(true));
  });
}

void HeadlessDriver::deactivate(std::string_view window) {
  with_window(*this, s_->backend, window, [&](HWindow& w) {
    w.info.focused = false;
    w.sink.window_event(WindowEvent::focus(false));
  });
}

void HeadlessDriver::request_close(std::string_view window) {
  // Only asks. The record is not changed here, and whether the window closes is up to the program.
  with_window(*this, s_->backend, window, [&](HWindow& w) { w.sink.close_requested(); });
}

// ---- what the program asked for ----

std::optional<WindowInfo> HeadlessDriver::window_info(std::string_view label) {
  std::optional<WindowInfo> out;
  // A copy taken on the main thread, so it is a snapshot that later requests do not change; it
  // stays empty when no window has the label.
  with_window(*this, s_->backend, label, [&](HWindow& w) { out = w.info; });
  return out;
}

std::optional<WebViewInfo> HeadlessDriver::webview_info(std::string_view label) {
  std::optional<WebViewInfo> out;
  with_view(*this, s_->backend, label, [&](HView& v) { out = v.info; });
  return out;
}

std::vector<std::string> HeadlessDriver::request_log() {
  run_on_main([] {});  // what is queued before this call is carried out first
  // Work that the queued tasks post in turn may still be missing; call idle() first to include it.
  // The log can also be read after the loop has ended.
  return s_->backend->log_copy();
}

}  // namespace shell::headless
