#include "shell/runtime.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "shell/text.hpp"

namespace shell::detail {

namespace {

constexpr std::string_view kEnded = "the application has ended";

std::string random_key() {
  std::random_device rd;
  std::string key;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    unsigned v = rd();
    for (int d = 0; d < 8; ++d, v >>= 4) key += kHex[v & 0xf];
  }
  return key;
}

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

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
              c == ':' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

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

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------------------------------------
// Records

ViewRec::ViewRec(Runtime& rt, std::string label, std::string window_label)
    : rt(rt), label(std::move(label)), window_label(std::move(window_label)) {
  surface = std::make_unique<NativeSurface>(*this);
}

ViewRec::~ViewRec() = default;

bool ViewRec::navigation_starting(const std::string& url) {
  if (!on_navigation) return true;
  return on_navigation(url);
}

void ViewRec::page_load(const std::string& url, PageLoadEvent event) {
  // A new document: the listeners belonged to the old one (a reloaded chrome registers again).
  if (event == PageLoadEvent::started) listeners.clear();
  if (!on_page_load) return;
  WebView handle(rt.shared_from_this(), shared_from_this());
  on_page_load(handle, url, event);
}

void ViewRec::invoke(const std::string& key, std::string command, InvokePayload payload,
                     std::uint64_t call_id) {
  if (key != rt.invoke_key()) {
    std::fprintf(stderr, "[shell] command request with a wrong invoke key from web view %s dropped\n",
                 label.c_str());
    return;
  }
  rt.dispatch(shared_from_this(), std::move(command), std::move(payload), call_id);
}

void ViewRec::resource_requested(WebResourceRequest& request) {
  auto handlers = resource_handlers;  // a handler may add another
  for (auto& h : handlers) (void)h(request);
}

void ViewRec::new_window_requested(NewWindowRequest& request) {
  auto handlers = new_window_handlers;
  for (auto& h : handlers) h(request);
}

void ViewRec::key_pressed(AcceleratorKey& key) {
  auto handlers = key_handlers;
  for (auto& h : handlers) (void)h(key);
}

void ViewRec::download_starting(DownloadOperation operation) {
  auto handlers = download_handlers;
  for (auto& h : handlers) (void)h(operation);
}

void WindowRec::window_event(const WindowEvent& event) {
  // Backends report from their event loop, but a report may still come while a platform request runs
  // (a resize inside set_inner_size): the handlers always get it from the queue.
  auto self = shared_from_this();
  rt.post(Runtime::Kind::program, [self, event] {
    std::vector<std::function<void(const WindowEvent&)>> hs;
    {
      std::lock_guard lock(self->handlers_mutex);
      hs = self->handlers;
    }
    for (auto& h : hs) h(event);
  });
}

void WindowRec::close_requested() {
  auto self = shared_from_this();
  rt.mark_closing(self);
  rt.post(Runtime::Kind::platform, [self] { self->rt.close_window(self); });
}

// ---------------------------------------------------------------------------------------------------------
// Runtime

Runtime::Runtime(PagePolicy policy, AppBuilder::Parts parts, std::unique_ptr<Backend> backend)
    : policy_(std::move(policy)),
      backend_(std::move(backend)),
      handler_(std::move(parts.handler)),
      setup_(std::move(parts.setup)),
      updater_(std::move(parts.updater)),
      invoke_key_(random_key()),
      main_thread_(std::this_thread::get_id()) {
  for (auto& [type, value] : parts.states) states_.emplace(type, std::move(value));
}

Runtime::~Runtime() { pool_.stop(); }

int Runtime::run() {
  main_thread_ = std::this_thread::get_id();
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
  // Tear-down: no more requests; what is still queued is dropped (waiters get "the application has ended").
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
  }
  for (auto& w : all_windows()) {
    if (w->native) close_window(w);
  }
  {
    std::deque<Item> dropped;
    std::lock_guard lock(queue_mutex_);
    dropped.swap(queue_);
  }
  backend_->stop();
  pool_.stop();
  return code;
}

bool Runtime::post(Kind kind, std::function<void()> fn) {
  {
    std::lock_guard lock(queue_mutex_);
    if (!accepting_) return false;
    queue_.push_back(Item{kind, std::move(fn)});
  }
  backend_->wake_main();
  return true;
}

bool Runtime::take_next(bool platform_only, std::function<void()>& out) {
  std::lock_guard lock(queue_mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (platform_only && it->kind != Kind::platform) continue;
    out = std::move(it->fn);
    queue_.erase(it);
    return true;
  }
  return false;
}

void Runtime::drain() {
  std::function<void()> fn;
  while (take_next(false, fn)) {
    fn();
    fn = nullptr;
  }
}

void Runtime::drain_platform() {
  std::function<void()> fn;
  while (take_next(true, fn)) {
    fn();
    fn = nullptr;
  }
}

