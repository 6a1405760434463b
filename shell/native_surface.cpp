#include "shell/native_surface.hpp"

#include "shell/runtime.hpp"

namespace shell::detail {

Result<void> NativeSurface::add_web_resource_requested(std::function<Result<void>(WebResourceRequest&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  resource_handlers_.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_script_to_execute_on_document_created(
    std::string script, std::function<void(Result<std::string>)> completed) {
  if (!view_.alive() || !view_.native) return fail("the webview is gone");
  auto id = view_.native->add_document_script(script);
  if (completed) {
    // The completion comes from the event loop, like WebView2's.
    view_.rt.queue().post(MainQueue::Kind::program,
                          [completed = std::move(completed), id = std::move(id)] { completed(id); });
  }
  return {};
}

Result<void> NativeSurface::add_new_window_requested(std::function<void(NewWindowRequest&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  new_window_handlers_.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_download_starting(std::function<Result<void>(DownloadOperation)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  download_handlers_.push_back(h);
  if (!early_downloads_.empty()) {
    // The handler sees each of them as a start; a state report after it brings what changed since (a
    // download that has ended meanwhile reports nothing more of itself).
    view_.rt.queue().post(MainQueue::Kind::program, [h = std::move(h), early = early_downloads_] {
      for (const auto& operation : early) {
        (void)h(operation);
        operation.impl_->notify_state_changed();
      }
    });
  }
  return {};
}

Result<void> NativeSurface::add_accelerator_key_pressed(std::function<Result<void>(AcceleratorKey&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  key_handlers_.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_script_dialog_opening(std::function<void(const ScriptDialog&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  dialog_handlers_.push_back(std::move(h));
  return {};
}

const std::string& NativeSurface::label() const { return view_.label; }

void NativeSurface::resource_requested(WebResourceRequest& request) {
  // Called for every request a page makes, so the handlers run where they are, uncopied (a copy of each,
  // with all it holds, per request would cost more than the check). One added meanwhile waits for the
  // next request.
  const std::size_t n = resource_handlers_.size();
  for (std::size_t i = 0; i < n; ++i) (void)resource_handlers_[i](request);
}

void NativeSurface::new_window_requested(NewWindowRequest& request) {
  auto handlers = new_window_handlers_;
  for (auto& h : handlers) h(request);
}

void NativeSurface::key_pressed(AcceleratorKey& key) {
  auto handlers = key_handlers_;
  for (auto& h : handlers) (void)h(key);
}

void NativeSurface::download_starting(DownloadOperation operation) {
  view_.rt.track_download(operation.impl_);
  if (download_handlers_.empty()) {
    early_downloads_.push_back(std::move(operation));
    return;
  }
  auto handlers = download_handlers_;
  for (auto& h : handlers) (void)h(operation);
}

void NativeSurface::script_dialog(const ScriptDialog& dialog) {
  auto handlers = dialog_handlers_;
  for (auto& h : handlers) h(dialog);
}

void NativeSurface::release() {
  resource_handlers_.clear();
  new_window_handlers_.clear();
  download_handlers_.clear();
  early_downloads_.clear();
  key_handlers_.clear();
  dialog_handlers_.clear();
}

// ---- downloads: the change notifications behind DownloadOperation's handlers ----

void DownloadImpl::notify_state_changed() {
  auto hs = state_handlers_;
  for (auto& h : hs) h();
}

void DownloadImpl::notify_bytes_received_changed() {
  auto hs = bytes_handlers_;
  for (auto& h : hs) h();
}

}  // namespace shell::detail
