#include "shell/records.hpp"

#include "shell/native_surface.hpp"
#include "shell/runtime.hpp"

namespace shell::detail {

ViewRec::ViewRec(Runtime& rt, std::string label, std::string window_label)
    : rt(rt), label(std::move(label)), window_label(std::move(window_label)) {
  surface = std::make_unique<NativeSurface>(*this);
}

ViewRec::~ViewRec() = default;

bool ViewRec::navigation_starting(const std::string& url) {
  const bool allowed = !on_navigation || on_navigation(url);
  if (allowed) requested = url;
  return allowed;
}

void ViewRec::page_load(const std::string& url, PageLoadEvent event) {
  // A new document: the listeners belonged to the old one (a reloaded chrome registers again).
  if (event == PageLoadEvent::started) listeners.clear();
  if (!on_page_load) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_page_load(handle, url, event);
}

void ViewRec::title_changed(const std::string& title) {
  if (!on_title_changed) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_title_changed(handle, title);
}

void ViewRec::url_changed(const std::string& url) {
  if (!on_url_changed) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_url_changed(handle, url);
}

void ViewRec::icon_changed(const std::vector<std::uint8_t>& png) {
  if (!on_icon_changed) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_icon_changed(handle, png);
}

void ViewRec::render_process_gone() {
  if (!on_crashed) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_crashed(handle);
}

void ViewRec::invoke(const std::string& key, std::string command, InvokePayload payload,
                     std::uint64_t call_id) {
  rt.commands().dispatch(shared_from_this(), key, std::move(command), std::move(payload), call_id);
}

void ViewRec::resource_requested(WebResourceRequest& request) { surface->resource_requested(request); }
void ViewRec::script_dialog(const ScriptDialog& dialog) { surface->script_dialog(dialog); }
bool ViewRec::has_new_window_handler() const { return surface->has_new_window_handler(); }
void ViewRec::new_window_requested(NewWindowRequest& request) { surface->new_window_requested(request); }
bool ViewRec::has_key_handler() const { return surface->has_key_handler(); }
void ViewRec::key_pressed(AcceleratorKey& key) { surface->key_pressed(key); }
void ViewRec::download_starting(DownloadOperation operation) {
  surface->download_starting(std::move(operation));
}

void WindowRec::window_event(const WindowEvent& event) {
  // Backends report from their event loop, but a report may still come while a platform request runs
  // (a resize inside set_inner_size): the handlers always get it from the queue.
  auto self = shared_from_this();
  rt.queue().post(MainQueue::Kind::program, [self, event] {
    std::vector<std::function<void(const WindowEvent&)>> hs;
    {
      std::lock_guard lock(self->handlers_mutex);
      hs = self->handlers;
    }
    for (auto& h : hs) h(event);
    // Nothing comes after destroyed. A handler often holds the window's own handle (to close it), and the
    // two would keep each other alive.
    if (event.kind == WindowEventKind::destroyed) {
      std::lock_guard lock(self->handlers_mutex);
      self->handlers.clear();
    }
  });
}

void WindowRec::close_requested() {
  auto self = shared_from_this();
  rt.registry().mark_closing(self);
  rt.queue().post(MainQueue::Kind::platform, [self] { self->rt.close_window(self); });
}

}  // namespace shell::detail
