#include "shell/runtime.hpp"

#include <cstdio>

#include "shell/native_surface.hpp"
#include "shell/text.hpp"

namespace shell::detail {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string page_address(const Page& page, const PagePolicy& policy) {
  if (const auto* app_page = std::get_if<AppPage>(&page)) {
    std::string_view path = app_page->path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return detail::cat(policy.scheme, "://", policy.host, "/", path);
  }
  return std::get<ExternalUrl>(page).url;
}

}  // namespace

bool is_local_origin(std::string_view url, std::string_view scheme, std::string_view host) {
  // scheme ":" "//" authority, where the authority is the local host itself: no user, no port.
  auto colon = url.find(':');
  if (colon == std::string_view::npos || lower(url.substr(0, colon)) != lower(scheme)) return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  return lower(authority) == lower(host);
}

Runtime::Runtime(PagePolicy policy, AppBuilder::Parts parts, std::unique_ptr<Backend> backend)
    : policy_(std::move(policy)),
      backend_(std::move(backend)),
      commands_(*this, std::move(parts.handler)),
      setup_(std::move(parts.setup)),
      another_start_(std::move(parts.another_start)),
      updater_(std::move(parts.updater)),
      queue_(*backend_),
      registry_(*this),
      states_(std::move(parts.states)),
      events_(*this) {}

Runtime::~Runtime() {
  ending_.request_stop();
  timer_.stop();
  pool_.stop();
}

int Runtime::run() {
  queue_.claim_main_thread();
  if (auto started = backend_->start(*this); !started) {
    std::fprintf(stderr, "[shell] could not start: %s\n", started.error().text.c_str());
    return 101;
  }
  int code = 0;
  bool setup_ok = true;
  if (updater_ && policy_.context) {
    std::weak_ptr<Runtime> weak = weak_from_this();
    updater_->attach(*policy_.context, [weak](int exit_code) {
      if (auto self = weak.lock()) self->exit(exit_code);
    });
  }
  if (setup_) {
    App handle = app();
    if (auto r = setup_(handle); !r) {
      std::fprintf(stderr, "[shell] setup failed: %s\n", r.error().text.c_str());
      setup_ok = false;
      code = 101;
    }
  }
  if (setup_ok) {
    loop_running_ = true;
    backend_->wake_main();  // what setup and early tasks queued
    code = backend_->exec();
    loop_running_ = false;
  }
  // Tear-down: long work on the workers stops at its next step, so that the process, which holds the
  // application folder until it ends, ends soon; no more requests; what is still queued is dropped
  // (waiters get "the application has ended").
  ending_.request_stop();
  queue_.stop_accepting();
  timer_.stop();
  const auto windows = registry_.all_windows();
  const auto views = registry_.all_views();
  for (auto& w : windows) {
    if (w->native) close_window(w);
  }
  queue_.drop_queued();
  backend_->stop();
  pool_.stop();
  // Nothing runs the handlers and hooks any more; they often hold handles of their own window or view, or
  // the App, and would keep the records and this runtime alive for ever.
  for (auto& w : windows) {
    std::lock_guard lock(w->handlers_mutex);
    w->handlers.clear();
  }
  for (auto& v : views) {
    v->on_navigation = {};
    v->on_page_load = {};
    v->on_title_changed = {};
    v->on_url_changed = {};
    v->on_icon_changed = {};
    v->on_crashed = {};
    v->surface->release();
  }
  // A download's handlers too, whether or not its web view is still there.
  for (auto& weak : downloads_) {
    if (auto download = weak.lock()) download->drop_handlers();
  }
  downloads_.clear();
  return code;
}

void Runtime::track_download(const std::shared_ptr<DownloadImpl>& download) {
  std::erase_if(downloads_, [](const std::weak_ptr<DownloadImpl>& weak) { return weak.expired(); });
  downloads_.push_back(download);
}

void Runtime::exit(int code) {
  auto self = shared_from_this();
  queue_.post(MainQueue::Kind::program, [self, code] { self->backend_->quit(code); });
}

void Runtime::another_start() {
  if (!another_start_) return;
  auto self = shared_from_this();
  queue_.post(MainQueue::Kind::program, [self] {
    App handle = self->app();
    self->another_start_(handle);
  });
}

bool Runtime::is_local(std::string_view url) const {
  if (policy_.is_local) return policy_.is_local(url);
  return is_local_origin(url, policy_.scheme, policy_.host);
}

// ---- building and closing windows and web views ----

