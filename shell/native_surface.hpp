// The WebView2-shaped surface behind WebView::with_native: the handlers the program adds for one web view,
// and their runs when the backend reports. Internal to shell/ and its backends.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/native.hpp"

namespace shell::detail {

struct ViewRec;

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
  Result<void> add_script_dialog_opening(std::function<void(const ScriptDialog&)> handler) override;
  const std::string& label() const override;

  // The record's reports (ViewSink), main thread: every handler added so far, in order; a handler may add
  // another, which runs from the next report on.
  void resource_requested(WebResourceRequest& request);
  bool has_new_window_handler() const { return !new_window_handlers_.empty(); }
  void new_window_requested(NewWindowRequest& request);
  bool has_key_handler() const { return !key_handlers_.empty(); }
  void key_pressed(AcceleratorKey& key);
  void download_starting(DownloadOperation operation);
  void script_dialog(const ScriptDialog& dialog);
  // Main, once the event loop has ended: every handler goes, and the downloads kept for a late handler.
  // Handlers often hold the App or handles of their own web view, which would keep this record and the
  // runtime alive for ever.
  void release();

 private:
  ViewRec& view_;
  // A deque: a handler added while another runs leaves that one where it is.
  std::deque<std::function<Result<void>(WebResourceRequest&)>> resource_handlers_;
  std::vector<std::function<void(NewWindowRequest&)>> new_window_handlers_;
  std::vector<std::function<Result<void>(DownloadOperation)>> download_handlers_;
  // Downloads the web view started before any download handler was added: its first page may turn into a
  // download before the program, on another thread, has attached its handlers. Each handler added later hears
  // of them, once, from the event loop.
  std::vector<DownloadOperation> early_downloads_;
  std::vector<std::function<Result<void>(AcceleratorKey&)>> key_handlers_;
  std::vector<std::function<void(const ScriptDialog&)>> dialog_handlers_;
};

}  // namespace shell::detail
