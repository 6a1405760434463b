/*
 * Turns handle calls into work on a shared record. Each handle holds the runtime and one record,
 * and the record's native object is reached only inside closures passed to the runtime's main
 * queue. Queries wait there for a value, while actions are sent as requests. Both look at the
 * record's atomic phase twice, once on the calling thread and again when the closure runs, because
 * a close may be carried out in between. Responders use the same queue to send a page its answer,
 * whereas download operations forward directly to their implementation.
 */
#include "shell/handles.hpp"

#include "shell/native_surface.hpp"
#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell {

using detail::Phase;
using detail::Runtime;

namespace {

// Built from the label alone, so the error can be made on either thread after the native object is
// gone.
Error gone_view(const std::string& label) { return Error{detail::cat("webview `", label, "` not found")}; }
Error gone_window(const std::string& label) { return Error{detail::cat("window `", label, "` not found")}; }

// A request for a record's native object on the main thread: error when it is gone by then.
template <class Rec, class Fn>
Result<void> on_native(Runtime& rt, const std::shared_ptr<Rec>& rec, Error (*gone)(const std::string&),
                       Fn fn) {
  // Early exit for a record already closed; it saves a queue entry but proves nothing about later,
  // so the closure checks again. A phase of closing still passes here, and the request then takes
  // its place in the queue behind the close.
  if (rec->phase.load() == Phase::closed) return std::unexpected(gone(rec->label));
  // The closure holds the record by shared_ptr, so the record outlives the handle that made the
  // call. The native object is not kept alive this way, which is why it is tested before fn
  // receives the record.
  return rt.queue().request([rec, gone, fn = std::move(fn)]() -> Result<void> {
    if (!rec->native || rec->phase.load() == Phase::closed) return std::unexpected(gone(rec->label));
    return fn(*rec);
  });
}

// The waiting counterpart of on_native: the same two checks, but the closure's value or error
// travels back to the caller through wait. T has to be named at the call, since it cannot be
// deduced from the arguments.
template <class T, class Rec, class Fn>
Result<T> query(Runtime& rt, const std::shared_ptr<Rec>& rec, Error (*gone)(const std::string&), Fn fn) {
  if (rec->phase.load() == Phase::closed) return std::unexpected(gone(rec->label));
  return rt.queue().wait<T>([rec, gone, fn = std::move(fn)]() -> Result<T> {
    if (!rec->native || rec->phase.load() == Phase::closed) return std::unexpected(gone(rec->label));
    return fn(*rec);
  });
}

}  // namespace

// ---- WebView ----

WebView::WebView(std::shared_ptr<detail::Runtime> rt, std::shared_ptr<detail::ViewRec> rec)
    : rt_(std::move(rt)), rec_(std::move(rec)) {}

// The reference points into the record, so it stays valid only while something, such as this
// handle, still owns that record.
const std::string& WebView::label() const { return rec_->label; }
std::string WebView::window_label() const { return rec_->window_label; }
App WebView::app() const { return App(rt_); }
bool WebView::is_closed() const { return rec_->phase.load() == Phase::closed; }

// The view refers to its window weakly, so this is empty once the window's record has been
// destroyed. A record can outlive its native window, so the handle returned may already report
// is_closed().
std::optional<Window> WebView::window() const {
  auto w = rec_->window.lock();
  if (!w) return std::nullopt;
  return Window(rt_, w);
}

Result<std::string> WebView::url() const {
  return query<std::string>(*rt_, rec_, gone_view,
                            [](detail::ViewRec& v) -> Result<std::string> { return v.native->url(); });
}

Result<std::optional<std::string>> WebView::take_held_url() const {
  return query<std::optional<std::string>>(
      *rt_, rec_, gone_view,
      [](detail::ViewRec& v) -> Result<std::optional<std::string>> { return v.native->take_held_url(); });
}

// Needs nothing from the native object, but still goes through query: navigate() writes the string
// on the main thread, and reading it there keeps the two from overlapping. The price is that a
// closed view gives an error instead of its last address.
Result<std::string> WebView::requested_url() const {
  return query<std::string>(*rt_, rec_, gone_view,
                            [](detail::ViewRec& v) -> Result<std::string> { return v.requested; });
}

Result<bool> WebView::can_go_back() const {
  return query<bool>(*rt_, rec_, gone_view,
                     [](detail::ViewRec& v) -> Result<bool> { return v.native->can_go_back(); });
}

