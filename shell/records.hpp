// The records behind the handles: one per window and per web view, shared by the handles, the registry and
// the queued work, and the sinks through which the backend reports on them. Internal to shell/ and its
// backends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/event_bus.hpp"

namespace shell::detail {

class Runtime;
class NativeSurface;

// A record's life: reserved by the build request, alive once the native object exists, closing once a close
// was requested, closed once it was carried out (or the build failed).
enum class Phase : int { pending = 0, alive = 1, closing = 2, closed = 3 };

struct ViewRec : ViewSink, std::enable_shared_from_this<ViewRec> {
  ViewRec(Runtime& rt, std::string label, std::string window_label);
  ~ViewRec();

  Runtime& rt;
  const std::string label;
  const std::string window_label;
  std::weak_ptr<struct WindowRec> window;
  std::atomic<Phase> phase{Phase::pending};

  // Main thread only from here on.
  std::unique_ptr<ViewNative> native;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  TitleHook on_title_changed;
  UrlHook on_url_changed;
  IconHook on_icon_changed;
  CrashHook on_crashed;
  std::vector<Listener> listeners;
  std::unique_ptr<NativeSurface> surface;
  // The address last asked for (WebView::requested_url).
  std::string requested;

  bool alive() const { return phase.load() == Phase::alive || phase.load() == Phase::closing; }

  // ViewSink
  bool navigation_starting(const std::string& url) override;
  void page_load(const std::string& url, PageLoadEvent event) override;
  void title_changed(const std::string& title) override;
  void url_changed(const std::string& url) override;
  void icon_changed(const std::vector<std::uint8_t>& png) override;
  void render_process_gone() override;
  void invoke(const std::string& key, std::string command, InvokePayload payload,
              std::uint64_t call_id) override;
  void resource_requested(WebResourceRequest& request) override;
  bool has_new_window_handler() const override;
  void new_window_requested(NewWindowRequest& request) override;
  bool has_key_handler() const override;
  void key_pressed(AcceleratorKey& key) override;
  void download_starting(DownloadOperation operation) override;
  void script_dialog(const ScriptDialog& dialog) override;
};

struct WindowRec : WindowSink, std::enable_shared_from_this<WindowRec> {
  WindowRec(Runtime& rt, std::string label, NativeWindowId id) : rt(rt), label(std::move(label)), id(id) {}

  Runtime& rt;
  const std::string label;
  const NativeWindowId id;
  std::atomic<Phase> phase{Phase::pending};

  std::mutex handlers_mutex;  // handlers are added from any thread
  std::vector<std::function<void(const WindowEvent&)>> handlers;

  // Main thread only.
  std::unique_ptr<WindowNative> native;
  std::vector<std::shared_ptr<ViewRec>> views;

  bool alive() const { return phase.load() == Phase::alive || phase.load() == Phase::closing; }

  // WindowSink
  void window_event(const WindowEvent& event) override;
  void close_requested() override;
};

}  // namespace shell::detail
