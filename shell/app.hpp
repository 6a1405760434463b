// The application handle, the builder that starts the shell, and how pages are judged and served.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/handles.hpp"
#include "shell/types.hpp"

namespace kontekst {
struct Context;
}

namespace shell {

class Backend;

// The update facility (configured from the Context). Its calls block: workers only.
class Updater {
 public:
  struct Update {
    std::string version;          // offered
    std::string current_version;  // running
    std::string url;
    std::string signature;
  };
  virtual ~Updater() = default;
  // Called once by the shell, on the main thread before the setup hook, when it runs with a Context: the
  // facility takes its configuration from it, and `end_program` ends the event loop with a code.
  virtual void attach(const kontekst::Context& context, std::function<void(int)> end_program) {
    (void)context;
    (void)end_program;
  }
  virtual Result<std::optional<Update>> check() = 0;
  // Downloads with a callback per received piece (its length, the announced total if any) and one when
  // complete, verifies the signature, starts the installer and ends the program with exit code 0.
  virtual Result<void> download_and_install(
      const Update& update,
      std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk,
      std::function<void()> on_downloaded) = 0;
};

// Where a command request comes from, decided by the shell from the web view's committed address at the
// moment of the call, never from the page's word.
struct Origin {
  bool local = false;
  std::string url;  // the page's full address
};

// One embedded file as served at the local origin.
struct ServedAsset {
  std::string mime_type;  // "text/html; charset=utf-8" for pages
  std::string body;       // decompressed; HTML already carries its policy and fresh nonces
};

// How the shell judges and serves pages. Built from the Context for the program; tests give their own.
struct PagePolicy {
  std::string scheme = "tarvo";  // the local origin tarvo://tarvo.localhost/
  std::string host = "tarvo.localhost";
  // Whether a committed address is of the local origin; absent: its scheme and host are compared with the two
  // above (no user, no port).
  std::function<bool(std::string_view url)> is_local;
  // The access decision for one of the shell's built-in commands ("shell:{module}|{command}"): true when
  // granted to this web view. Absent: every built-in command is refused. The program's own commands need no
  // check beyond a local origin.
  std::function<bool(std::string_view command, std::string_view window_label, std::string_view webview_label,
                     const Origin& origin)>
      allow_shell_command;
  // The embedded file for a path (query already removed); absent or nullopt: the request fails.
  std::function<std::optional<ServedAsset>(std::string_view path)> serve_asset;
  // Kept for App::context(); may be null in tests.
  std::shared_ptr<const kontekst::Context> context;
};

// The policy of the program's Context: the access check of shell/core/access.hpp and the asset server of
// shell/core/assets.hpp. Defined only when the context library is built.
PagePolicy policy_from_context(std::shared_ptr<const kontekst::Context> context);

// Called on the main thread for each command that passed the access check. Returns false when it does not
// know the command (the shell then answers "Command {} not found"); when it returns true it has taken the
// responder and answers, now or later, exactly once.
class App;
using CommandHandler = std::function<bool(App& app, InvokeRequest& request)>;

// The application handle. Cheap to copy; every method is thread-safe.
class App {
 public:
  explicit App(std::shared_ptr<detail::Runtime> rt);

  // Managed state, reached by type. state<T>() ends the program when T is not managed (a programming error).
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_or_die(typeid(T)));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(find_state(typeid(T)));
  }
  // Adds a managed object; false (and nothing changed) when one of that type is already there.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return add_state(typeid(T), std::move(value));
  }

  void spawn(std::function<void()> task) const;  // the worker pool; never waited for
  // Stop is requested once the event loop has ended: the pool's workers are joined before the process
  // ends, so a long task (a clean-up) asks this between its steps and leaves the rest for the next start.
  std::stop_token ending() const;
  void post_main(std::function<void()> fn) const;  // Q: runs on the main thread from the event loop
  // As post_main, once `delay` has passed (a timer waits, no thread of the pool); dropped at the end.
  void post_main_after(std::chrono::milliseconds delay, std::function<void()> fn) const;
  bool on_main_thread() const;

  // Q: the window is built on the main thread (inline there). Its label is reserved at once, so lookups and
  // later requests from any thread see it; its later requests are carried out after the build. A duplicate
  // label is an error; a label whose close is already queued may be built again.
  Result<Window> build_window(WindowSpec spec) const;
  std::optional<Window> window(std::string_view label) const;    // no wait
  std::optional<WebView> webview(std::string_view label) const;  // no wait
  std::vector<Window> windows() const;                           // no wait
  std::vector<WebView> webviews() const;                         // no wait

  // Q. Events are not buffered; the payload (JSON text) reaches the page byte for byte. emit_to reaches the
  // web view with that label (its listeners of both kinds); emit_all reaches the all-page listeners of
  // local-origin pages only. An invalid event name is an error; no listener is not.
  Result<void> emit_to(std::string_view label, std::string_view event, std::string json) const;
  Result<void> emit_all(std::string_view event, std::string json) const;

  // Desktop queries for tab drags; any thread. X11 only.
  std::optional<PhysicalPoint> cursor_position() const;
  bool left_button_down() const;
  NativeWindowId top_level_at(PhysicalPoint point) const;           // W; none when not one of ours
  std::optional<WorkArea> work_area_at(PhysicalPoint point) const;  // W; the screen holding the point

  Result<void> open_path(const std::filesystem::path& path) const;    // the desktop's open action
  Result<void> reveal_path(const std::filesystem::path& path) const;  // the file manager, item selected
  std::optional<std::filesystem::path> app_data_dir() const;          // resolves only, creates nothing

  const PagePolicy& policy() const;
  const kontekst::Context& context() const;  // ends the program when started without a Context
  Updater* updater() const;                  // null when none was registered

  void exit(int code) const;  // Q: ends the event loop with this code

 private:
  std::shared_ptr<void> state_or_die(const std::type_info& type) const;
  std::shared_ptr<void> find_state(const std::type_info& type) const;
  bool add_state(const std::type_info& type, std::shared_ptr<void> value) const;

  std::shared_ptr<detail::Runtime> rt_;
};

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;

  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    add_state(typeid(T), std::move(value));
    return *this;
  }
  AppBuilder& updater(std::shared_ptr<Updater> updater);
  AppBuilder& invoke_handler(CommandHandler handler);
  // Called once on the main thread before the event loop; an error ends the program (stderr, exit 101).
  AppBuilder& setup(std::function<Result<void>(App&)> hook);
  // Called on the main thread, from the event loop, each time a later start of the program on the same
  // application folder has handed itself over to this one (Backend::hand_over_start).
  AppBuilder& another_start(std::function<void(App&)> handler);

  // Runs the application on this thread, which becomes the main thread; returns the exit code: the loop's
  // (0 when the last window closed), or 101 when the shell failed before the loop.
  int run(kontekst::Context context, std::unique_ptr<Backend> backend) &&;
  int run(PagePolicy policy, std::unique_ptr<Backend> backend) &&;

  struct Parts;  // what the builder gathered; used by the backends' harnesses
  Parts take() &&;

 private:
  void add_state(const std::type_info& type, std::shared_ptr<void> value);
  std::unique_ptr<Parts> parts_;
};

struct AppBuilder::Parts {
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
  std::shared_ptr<Updater> updater;
  CommandHandler handler;
  std::function<Result<void>(App&)> setup;
  std::function<void(App&)> another_start;
};

}  // namespace shell