Result<bool> WebView::can_go_forward() const {
  return query<bool>(*rt_, rec_, gone_view,
                     [](detail::ViewRec& v) -> Result<bool> { return v.native->can_go_forward(); });
}

Result<std::string> WebView::title() const {
  return query<std::string>(*rt_, rec_, gone_view,
                            [](detail::ViewRec& v) -> Result<std::string> { return v.native->title(); });
}

Result<std::vector<std::uint8_t>> WebView::icon() const {
  return query<std::vector<std::uint8_t>>(
      *rt_, rec_, gone_view,
      [](detail::ViewRec& v) -> Result<std::vector<std::uint8_t>> { return v.native->icon(); });
}

Result<void> WebView::history_move(HistoryMove move) const {
  return on_native(*rt_, rec_, gone_view,
                   [move](detail::ViewRec& v) { return v.native->history_move(move); });
}

Result<void> WebView::navigate(std::string_view url) const {
  // The view is copied into a string because the closure may run after the caller's buffer is
  // gone.
  return on_native(*rt_, rec_, gone_view, [url = std::string(url)](detail::ViewRec& v) {
    // Recorded before the native call, so code that runs during that call already sees the new
    // address. It also stays recorded when the native call returns an error.
    v.requested = url;
    return v.native->navigate(url);
  });
}

// Success means that the script was handed to the native view; the outcome of the script itself is
// not reported here.
Result<void> WebView::eval(std::string script) const {
  return on_native(*rt_, rec_, gone_view, [script = std::move(script)](detail::ViewRec& v) -> Result<void> {
    v.native->eval(script);
    return {};
  });
}

Result<void> WebView::eval_with_result(std::string script, std::function<void(std::string)> done) const {
  // Both the script and the callback are moved into the closure, so neither refers to the caller's
  // stack by the time the request runs.
  return on_native(*rt_, rec_, gone_view,
                   [script = std::move(script), done = std::move(done)](detail::ViewRec& v) -> Result<void> {
                     v.native->eval_with_result(script, done);
                     return {};
                   });
}

Result<void> WebView::eval_isolated_with_result(std::string script,
                                                std::function<void(std::string)> done) const {
  return on_native(*rt_, rec_, gone_view,
                   [script = std::move(script), done = std::move(done)](detail::ViewRec& v) -> Result<void> {
                     v.native->eval_isolated_with_result(script, done);
                     return {};
                   });
}

Result<void> WebView::set_position(LogicalPoint position) const {
  return on_native(*rt_, rec_, gone_view, [position](detail::ViewRec& v) -> Result<void> {
    v.native->set_position(position);
    return {};
  });
}

Result<void> WebView::set_size(LogicalSize size) const {
  return on_native(*rt_, rec_, gone_view, [size](detail::ViewRec& v) -> Result<void> {
    v.native->set_size(size);
    return {};
  });
}

Result<void> WebView::set_focus() const {
  return on_native(*rt_, rec_, gone_view, [](detail::ViewRec& v) -> Result<void> {
    v.native->focus();
    return {};
  });
}

// Marks the record as closing on the calling thread and leaves the real work to close_view on the
// main thread. A second call made before the first is carried out passes the closed check, so
// close_view can be reached twice for one record.
Result<void> WebView::close() const {
  if (rec_->phase.load() == Phase::closed) return std::unexpected(gone_view(rec_->label));
  // The label may be built again right after this request.
  Phase p = Phase::alive;
  // Exchanges instead of a plain store, so a record that became closed after the check above is
  // not set back to closing. A failed exchange writes the phase it found into p, which is why p is
  // set again before the second try.
  if (!rec_->phase.compare_exchange_strong(p, Phase::closing)) {
    p = Phase::pending;
    rec_->phase.compare_exchange_strong(p, Phase::closing);
  }
  // The closure gets its own strong reference to the runtime, because this handle may be destroyed
  // before the request runs.
  auto rt = rt_;
  return rt_->queue().request([rt, rec = rec_]() -> Result<void> {
    rt->close_view(rec);
    return {};
  });
}

