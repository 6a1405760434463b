// The WebView2-shaped surface of a web view: the per-tab registrations of the program (resource requests,
// scripts at document creation, new-window requests, downloads, accelerator keys) keep WebView2's shape, so
// their algorithms and failure lines port unchanged.
//
// Main thread only: a NativeWebView is reached inside WebView::with_native, and the request objects live only
// for the duration of the handler call that receives them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/types.hpp"

namespace shell {

namespace detail {
class DownloadImpl;
class NativeSurface;
}  // namespace detail

// One network request of the web view's documents (every redirect hop again; local-origin requests too).
class WebResourceRequest {
 public:
  virtual Result<std::string> uri() const = 0;
  virtual Result<ResourceContext> context() const = 0;
  // WebView2 would answer with this response. The engine here cannot make up a response for an intercepted
  // request, so any response blocks it: the page sees a failed request, whatever the status.
  virtual Result<void> respond(int status, std::string_view reason, std::string_view headers) = 0;

 protected:
  ~WebResourceRequest() = default;
};

// A page asked for a new window (target links, window.open, modifier clicks).
class NewWindowRequest {
 public:
  virtual Result<std::string> uri() const = 0;
  // Whether the page asked while the user was acting on it (a click, a key): a script's request without
  // such a gesture is not the user's.
  virtual bool user_initiated() const = 0;
  // Which document of the web view asked: a number that grows with each page load of the web view.
  virtual std::uint64_t document() const = 0;
  // Handled: no window opens and the page gets no window object. Unhandled requests open a plain popup.
  virtual void set_handled(bool handled) = 0;

 protected:
  ~NewWindowRequest() = default;
};

// A page's script dialog: alert, confirm, prompt, or the "leave this page?" question of a page with a
// beforeunload handler. The engine's dialogs would stop the whole program until answered, so none is shown:
// the shell answers at once, before the handlers run (an alert returns, confirm gives false, prompt gives
// null, and the page is left), and the handlers only learn of it, to tell the user.
enum class ScriptDialogKind { alert, confirm, prompt, beforeunload };

class ScriptDialog {
 public:
  virtual ScriptDialogKind kind() const = 0;
  virtual std::string uri() const = 0;      // the asking page's origin
  virtual std::string message() const = 0;  // the page's text (empty for beforeunload)

 protected:
  ~ScriptDialog() = default;
};

// A dialog as both backends report it: answered already, so it carries only what the page asked.
class ScriptDialogRecord final : public ScriptDialog {
 public:
  ScriptDialogRecord(ScriptDialogKind kind, std::string uri, std::string message)
      : kind_(kind), uri_(std::move(uri)), message_(std::move(message)) {}
  ScriptDialogKind kind() const override { return kind_; }
  std::string uri() const override { return uri_; }
  std::string message() const override { return message_; }

 private:
  ScriptDialogKind kind_;
  std::string uri_, message_;
};

// A key pressed or released while the web view has the focus, before the page sees it.
class AcceleratorKey {
 public:
  virtual Result<KeyEventKind> kind() const = 0;
  virtual Result<std::uint32_t> virtual_key() const = 0;  // Windows virtual-key values
  // The state of the modifier at this key event (what GetKeyState's bit 15 reported on Windows).
  virtual bool modifier_down(Modifier modifier) const = 0;
  // Handled: neither the engine nor the page gets the key.
  virtual void set_handled(bool handled) = 0;

 protected:
  ~AcceleratorKey() = default;
};

// What resume() answers for a download that cannot go on.
inline constexpr std::string_view kCannotResume = "the download cannot be resumed";

// A running or finished download. A cheap shared handle; every method on the main thread only. The change
// handlers are called from the event loop, never inside pause/resume/cancel (the program holds its download
// map's lock across those calls).
class DownloadOperation {
 public:
  explicit DownloadOperation(std::shared_ptr<detail::DownloadImpl> impl);

  std::string uri() const;
  std::string mime_type() const;
  std::string result_file_path() const;         // at the start: the proposed path
  std::int64_t total_bytes_to_receive() const;  // -1 while unknown
  std::int64_t bytes_received() const;
  int state() const;  // DownloadState's numbers; 3 when the engine reports something else
  // Whether resume() would carry the download on now: a paused one, or one whose connection broke and that
  // the engine can pick up again; a cancelled, finished or running one, or one the engine gave up on, cannot
  // (resume() then answers an error and changes nothing).
  bool can_resume() const;

  Result<void> pause() const;
  Result<void> resume() const;
  Result<void> cancel() const;

  void on_state_changed(std::function<void()> handler) const;
  void on_bytes_received_changed(std::function<void()> handler) const;

  // A hold on the download that does not keep it alive, for its own change handlers: a handler holding the
  // operation itself would keep the download, and so itself, for the rest of the run. lock() gives the
  // operation while the engine (or anyone else) still holds it.
  class Weak {
   public:
    std::optional<DownloadOperation> lock() const;

   private:
    friend class DownloadOperation;
    std::weak_ptr<detail::DownloadImpl> impl_;
  };
  Weak weak() const;

  // The same download (the program keys its records by this identity).
  friend bool operator==(const DownloadOperation& a, const DownloadOperation& b) {
    return a.impl_ == b.impl_;
  }

 private:
  friend class detail::NativeSurface;  // tells a late handler's download what it missed
  std::shared_ptr<detail::DownloadImpl> impl_;
};

// Registrations last as long as the web view. Handlers run on the main thread, from the event loop.
class NativeWebView {
 public:
  virtual Result<void> add_web_resource_requested(
      std::function<Result<void>(WebResourceRequest&)> handler) = 0;
  // Runs `script` in every later document of the web view, top-level and frames, before the page's own
  // scripts. `completed` gets the script's id, or the error, from the event loop.
  virtual Result<void> add_script_to_execute_on_document_created(
      std::string script, std::function<void(Result<std::string>)> completed) = 0;
  virtual Result<void> add_new_window_requested(std::function<void(NewWindowRequest&)> handler) = 0;
  // The download goes on after the handlers, whatever they did.
  virtual Result<void> add_download_starting(std::function<Result<void>(DownloadOperation)> handler) = 0;
  virtual Result<void> add_accelerator_key_pressed(std::function<Result<void>(AcceleratorKey&)> handler) = 0;
  virtual Result<void> add_script_dialog_opening(std::function<void(const ScriptDialog&)> handler) = 0;

  virtual const std::string& label() const = 0;

 protected:
  ~NativeWebView() = default;
};

}  // namespace shell
