/*
 * Carries the calls of the application handle to the one shared runtime, and gathers the program's
 * registrations until a run takes them over. App holds nothing but a shared pointer to the
 * runtime, so copies see the same states, records and queue. Its calls go straight to a part of
 * the runtime, are posted for later, or wait for the main queue to run them. AppBuilder fills its
 * parts first; run() moves them into a new runtime and returns that runtime's exit code.
 */
#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/runtime.hpp"

namespace shell {

// ---- App ----

App::App(std::shared_ptr<detail::Runtime> rt) : rt_(std::move(rt)) {}

// Callers turn the void pointer back into T with an unchecked static cast, so a value must be
// filed under exactly the type that is later asked for.
std::shared_ptr<void> App::state_or_die(const std::type_info& type) const {
  auto value = rt_->states().find(type);
  if (!value) {
    // A state the program never registered: a programming error, not a condition to handle.
    std::fprintf(stderr, "[shell] managed state %s is not registered\n", type.name());
    std::abort();
  }
  return value;
}

std::shared_ptr<void> App::find_state(const std::type_info& type) const { return rt_->states().find(type); }

bool App::add_state(const std::type_info& type, std::shared_ptr<void> value) const {
  return rt_->states().add(type, std::move(value));
}

void App::spawn(std::function<void()> task) const { rt_->spawn(std::move(task)); }
std::stop_token App::ending() const { return rt_->ending(); }

void App::post_main(std::function<void()> fn) const {
  rt_->queue().post(detail::MainQueue::Kind::program, std::move(fn));
}

void App::post_main_after(std::chrono::milliseconds delay, std::function<void()> fn) const {
  rt_->timer().post_after(delay, std::move(fn));
}

bool App::on_main_thread() const { return rt_->queue().on_main(); }

Result<Window> App::build_window(WindowSpec spec) const { return rt_->build_window(std::move(spec)); }

std::optional<Window> App::window(std::string_view label) const {
  auto rec = rt_->registry().find_window(label);
  if (!rec) return std::nullopt;
  return Window(rt_, rec);
}

std::optional<WebView> App::webview(std::string_view label) const {
  auto rec = rt_->registry().find_view(label);
  if (!rec) return std::nullopt;
  return WebView(rt_, rec);
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (auto& rec : rt_->registry().all_windows()) out.emplace_back(rt_, rec);
  return out;
}

std::vector<WebView> App::webviews() const {
  std::vector<WebView> out;
  for (auto& rec : rt_->registry().all_views()) out.emplace_back(rt_, rec);
  return out;
}

Result<void> App::emit_to(std::string_view label, std::string_view event, std::string json) const {
  return rt_->events().emit_to(label, event, std::move(json));
}

Result<void> App::emit_all(std::string_view event, std::string json) const {
  return rt_->events().emit_all(event, std::move(json));
}

std::optional<PhysicalPoint> App::cursor_position() const { return rt_->backend().cursor_position(); }

bool App::left_button_down() const { return rt_->backend().left_button_down(); }

NativeWindowId App::top_level_at(PhysicalPoint point) const {
  // The backend answers this one on the main thread only, so the call waits for the queue; the
  // closure holds its own runtime pointer instead of relying on this handle.
  auto rt = rt_;
  auto r = rt_->queue().wait<NativeWindowId>(
      [rt, point]() -> Result<NativeWindowId> { return rt->backend().top_level_at(point); });
  return r ? *r : NativeWindowId::none;
}

std::optional<WorkArea> App::work_area_at(PhysicalPoint point) const {
  auto rt = rt_;
  auto r = rt_->queue().wait<std::optional<WorkArea>>(
      [rt, point]() -> Result<std::optional<WorkArea>> { return rt->backend().work_area_at(point); });
  // Two layers fold into one: no screens gives an empty optional inside a good result, a failed
  // wait gives no result, and both come out as nullopt.
  return r ? *r : std::nullopt;
}

Result<void> App::open_path(const std::filesystem::path& path) const {
  auto rt = rt_;
  return rt_->queue().wait<void>([rt, path] { return rt->backend().open_path(path); });
}

Result<void> App::reveal_path(const std::filesystem::path& path) const {
  auto rt = rt_;
  return rt_->queue().wait<void>([rt, path] { return rt->backend().reveal_path(path); });
}

std::optional<std::filesystem::path> App::app_data_dir() const { return rt_->backend().app_data_dir(); }

const PagePolicy& App::policy() const { return rt_->policy(); }

const kontekst::Context& App::context() const {
  if (!rt_->policy().context) {
    std::fprintf(stderr, "[shell] the application was started without a Context\n");
    std::abort();
  }
  return *rt_->policy().context;
}

Updater* App::updater() const { return rt_->updater(); }

void App::exit(int code) const { rt_->exit(code); }

// ---- AppBuilder ----

AppBuilder::AppBuilder() : parts_(std::make_unique<Parts>()) {}
// Defaulted here because unique_ptr needs the complete Parts to delete it, and the class body only
// declares that type.
AppBuilder::~AppBuilder() = default;
// A moved-from builder has no parts, so it may only be destroyed or assigned to.
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

// The key is the type named in the manage call, not the object's own class. A second value of that
// type is dropped without a report, where App::manage returns false.
void AppBuilder::add_state(const std::type_info& type, std::shared_ptr<void> value) {
  for (auto& [t, v] : parts_->states) {
    if (t == std::type_index(type)) return;  // the first registration stays
  }
  parts_->states.emplace_back(std::type_index(type), std::move(value));
}

AppBuilder& AppBuilder::updater(std::shared_ptr<Updater> updater) {
  parts_->updater = std::move(updater);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  parts_->handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(std::function<Result<void>(App&)> hook) {
  parts_->setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::another_start(std::function<void(App&)> handler) {
  parts_->another_start = std::move(handler);
  return *this;
}

AppBuilder::Parts AppBuilder::take() && {
  Parts out = std::move(*parts_);
  // Fresh parts leave the builder empty but usable, since its setters reach through parts_.
  parts_ = std::make_unique<Parts>();
  return out;
}

int AppBuilder::run(PagePolicy policy, std::unique_ptr<Backend> backend) && {
  if (!backend) {
    std::fprintf(stderr, "[shell] no backend\n");
    return 101;
  }
  // Shared ownership is required: handles copy this pointer, and the command path calls
  // shared_from_this on the runtime.
  auto rt = std::make_shared<detail::Runtime>(std::move(policy), std::move(*this).take(), std::move(backend));
  return rt->run();
}

}  // namespace shell