// Uses post where the other actions use request, so fn is not run inline even when the caller is
// on the main thread. The caller only learns whether the work was accepted.
Result<void> WebView::with_native(std::function<void(NativeWebView&)> fn) const {
  if (rec_->phase.load() == Phase::closed) return std::unexpected(gone_view(rec_->label));
  // Program code: always from the event loop, in the order sent (never inside the caller's call).
  bool posted = rt_->queue().post(detail::MainQueue::Kind::program, [rec = rec_, fn = std::move(fn)] {
    // A view that closed while the work was queued skips fn without a report, since the caller has
    // long since received its result.
    if (rec->native && rec->phase.load() != Phase::closed) fn(*rec->surface);
  });
  // post returns false when the queue takes no more work, and fn will then not run.
  if (!posted) return std::unexpected(Error{"the application has ended"});
  return {};
}

// ---- Window ----

Window::Window(std::shared_ptr<detail::Runtime> rt, std::shared_ptr<detail::WindowRec> rec)
    : rt_(std::move(rt)), rec_(std::move(rec)) {}

const std::string& Window::label() const { return rec_->label; }
// Read straight from the record without the queue, so it also answers after the window is closed.
NativeWindowId Window::native_id() const { return rec_->id; }
bool Window::is_closed() const { return rec_->phase.load() == Phase::closed; }

Result<PhysicalSize> Window::inner_size() const {
  return query<PhysicalSize>(*rt_, rec_, gone_window, [](detail::WindowRec& w) -> Result<PhysicalSize> {
    return w.native->inner_size();
  });
}

Result<PhysicalPoint> Window::inner_position() const {
  return query<PhysicalPoint>(*rt_, rec_, gone_window, [](detail::WindowRec& w) -> Result<PhysicalPoint> {
    return w.native->inner_position();
  });
}

Result<PhysicalPoint> Window::outer_position() const {
  return query<PhysicalPoint>(*rt_, rec_, gone_window, [](detail::WindowRec& w) -> Result<PhysicalPoint> {
    return w.native->outer_position();
  });
}

Result<double> Window::scale_factor() const {
  return query<double>(*rt_, rec_, gone_window,
                       [](detail::WindowRec& w) -> Result<double> { return w.native->scale_factor(); });
}

Result<bool> Window::is_maximized() const {
  return query<bool>(*rt_, rec_, gone_window,
                     [](detail::WindowRec& w) -> Result<bool> { return w.native->is_maximized(); });
}

// Pastes a native call into a closure and sends it through on_native. The [=] capture copies the
// arguments the call names, so they are still valid when it runs later. It names rt_ and rec_, so
// it works only inside Window methods and is undefined again after the last of them.
#define TARVO_WINDOW_REQUEST(call)                                               \
  on_native(*rt_, rec_, gone_window, [=](detail::WindowRec& w) -> Result<void> { \
    w.native->call;                                                              \
    return {};                                                                   \
  })

Result<void> Window::set_position(PhysicalPoint p) const { return TARVO_WINDOW_REQUEST(set_position(p)); }
Result<void> Window::set_inner_size(LogicalSize s) const { return TARVO_WINDOW_REQUEST(set_inner_size(s)); }
Result<void> Window::show() const { return TARVO_WINDOW_REQUEST(show()); }
Result<void> Window::set_focus() const { return TARVO_WINDOW_REQUEST(focus()); }
Result<void> Window::minimize() const { return TARVO_WINDOW_REQUEST(minimize()); }
Result<void> Window::maximize() const { return TARVO_WINDOW_REQUEST(maximize()); }
Result<void> Window::unmaximize() const { return TARVO_WINDOW_REQUEST(unmaximize()); }
Result<void> Window::set_ignore_cursor_events(bool ignore) const {
  return TARVO_WINDOW_REQUEST(set_ignore_cursor_events(ignore));
}

#undef TARVO_WINDOW_REQUEST

// As with a web view, the mark is made at once and the closing is queued, but here the mark goes
// through the registry. The order matters: marking inside the queued closure would come too late
// for a build that follows directly.
Result<void> Window::close() const {
  if (rec_->phase.load() == Phase::closed) return std::unexpected(gone_window(rec_->label));
  rt_->registry().mark_closing(rec_);  // "close X, then build X" from one task
  auto rt = rt_;
  return rt_->queue().request([rt, rec = rec_]() -> Result<void> {
    rt->close_window(rec);
    return {};
  });
}

