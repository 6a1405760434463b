// Cheap, copyable handles to windows and web views, and the command request a page sends.
//
// Any thread may call a handle method. The six rules (shell/README.md) decide when the work happens:
//   W  the caller waits for the main thread (queries, creating a child web view);
//   Q  queued for the main thread in one FIFO queue, the caller goes on at once (builds, moves, resizes,
//      show/close/focus, eval, navigate, with_native); a failure found later on the main thread is dropped;
//   on the main thread both run inline, after the queued platform requests, and return their errors.
// A handle whose window or web view has been closed answers every call with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/native.hpp"
#include "shell/types.hpp"

namespace shell {

namespace detail {
class Runtime;
struct WindowRec;
struct ViewRec;
struct ResponderState;
}  // namespace detail

class App;
class Window;

class WebView {
 public:
  WebView(std::shared_ptr<detail::Runtime> rt, std::shared_ptr<detail::ViewRec> rec);

  const std::string& label() const;      // no wait
  std::string window_label() const;      // the window holding it; no wait
  std::optional<Window> window() const;  // no wait
  App app() const;
  bool is_closed() const;  // no wait: its close has been carried out (or it never came to exist)

  Result<std::string> url() const;  // W: the committed address at this moment
  // W: the address change the platform still holds back from the url hook, taken off the web view (see
  // ViewNative::take_held_url): the hook will not be told it; none when none waits. Runs no program code
  // (the hook neither, on any thread): the caller records the address itself where the hook would have.
  Result<std::optional<std::string>> take_held_url() const;
  // W: the address this web view was last asked to load (its page at creation, a navigate() request, or a
  // navigation its hook let start), committed or not. A view made a moment ago has no committed address
  // yet, but has this one.
  Result<std::string> requested_url() const;
  Result<bool> can_go_back() const;     // W: the engine's own session history
  Result<bool> can_go_forward() const;  // W
  // W: the engine's title of the document shown, capped as the engine caps it; "" when the page has none.
  Result<std::string> title() const;
  // W: the page's icon as last told to the icon hook (see IconHook); no bytes when it has none.
  Result<std::vector<std::uint8_t>> icon() const;
  // Q: back, forward or reload through the web view's own navigation (see HistoryMove).
  Result<void> history_move(HistoryMove move) const;

  Result<void> navigate(std::string_view url) const;  // Q
  Result<void> eval(std::string script) const;        // Q: runs in the document current when carried out
  // Q. `done` gets the script's value as JSON text (a string result arrives as a JSON string literal; null
  // when the document went away), on the main thread. It must not block.
  Result<void> eval_with_result(std::string script, std::function<void(std::string json_text)> done) const;
  // Q. The same, in a script world of the program's own that shares the document with the page but none of
  // its script state: what the page did to its globals and built-ins (JSON, Array.prototype, …) is not seen
  // there, and nothing defined there reaches the page.
  Result<void> eval_isolated_with_result(std::string script,
                                         std::function<void(std::string json_text)> done) const;
  Result<void> set_position(LogicalPoint position) const;  // Q, logical pixels in the window
  Result<void> set_size(LogicalSize size) const;           // Q
  Result<void> set_focus() const;                          // Q
  Result<void> close() const;  // Q; the label is free once the close is carried out
  // Q. Runs `fn` on the main thread with the WebView2-shaped surface; error when the web view is gone.
  Result<void> with_native(std::function<void(NativeWebView&)> fn) const;

  friend bool operator==(const WebView& a, const WebView& b) { return a.rec_ == b.rec_; }

 private:
  friend class detail::Runtime;
  std::shared_ptr<detail::Runtime> rt_;
  std::shared_ptr<detail::ViewRec> rec_;
};

class Window {
 public:
  Window(std::shared_ptr<detail::Runtime> rt, std::shared_ptr<detail::WindowRec> rec);

  const std::string& label() const;  // no wait
  NativeWindowId native_id() const;  // no wait; stable from the build request on
  bool is_closed() const;            // no wait

  Result<PhysicalSize> inner_size() const;       // W
  Result<PhysicalPoint> inner_position() const;  // W: top-left of the client area on the screen
  Result<PhysicalPoint> outer_position() const;  // W: top-left of the whole window rectangle
  Result<double> scale_factor() const;           // W
  Result<bool> is_maximized() const;             // W

  Result<void> set_position(PhysicalPoint outer_top_left) const;  // Q
  Result<void> set_inner_size(LogicalSize size) const;            // Q
  Result<void> show() const;                                      // Q
  Result<void> close() const;       // Q; the window's close handling (its web views first, then destroyed)
  Result<void> set_focus() const;   // Q
  Result<void> minimize() const;    // Q
  Result<void> maximize() const;    // Q
  Result<void> unmaximize() const;  // Q
  Result<void> set_ignore_cursor_events(bool ignore) const;  // Q

  // Adds a handler for this window's events; called on the main thread from the event loop.
  void on_event(std::function<void(const WindowEvent&)> handler) const;

  // W: creates a child web view at a logical position and size, shown on top of the others. The label is
  // reserved at once; a duplicate label or a window that is gone is an error.
  Result<WebView> add_child(WebViewSpec spec, LogicalPoint position, LogicalSize size) const;

  friend bool operator==(const Window& a, const Window& b) { return a.rec_ == b.rec_; }

 private:
  friend class detail::Runtime;
  std::shared_ptr<detail::Runtime> rt_;
  std::shared_ptr<detail::WindowRec> rec_;
};

// The answer of one command request. Used exactly once, from any thread; an answer for a page that is gone
// is dropped. Move-only.
class Responder {
 public:
  explicit Responder(std::shared_ptr<detail::ResponderState> state);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Compact JSON text, handed to the page byte for byte.
  void resolve(std::string json_text) &&;
  // The failure as JSON text (the program's error texts travel as JSON strings: "\"vindu finnes ikke\"").
  void reject(std::string json_value) &&;
  // The failure as plain text, written as a JSON string.
  void reject_text(std::string_view text) &&;
  // False once resolve or reject was called (or for a moved-from responder).
  bool pending() const;

 private:
  std::shared_ptr<detail::ResponderState> state_;
};

// A byte payload (an ArrayBuffer or typed array given to invoke) instead of a JSON value.
using InvokeBytes = std::vector<std::uint8_t>;
using InvokePayload = std::variant<std::string /*JSON text, verbatim*/, InvokeBytes>;

// A command request from a page that passed the access check; handed to the command handler on the main
// thread. The handler takes the responder (std::move(req.responder)) when it handles the command.
struct InvokeRequest {
  std::string command;  // exactly as the page sent it
  InvokePayload payload;
  WebView caller;  // the calling web view (its window, the app)
  Responder responder;
};

}  // namespace shell