Result<Window> Runtime::build_window(WindowSpec spec) {
  if (spec.label.empty()) return fail("a window needs a label");
  // Reserve at once (rule 3): a label whose close is queued may be taken again; its close is carried out
  // first, since it was queued first, and frees only the old record.
  auto reserved = registry_.reserve_window(spec.label, spec.webview.has_value());
  if (!reserved) return std::unexpected(reserved.error());
  std::shared_ptr<WindowRec> rec = std::move(reserved->first);
  std::shared_ptr<ViewRec> view = std::move(reserved->second);
  if (spec.webview) spec.webview->label = spec.label;
  Window handle(shared_from_this(), rec);
  auto work = [self = shared_from_this(), rec, view, spec = std::move(spec)]() mutable -> Result<void> {
    std::optional<WebViewSpec> view_spec = std::move(spec.webview);
    spec.webview.reset();
    LogicalSize size = spec.inner_size;
    if (auto r = self->create_window_now(rec, std::move(spec)); !r) {
      if (view) {
        view->phase.store(Phase::closed);
        self->registry_.unregister_view(view);
      }
      return r;
    }
    if (view) {
      if (auto r = self->create_view_now(rec, view, std::move(*view_spec), {0, 0}, size, true); !r) {
        return r;
      }
    }
    return {};
  };
  if (queue_.on_main()) {
    queue_.drain_platform();
    if (auto r = work(); !r) return std::unexpected(r.error());
    return handle;
  }
  if (!queue_.post(MainQueue::Kind::platform, [work = std::move(work)]() mutable { (void)work(); })) {
    rec->phase.store(Phase::closed);
    registry_.unregister_window(rec);
    if (view) registry_.unregister_view(view);
    return fail(std::string(kEnded));
  }
  return handle;
}

Result<void> Runtime::create_window_now(const std::shared_ptr<WindowRec>& rec, WindowSpec spec) {
  if (rec->phase.load() == Phase::closed) return fail("the window was closed before it was built");
  auto native = backend_->create_window(spec, rec->id, *rec);
  if (!native) {
    rec->phase.store(Phase::closed);
    registry_.unregister_window(rec);
    return std::unexpected(native.error());
  }
  rec->native = std::move(*native);
  ++open_windows_;
  // A close requested before the build was carried out stays requested.
  Phase expected = Phase::pending;
  rec->phase.compare_exchange_strong(expected, Phase::alive);
  return {};
}

Result<WebView> Runtime::add_child(const std::shared_ptr<WindowRec>& window, WebViewSpec spec,
                                   LogicalPoint position, LogicalSize size) {
  if (spec.label.empty()) return fail("a webview needs a label");
  auto reserved = registry_.reserve_view(spec.label, window);
  if (!reserved) return std::unexpected(reserved.error());
  std::shared_ptr<ViewRec> view = std::move(*reserved);
  auto created = queue_.wait<void>([this, window, view, spec = std::move(spec), position, size]() mutable {
    return create_view_now(window, view, std::move(spec), position, size, false);
  });
  if (!created) {
    view->phase.store(Phase::closed);
    registry_.unregister_view(view);
    return std::unexpected(created.error());
  }
  return WebView(shared_from_this(), view);
}

Result<void> Runtime::create_view_now(const std::shared_ptr<WindowRec>& window,
                                      const std::shared_ptr<ViewRec>& view, WebViewSpec spec,
                                      LogicalPoint position, LogicalSize size, bool fill) {
  if (!window->native || !window->alive()) {
    view->phase.store(Phase::closed);
    registry_.unregister_view(view);
    return fail(detail::cat("window `", window->label, "` not found"));
  }
  view->on_navigation = std::move(spec.on_navigation);
  view->on_page_load = std::move(spec.on_page_load);
  view->on_title_changed = std::move(spec.on_title_changed);
  // Copied, not moved: the backend reads from the view's WebViewSpec whether the engine is to fetch the
  // page's icon at all.
  view->on_icon_changed = spec.on_icon_changed;
  view->on_url_changed = std::move(spec.on_url_changed);
  view->on_crashed = std::move(spec.on_crashed);
  // The backend loads what the WebViewSpec names; an app page becomes its address under the local origin.
  WebViewSpec native_spec = spec;
  native_spec.page = ExternalUrl{page_address(spec.page, policy_)};
  view->requested = std::get<ExternalUrl>(native_spec.page).url;
  auto native = backend_->create_view(*window->native, native_spec, position, size, fill, *view);
  if (!native) {
    view->phase.store(Phase::closed);
    registry_.unregister_view(view);
    return std::unexpected(native.error());
  }
  view->native = std::move(*native);
  window->views.push_back(view);
  Phase expected = Phase::pending;
  view->phase.compare_exchange_strong(expected, Phase::alive);
  return {};
}

void Runtime::close_view(const std::shared_ptr<ViewRec>& view) {
  if (view->phase.load() == Phase::closed) return;
  view->phase.store(Phase::closed);
  view->listeners.clear();
  if (view->native) {
    view->native->close();
    view->native.reset();
  }
  registry_.unregister_view(view);
  if (auto w = view->window.lock()) std::erase(w->views, view);
}

void Runtime::close_window(const std::shared_ptr<WindowRec>& window) {
  if (window->phase.load() == Phase::closed) return;
  bool was_open = window->native != nullptr;
  window->phase.store(Phase::closed);
  // The window's web views go first, then the window; Destroyed comes after both.
  auto views = window->views;
  for (auto& v : views) close_view(v);
  if (window->native) {
    window->native->close();
    window->native.reset();
  }
  registry_.unregister_window(window);
  if (!was_open) return;
  --open_windows_;
  window->window_event(WindowEvent::of(WindowEventKind::destroyed));
  // The loop ends when the last window has closed (after the destroyed handlers ran).
  if (open_windows_ == 0 && loop_running_) {
    auto self = shared_from_this();
    queue_.post(MainQueue::Kind::program, [self] {
      if (self->open_windows_ == 0) self->backend_->quit(0);
    });
  }
}

}  // namespace shell::detail