bool Runtime::queue_empty() {
  std::lock_guard lock(queue_mutex_);
  return queue_.empty();
}

Result<void> Runtime::request(std::function<Result<void>()> fn) {
  if (on_main()) {
    drain_platform();
    return fn();
  }
  if (!post(Kind::platform, [fn = std::move(fn)] { (void)fn(); })) return fail(std::string(kEnded));
  return {};
}

void Runtime::exit(int code) {
  auto self = shared_from_this();
  post(Kind::program, [self, code] { self->backend_->quit(code); });
}

// ---- registry ----

std::shared_ptr<WindowRec> Runtime::find_window(std::string_view label) {
  std::lock_guard lock(registry_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<ViewRec> Runtime::find_view(std::string_view label) {
  std::lock_guard lock(registry_mutex_);
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowRec>> Runtime::all_windows() {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::shared_ptr<WindowRec>> out;
  for (auto& [_, w] : windows_) out.push_back(w);
  return out;
}

std::vector<std::shared_ptr<ViewRec>> Runtime::all_views() {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::shared_ptr<ViewRec>> out;
  for (auto& [_, v] : views_) out.push_back(v);
  return out;
}

std::shared_ptr<WindowRec> Runtime::window_by_id(NativeWindowId id) {
  if (id == NativeWindowId::none) return nullptr;
  std::lock_guard lock(registry_mutex_);
  for (auto& [_, w] : windows_) {
    if (w->id == id) return w;
  }
  return nullptr;
}

void Runtime::unregister_window(const std::shared_ptr<WindowRec>& rec) {
  std::lock_guard lock(registry_mutex_);
  auto it = windows_.find(rec->label);
  if (it != windows_.end() && it->second == rec) windows_.erase(it);
}

void Runtime::unregister_view(const std::shared_ptr<ViewRec>& rec) {
  std::lock_guard lock(registry_mutex_);
  auto it = views_.find(rec->label);
  if (it != views_.end() && it->second == rec) views_.erase(it);
}

Result<Window> Runtime::build_window(WindowSpec spec) {
  if (spec.label.empty()) return fail("a window needs a label");
  std::shared_ptr<WindowRec> rec;
  std::shared_ptr<ViewRec> view;
  {
    // Reserve at once (rule 3): a label whose close is queued may be taken again; its close is carried out
    // first, since it was queued first, and frees only the old record.
    std::lock_guard lock(registry_mutex_);
    auto it = windows_.find(spec.label);
    if (it != windows_.end() && it->second->phase.load() != Phase::closing) {
      return fail(detail::cat("a window with label `", spec.label, "` already exists"));
    }
    if (spec.webview) {
      spec.webview->label = spec.label;
      auto vit = views_.find(spec.label);
      if (vit != views_.end() && vit->second->phase.load() != Phase::closing) {
        return fail(detail::cat("a webview with label `", spec.label, "` already exists"));
      }
    }
    rec = std::make_shared<WindowRec>(*this, spec.label, NativeWindowId{next_window_id_++});
    windows_[spec.label] = rec;
    if (spec.webview) {
      view = std::make_shared<ViewRec>(*this, spec.label, spec.label);
      view->window = rec;
      views_[spec.label] = view;
    }
  }
  Window handle(shared_from_this(), rec);
  auto work = [self = shared_from_this(), rec, view, spec = std::move(spec)]() mutable -> Result<void> {
    std::optional<WebViewSpec> view_spec = std::move(spec.webview);
    spec.webview.reset();
    LogicalSize size = spec.inner_size;
    if (auto r = self->create_window_now(rec, std::move(spec)); !r) {
      if (view) {
        view->phase.store(Phase::closed);
        self->unregister_view(view);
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
  if (on_main()) {
    drain_platform();
    if (auto r = work(); !r) return std::unexpected(r.error());
    return handle;
  }
  if (!post(Kind::platform, [work = std::move(work)]() mutable { (void)work(); })) {
    rec->phase.store(Phase::closed);
    unregister_window(rec);
    if (view) unregister_view(view);
    return fail(std::string(kEnded));
  }
  return handle;
}

Result<void> Runtime::create_window_now(const std::shared_ptr<WindowRec>& rec, WindowSpec spec) {
  if (rec->phase.load() == Phase::closed) return fail("the window was closed before it was built");
  auto native = backend_->create_window(spec, rec->id, *rec);
  if (!native) {
    rec->phase.store(Phase::closed);
    unregister_window(rec);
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
  std::shared_ptr<ViewRec> view;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = views_.find(spec.label);
    if (it != views_.end() && it->second->phase.load() != Phase::closing) {
      return fail(detail::cat("a webview with label `", spec.label, "` already exists"));
    }
    view = std::make_shared<ViewRec>(*this, spec.label, window->label);
    view->window = window;
    views_[spec.label] = view;
  }
  auto created = wait<void>([this, window, view, spec = std::move(spec), position, size]() mutable {
    return create_view_now(window, view, std::move(spec), position, size, false);
  });
  if (!created) {
    view->phase.store(Phase::closed);
    unregister_view(view);
    return std::unexpected(created.error());
  }
  return WebView(shared_from_this(), view);
}

Result<void> Runtime::create_view_now(const std::shared_ptr<WindowRec>& window,
                                      const std::shared_ptr<ViewRec>& view, WebViewSpec spec,
                                      LogicalPoint position, LogicalSize size, bool fill) {
  if (!window->native || !window->alive()) {
    view->phase.store(Phase::closed);
    unregister_view(view);
    return fail(detail::cat("window `", window->label, "` not found"));
  }
  view->on_navigation = std::move(spec.on_navigation);
  view->on_page_load = std::move(spec.on_page_load);
  // The backend loads what the WebViewSpec names; an app page becomes its address under the local origin.
  WebViewSpec native_spec = spec;
  native_spec.page = ExternalUrl{page_address(spec.page, policy_)};
  auto native = backend_->create_view(*window->native, native_spec, position, size, fill, *view);
  if (!native) {
    view->phase.store(Phase::closed);
    unregister_view(view);
    return std::unexpected(native.error());
  }
  view->native = std::move(*native);
  window->views.push_back(view);
  Phase expected = Phase::pending;
  view->phase.compare_exchange_strong(expected, Phase::alive);
  return {};
}

void Runtime::mark_closing(const std::shared_ptr<WindowRec>& window) {
  std::lock_guard lock(registry_mutex_);
  auto set = [](std::atomic<Phase>& phase) {
    Phase p = phase.load();
    while ((p == Phase::pending || p == Phase::alive) && !phase.compare_exchange_weak(p, Phase::closing)) {
    }
  };
  set(window->phase);
  for (auto& [_, v] : views_) {
    if (v->window.lock() == window) set(v->phase);
  }
}

void Runtime::close_view(const std::shared_ptr<ViewRec>& view) {
  if (view->phase.load() == Phase::closed) return;
  view->phase.store(Phase::closed);
  view->listeners.clear();
  if (view->native) {
    view->native->close();
    view->native.reset();
  }
  unregister_view(view);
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
  unregister_window(window);
  if (!was_open) return;
  --open_windows_;
  window->window_event(WindowEvent::of(WindowEventKind::destroyed));
  // The loop ends when the last window has closed (after the destroyed handlers ran).
  if (open_windows_ == 0 && loop_running_) {
    auto self = shared_from_this();
    post(Kind::program, [self] {
      if (self->open_windows_ == 0) self->backend_->quit(0);
    });
  }
}

// ---- events ----

Result<void> Runtime::emit_to(std::string_view label, std::string_view event, std::string json) {
  if (!valid_event_name(event)) return fail("invalid event name");
  auto self = shared_from_this();
  auto deliver_now = [self, label = std::string(label), event = std::string(event), json = std::move(json)] {
    auto view = self->find_view(label);
    if (view && view->alive()) self->deliver(view, true, event, json);
  };
  if (on_main()) {
    drain_platform();
    deliver_now();
    return {};
  }
  if (!post(Kind::platform, std::move(deliver_now))) return fail(std::string(kEnded));
  return {};
}

Result<void> Runtime::emit_all(std::string_view event, std::string json) {
  if (!valid_event_name(event)) return fail("invalid event name");
  auto self = shared_from_this();
  auto deliver_now = [self, event = std::string(event), json = std::move(json)] {
    for (auto& view : self->all_views()) {
      if (!view->alive() || !view->native) continue;
      // Remote pages have the transport too; download records carry paths, so they never get these.
      if (!self->is_local(view->native->url())) continue;
      self->deliver(view, false, event, json);
    }
  };
  if (on_main()) {
    drain_platform();
    deliver_now();
    return {};
  }
  if (!post(Kind::platform, std::move(deliver_now))) return fail(std::string(kEnded));
  return {};
}

void Runtime::deliver(const std::shared_ptr<ViewRec>& view, bool targeted, const std::string& event,
                      const std::string& json) {
  if (!view->native) return;
  std::string ids;
  for (const auto& l : view->listeners) {
    if (l.event != event) continue;
    if (l.own && !targeted) continue;
    ids += ids.empty() ? "[" : ",";
    ids += std::to_string(l.id);
  }
  if (ids.empty()) return;  // not buffered: nobody listens, nothing is kept
  ids += "]";
  view->native->deliver_event(ids, event, json);
}

bool Runtime::is_local(std::string_view url) const {
  if (policy_.is_local) return policy_.is_local(url);
  return is_local_origin(url, policy_.scheme, policy_.host);
}

// ---- state ----

std::shared_ptr<void> Runtime::find_state(std::type_index type) {
  std::lock_guard lock(state_mutex_);
  auto it = states_.find(type);
  return it == states_.end() ? nullptr : it->second;
}

bool Runtime::add_state(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  return states_.emplace(type, std::move(value)).second;
}

// ---- the command path ----

void Runtime::dispatch(const std::shared_ptr<ViewRec>& view, std::string command, InvokePayload payload,
                       std::uint64_t call_id) {
  auto state = std::make_shared<ResponderState>();
  state->rt = weak_from_this();
  state->view = view;
  state->call_id = call_id;
  Responder responder(state);

  // The origin is the address the web view shows now, never what the page says.
  Origin origin;
  origin.url = view->native ? view->native->url() : std::string();
  origin.local = is_local(origin.url);

  constexpr std::string_view kShellPrefix = "shell:";
  if (command.starts_with(kShellPrefix)) {
    bool allowed = policy_.allow_shell_command &&
                   policy_.allow_shell_command(command, view->window_label, view->label, origin);
    if (!allowed) {
      std::move(responder).reject_text(detail::cat("Command ", command, " not allowed by ACL"));
      return;
    }
    builtin(view, command, payload, std::move(responder));
    return;
  }
  // The program's own commands: any web view, local pages only.
  if (!origin.local) {
    std::move(responder).reject_text(detail::cat("Command ", command, " not allowed by ACL"));
    return;
  }
  InvokeRequest request{command, std::move(payload), WebView(shared_from_this(), view), std::move(responder)};
  bool handled = false;
  if (handler_) {
    App handle = app();
    handled = handler_(handle, request);
  }
  if (!handled && request.responder.pending()) {
    std::move(request.responder).reject_text(detail::cat("Command ", command, " not found"));
  }
}

void Runtime::builtin(const std::shared_ptr<ViewRec>& view, std::string_view command,
                      const InvokePayload& payload, Responder responder) {
  const std::string* text = std::get_if<std::string>(&payload);
  nlohmann::json args = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (command == "shell:event|listen") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
      std::move(responder).reject_text("listen needs an event name");
      return;
    }
    std::string event = args["event"].get<std::string>();
    if (!valid_event_name(event)) {
      std::move(responder).reject_text("invalid event name");
      return;
    }
    bool own = args.contains("own") && args["own"].is_boolean() && args["own"].get<bool>();
    std::uint64_t id = next_listener_id_++;
    view->listeners.push_back(Listener{id, std::move(event), own});
    std::move(responder).resolve(std::to_string(id));
    return;
  }
  if (command == "shell:event|unlisten") {
    if (!args.is_object() || !args.contains("id") || !args["id"].is_number_unsigned()) {
      std::move(responder).reject_text("unlisten needs a listener id");
      return;
    }
    auto id = args["id"].get<std::uint64_t>();
    std::erase_if(view->listeners, [id](const Listener& l) { return l.id == id; });
    std::move(responder).resolve("null");
    return;
  }
  // Granted names without a body answer with the command's part of the name.
  std::string_view name = command.substr(std::string_view("shell:").size());
  if (auto bar = name.find('|'); bar != std::string_view::npos) name = name.substr(bar + 1);
  std::move(responder).reject_text(detail::cat("Command ", name, " not found"));
}

// ---------------------------------------------------------------------------------------------------------
// The WebView2-shaped surface

Result<void> NativeSurface::add_web_resource_requested(std::function<Result<void>(WebResourceRequest&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  view_.resource_handlers.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_script_to_execute_on_document_created(
    std::string script, std::function<void(Result<std::string>)> completed) {
  if (!view_.alive() || !view_.native) return fail("the webview is gone");
  auto id = view_.native->add_document_script(script);
  if (completed) {
    // The completion comes from the event loop, like WebView2's.
    view_.rt.post(Runtime::Kind::program,
                  [completed = std::move(completed), id = std::move(id)] { completed(id); });
  }
  return {};
}

Result<void> NativeSurface::add_new_window_requested(std::function<void(NewWindowRequest&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  view_.new_window_handlers.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_download_starting(std::function<Result<void>(DownloadOperation)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  view_.download_handlers.push_back(std::move(h));
  return {};
}

Result<void> NativeSurface::add_accelerator_key_pressed(std::function<Result<void>(AcceleratorKey&)> h) {
  if (!view_.alive()) return fail("the webview is gone");
  view_.key_handlers.push_back(std::move(h));
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Downloads

void DownloadImpl::notify_state_changed() {
  auto hs = state_handlers_;
  for (auto& h : hs) h();
}

void DownloadImpl::notify_bytes_received_changed() {
  auto hs = bytes_handlers_;
  for (auto& h : hs) h();
}

}  // namespace shell::detail