void Window::on_event(std::function<void(const WindowEvent&)> handler) const {
  // Handlers can be added from other threads, so the list is changed only under its mutex. The
  // phase is not looked at: adding to a closed window reports no error.
  std::lock_guard lock(rec_->handlers_mutex);
  rec_->handlers.push_back(std::move(handler));
}

Result<WebView> Window::add_child(WebViewSpec spec, LogicalPoint position, LogicalSize size) const {
  // A quick refusal on the calling thread; the window may still close after it, so the runtime's
  // add_child has the final word.
  if (rec_->phase.load() == Phase::closed) return std::unexpected(gone_window(rec_->label));
  return rt_->add_child(rec_, std::move(spec), position, size);
}

// ---- Responder ----

Responder::Responder(std::shared_ptr<detail::ResponderState> state) : state_(std::move(state)) {}
Responder::~Responder() = default;

// A moved-from shared_ptr is null, so a responder whose state was handed on reports false without
// touching it.
bool Responder::pending() const { return state_ && !state_->used.load(); }

namespace {
void answer(const std::shared_ptr<detail::ResponderState>& state, bool ok, std::string json) {
  // exchange returns the old value, so of two racing answers one sees false and continues while
  // the other sees true and stops. The flag is spent even if the runtime or page turns out to be
  // gone below.
  if (!state || state->used.exchange(true)) return;
  // The state refers to the runtime weakly, so a responder that is kept for long does not hold the
  // application's runtime alive.
  auto rt = state->rt.lock();
  if (!rt) return;
  (void)rt->queue().request(
      [view = state->view, id = state->call_id, ok, json = std::move(json)]() -> Result<void> {
        // The closure carries the weak reference and locks it only on the main thread, so a
        // waiting answer does not prolong the life of the view's record.
        auto v = view.lock();
        if (v && v->native && v->phase.load() != Phase::closed) v->native->answer(id, ok, json);
        return {};  // a page that is gone gets nothing
      });
}
}  // namespace

// Callable only on an rvalue, as in std::move(r).resolve(text). state_ itself is not moved out, so
// pending() afterwards turns false through the used flag.
void Responder::resolve(std::string json_text) && { answer(state_, true, std::move(json_text)); }
void Responder::reject(std::string json_value) && { answer(state_, false, std::move(json_value)); }
// Quotes the text first, so the plain text hei reaches the page as the JSON string "hei"; reject
// expects its argument to be JSON already.
void Responder::reject_text(std::string_view text) && { answer(state_, false, detail::json_string(text)); }

// ---- DownloadOperation ----

DownloadOperation::DownloadOperation(std::shared_ptr<detail::DownloadImpl> impl) : impl_(std::move(impl)) {}
// These getters and the actions after them call the implementation on the calling thread; nothing
// here queues them or checks a phase.
std::string DownloadOperation::uri() const { return impl_->uri(); }
std::string DownloadOperation::mime_type() const { return impl_->mime_type(); }
std::string DownloadOperation::result_file_path() const { return impl_->result_file_path(); }
std::int64_t DownloadOperation::total_bytes_to_receive() const { return impl_->total_bytes_to_receive(); }
std::int64_t DownloadOperation::bytes_received() const { return impl_->bytes_received(); }
int DownloadOperation::state() const { return impl_->state(); }
bool DownloadOperation::can_resume() const { return impl_->can_resume(); }
Result<void> DownloadOperation::pause() const { return impl_->pause(); }
Result<void> DownloadOperation::resume() const { return impl_->resume(); }
Result<void> DownloadOperation::cancel() const { return impl_->cancel(); }
void DownloadOperation::on_state_changed(std::function<void()> h) const {
  impl_->add_state_handler(std::move(h));
}
void DownloadOperation::on_bytes_received_changed(std::function<void()> h) const {
  impl_->add_bytes_handler(std::move(h));
}
// Meant for callbacks that need the operation: if the implementation stores a handler that
// captures a strong DownloadOperation, the two keep each other alive.
DownloadOperation::Weak DownloadOperation::weak() const {
  Weak w;
  w.impl_ = impl_;
  return w;
}
std::optional<DownloadOperation> DownloadOperation::Weak::lock() const {
  // Locking once and testing the result avoids a gap in which the last owner could let go between
  // a test and the use.
  auto impl = impl_.lock();
  if (!impl) return std::nullopt;
  return DownloadOperation(std::move(impl));
}

}  // namespace shell
