// The Qt backend's native objects. Main thread only, except where marked.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shell/backend.hpp"
#include "shell/core/download_gate.hpp"
#include "shell/core/download_target.hpp"
#include "shell/qt/backend.hpp"
#include "shell/qt/latest_gate.hpp"
#include "shell/qt/pickers.hpp"
#include "shell/qt/single_instance.hpp"

struct xcb_connection_t;

namespace shell::qt {

// The window's geometry `start` with its `edges` moved by `delta` (the pointer's travel since the press),
// never smaller than `minimum`: the opposite edges stay where they were.
QRect resized_geometry(const QRect& start, const QPoint& delta, Qt::Edges edges, const QSize& minimum);

class QtBackend;
class QtView;

// A top-level window: the browser window (frameless, children placed by the program) or a popup (one web
// view filling it).
class ShellWindow final : public QWidget {
 public:
  ShellWindow(QtBackend& backend, const WindowSpec& spec, NativeWindowId id, WindowSink& sink);
  NativeWindowId id() const { return id_; }
  const std::string& label() const { return label_; }
  bool frameless() const { return frameless_; }
  void allow_close() { closing_ = true; }
  double dpr() const;
  // Runs `fn` once the window is on the screen: at once when it is hidden or was exposed before, else
  // after its first expose, or after FIRST_EXPOSE_WAIT_MS when none comes (another workspace, a minimised
  // start); in the order of the calls. Web views made while a shown window waits for its first expose are
  // shown and start loading only then: their engine work (each page's engine side, its first load) would
  // otherwise run first and hold the window's first picture back by tens of milliseconds.
  void after_first_expose(std::function<void()> fn);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void run_after_expose();

  QtBackend& backend_;
  NativeWindowId id_;
  std::string label_;
  WindowSink& sink_;
  bool frameless_ = false;
  bool closing_ = false;
  bool exposed_ = false;
  std::vector<std::function<void()>> after_expose_;
  QTimer* expose_wait_ = nullptr;
};

// How long a shown window's web views wait for its first expose at most.
inline constexpr int FIRST_EXPOSE_WAIT_MS = 200;

class QtWindow final : public WindowNative {
 public:
  QtWindow(QtBackend& backend, ShellWindow* w) : backend_(backend), w_(w) {}
  ~QtWindow() override;
  PhysicalSize inner_size() override;
  PhysicalPoint inner_position() override;
  PhysicalPoint outer_position() override;
  double scale_factor() override;
  bool is_maximized() override;
  void set_position(PhysicalPoint p) override;
  void set_inner_size(LogicalSize s) override;
  void show() override;
  void focus() override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_ignore_cursor_events(bool ignore) override;
  void close() override;
  ShellWindow* widget() const { return w_; }

 private:
  QtBackend& backend_;
  QPointer<ShellWindow> w_;
};

class ShellPage final : public QWebEnginePage {
 public:
  ShellPage(QWebEngineProfile* profile, QtView& view);
  void detach() { view_ = nullptr; }
  // Loads `url`; from then on the page may have a history.
  void start_load(const QUrl& url) {
    loaded_ = true;
    load(url);
  }
  // Whether a load was ever started (before that the history is empty).
  bool loaded() const { return loaded_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
  // The engine's dialogs would be modal over the whole program: answered at once instead (see ScriptDialog).
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_value,
                        QString* result) override;
  // The engine's file dialog for a file input, unless the view's picker guard refuses it (no file then).
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_mime_types) override;

 private:
  QtView* view_;
  bool loaded_ = false;
};

class PageInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  PageInterceptor(QtView& view, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), view_(&view) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  void detach() { view_ = nullptr; }

 private:
  QtView* view_;
};

class QtView final : public ViewNative {
 public:
  QtView(QtBackend& backend, ShellWindow* window, const WebViewSpec& spec, ViewSink& sink);
  ~QtView() override;

  std::string url() override;
  std::optional<std::string> take_held_url() override;
  bool can_go_back() override;
  bool can_go_forward() override;
  std::string title() override;
  std::vector<std::uint8_t> icon() override { return icon_; }
  Result<void> history_move(HistoryMove move) override;
  Result<void> navigate(const std::string& url) override;
  void eval(const std::string& script) override;
  void eval_with_result(const std::string& script, std::function<void(std::string)> done) override;
  void eval_isolated_with_result(const std::string& script, std::function<void(std::string)> done) override;
  void set_position(LogicalPoint p) override;
  void set_size(LogicalSize s) override;
  void focus() override;
  void close() override;
  void answer(std::uint64_t call_id, bool ok, const std::string& json_text) override;
  void deliver_event(const std::string& ids, const std::string& event, const std::string& json_text) override;
  Result<std::string> add_document_script(const std::string& script) override;

  // From the page (main thread, event loop).
  bool on_navigation(const QUrl& url, bool main_frame);
  void on_marker();
  // Whether a console message of the page goes on to the error stream: every one of a local page; of any
  // other page the first few of each page load only (a page can write thousands a second, and the engine
  // writes one for every refused window.close()).
  bool tell_console_message();
  void on_loading(const QWebEngineLoadingInfo& info);
  void on_title(const QString& title);
  void on_url_changed(const QUrl& url);
  // A document gave itself an address longer than the program keeps: see view.cpp.
  void replace_over_long(const QUrl& url);
  void on_icon(const QIcon& icon);
  void on_render_gone(QWebEnginePage::RenderProcessTerminationStatus status);
  void on_request(QWebEngineUrlRequestInfo& info);
  void on_new_window(QWebEngineNewWindowRequest& request);
  void on_download(QWebEngineDownloadRequest* download);
  // Whether the page may start this download now (DownloadGate); the first refusal of a page load is
  // logged. Inside the engine's request, before it is accepted.
  bool admit_download(const QWebEngineDownloadRequest& download);
  // The user pressed a mouse button, key or the touch screen in this web view; `receiver` got the event.
  void note_user_input(const QObject* receiver) {
    download_gate_.user_input();
    if (pickers_) pickers_->user_input(receiver);
  }
  // One picker of the page at a time, and none in a stream without the user (PickerGuard).
  PickerGuard* pickers() const { return pickers_; }
  // The key reached this view first: whether it was taken (a shortcut, or Escape closing a popup whose
  // page has not loaded yet).
  bool on_key(const QKeyEvent& event);
  void on_dialog(ScriptDialogKind kind, const QUrl& origin, const QString& message);
  // Whether this view's record is still alive: held by callbacks that run later from the event loop, since
  // close() frees the record at once while the engine's objects only go with deleteLater().
  std::weak_ptr<const bool> alive() const { return alive_; }

  QWebEngineView* widget() const { return view_; }
  ShellWindow* window() const { return window_; }
  ViewSink& sink() { return sink_; }
  const std::string& marker() const;
  bool fills_window = false;

 private:
  void on_call(const QString& key, const QString& document, const QString& command, const QString& kind,
               const QString& payload, double call_id);
  // A call refused before it reaches the program: one line per page load, however many the page sends.
  void refuse_call(const char* why);
  // Every permission a page asks for is refused at once, so the page's request settles.
  void refuse_permissions();
  void on_gesture(const QString& key, const QString& kind);
  void load_later(const QUrl& url);
  // The page's background for a document at `url`: the view's own colour behind the local origin, white
  // behind the web; nothing when the view was given no colour.
  void fit_background(const QUrl& url);
  void eval_in_world(const std::string& script, quint32 world, std::function<void(std::string)> done);
  // The page's title and address reach the program through these gates (see LatestGate). False when a
  // hook closed the view meanwhile: this object is gone then, and the caller must touch none of it.
  [[nodiscard]] bool pass_title(std::optional<std::string> title);
  [[nodiscard]] bool pass_url(std::optional<QUrl> url);
  void schedule_gate(QTimer*& timer, std::optional<std::chrono::steady_clock::time_point> deadline,
                     void (QtView::*pass_due)());
  void title_due();
  void url_due();
  // The page's icon reaches the program through a gate of its own, like its title.
  [[nodiscard]] bool pass_icon(std::optional<std::vector<std::uint8_t>> png);  // as pass_title
  void icon_due();

  QtBackend& backend_;
  QPointer<ShellWindow> window_;
  ViewSink& sink_;
  // The window's chrome page ("{window}-chrome"): the one web view whose drag region moves the window.
  bool chrome_ = false;
  QPointer<QWebEngineView> view_;
  QPointer<PickerGuard> pickers_;  // a child of view_
  ShellPage* page_ = nullptr;
  PageInterceptor* interceptor_ = nullptr;
  class Bridge* bridge_ = nullptr;
  bool marker_seen_ = false;      // for the navigation in progress
  bool first_load_done_ = false;  // a load of the page has ended (its document can hear keys)
  std::optional<QColor> own_background_;
  // The last press in the title bar's drag region that began a move: where (screen, device-independent
  // pixels) and when. A window manager takes the pointer for the move, so the page never sees the second
  // press of a double click as one; the shell tells it by time and place.
  std::optional<std::pair<QPoint, std::chrono::steady_clock::time_point>> last_move_press_;
  std::uint64_t documents_ = 0;  // main-frame navigations so far: which page load a request comes from
  std::string label_;
  // Which downloads the page may start of itself: new documents, the user's input and the browser's own
  // navigations let one through.
  core::DownloadGate download_gate_;
  LatestGate<std::string> title_gate_{std::chrono::milliseconds(250)};
  // The engine's own value waits here (a shared copy): an address is written out as text only once it
  // passes, which for one of megabytes takes tens of milliseconds.
  LatestGate<QUrl> url_gate_{std::chrono::milliseconds(250)};
  QTimer* title_timer_ = nullptr;
  QTimer* url_timer_ = nullptr;
  LatestGate<std::vector<std::uint8_t>> icon_gate_{std::chrono::milliseconds(250)};
  QTimer* icon_timer_ = nullptr;
  std::vector<std::uint8_t> icon_;  // as last passed on
  int scripts_ = 0;
  // The page's one script of its own for the document scripts it was given: it runs the shared copies
  // (QtBackend::share_document_script) of exactly these, in this order, in every document of the page.
  void install_document_scripts();
  std::vector<QString> document_scripts_;
  QWebEngineScript document_trigger_;
  struct PendingEval {
    std::function<void(std::string)> done;
    bool fired = false;
  };
  std::set<std::shared_ptr<PendingEval>> pending_evals_;
  // Calls on their way to the program, by the id the program answers: the calling document's own number
  // and the document's id of the call.
  struct PendingCall {
    QString document;
    double page_call_id = 0;
  };
  std::unordered_map<std::uint64_t, PendingCall> calls_;
  std::uint64_t next_call_ = 0;
  // The page load (documents_) whose refused calls were already told on the error stream.
  std::optional<std::uint64_t> refusal_told_;
  std::uint64_t console_document_ = 0;  // the page load console_told_ counts for
  int console_told_ = 0;
  // The document that gave itself an over-long address is being replaced (until the next document begins).
  bool replacing_over_long_ = false;
  // Whether the document now shown is one of the program's own pages, once asked; forgotten when another
  // document begins.
  std::optional<bool> console_local_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(QtBackend& backend, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), backend_(backend) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QtBackend& backend_;
};

class QtBackend final : public Backend {
 public:
  explicit QtBackend(Options options) : options_(std::move(options)) {}
  ~QtBackend() override;

  void prepare(std::string_view local_scheme) override;
  std::optional<int> hand_over_start() override;
  Result<void> start(detail::Runtime& runtime) override;
  int exec() override;
  void quit(int code) override;
  void stop() override;
  void wake_main() override;

  Result<std::unique_ptr<WindowNative>> create_window(const WindowSpec& spec, NativeWindowId id,
                                                      WindowSink& sink) override;
  Result<std::unique_ptr<ViewNative>> create_view(WindowNative& window, const WebViewSpec& spec,
                                                  LogicalPoint position, LogicalSize size, bool fill,
                                                  ViewSink& sink) override;

  std::optional<PhysicalPoint> cursor_position() override;
  bool left_button_down() override;
  NativeWindowId top_level_at(PhysicalPoint point) override;
  std::optional<WorkArea> work_area_at(PhysicalPoint point) override;
  Result<void> open_path(const std::filesystem::path& path) override;
  Result<void> reveal_path(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> app_data_dir() override;

  detail::Runtime& runtime() { return *runtime_; }
  QWebEngineProfile* profile() const { return profile_; }
  const std::string& invoke_key() const;
  const std::string& marker() const { return marker_; }
  // The page API's source for a web view: with the title bar's drag-region listener only for a chrome page.
  QString page_api_source(bool drag_region) const;
  // A script for the creation of every document in some pages is given to the engine once, on the profile,
  // and not with each page: the engine sends a page's own scripts again to every frame the page creates (a
  // page of 500 frames made it carry a script of 400 kB 500 times on the main thread), the profile's once
  // per render process. The shared copy only stores the script as a function; the key it gives names it
  // for the pages that are to run it (document_trigger).
  QString share_document_script(const std::string& source);
  // The script of a page that runs the shared scripts of `keys` in each of its documents, and in every
  // document removes what the shared copies stored, before any script of the page's own runs.
  QWebEngineScript document_trigger(const std::vector<QString>& keys) const;
  QtView* view_of(QWebEnginePage* page) const;
  void add_view(QtView* v) { views_.insert(v); }
  void remove_view(QtView* v) { views_.erase(v); }
  std::set<QtView*>& views() { return views_; }
  void open_default_popup(QWebEngineNewWindowRequest& request);
  // The title-bar drag: the window manager's move, or ours when there is none.
  void start_move(ShellWindow* window);
  // A press on the edge of a resizable frameless window: the window manager's resize, or ours when there is
  // none. Either ends when the left button is up, however short the press.
  void start_resize(ShellWindow* window, Qt::Edges edges);
  // Points a new download at the user's download folder under a safe name that no file there and no download
  // of this run holds (Chromium's numbering). `recorded`: the download belongs to one of the program's web
  // views, whose handlers may keep a record of it (a default popup's never is). Called inside the engine's
  // request, before it is accepted.
  void place_download(QWebEngineDownloadRequest* download, bool recorded);
  // A later request of the engine for download `engine_id` (it starts a download whose connection broke
  // afresh) goes to `take_over`, which makes it carry on the download it had; false when that is gone.
  void follow_restarts(quint32 engine_id, std::function<bool(QWebEngineDownloadRequest*)> take_over);
  // Whether `download` carries on one this run already has; then it is placed and accepted.
  bool continue_download(QWebEngineDownloadRequest* download);

 private:
  std::optional<std::filesystem::path> data_dir_for(std::string_view identifier) const;

  Options options_;
  // What prepare did; start() checks the runtime wants the same scheme and application folder.
  bool prepared_ = false;
  std::string prepared_scheme_;
  std::optional<std::filesystem::path> prepared_data_dir_;
  detail::Runtime* runtime_ = nullptr;
  std::unique_ptr<QApplication> app_;
  QWebEngineProfile* profile_ = nullptr;
  SchemeHandler* scheme_ = nullptr;
  class KeyFilter* key_filter_ = nullptr;
  QObject* waker_ = nullptr;
  std::atomic<bool> wake_pending_{false};
  std::thread::id main_thread_;
  std::string marker_;
  QString page_api_source_;  // with @TARVO_DRAG_REGION@ still in it
  // The scripts given to the profile so far, by their key; and the name of the document's property
  // they are stored under until the page's trigger takes them.
  std::set<QString> shared_scripts_;
  QString shared_store_;
  std::set<QtView*> views_;
  // Target paths this run's downloads hold besides the files on disk.
  core::DownloadNameReservations download_names_;
  // By the engine's download id, what takes over a later request for the same download.
  std::map<quint32, std::function<bool(QWebEngineDownloadRequest*)>> download_restarts_;
  // This process's hold on the application folder, taken by hand_over_start.
  std::unique_ptr<SingleInstance> instance_;

  std::mutex xcb_mutex_;
  xcb_connection_t* xcb_ = nullptr;
};

// Physical ↔ logical for a window (rule 6).
int to_physical(double logical, double dpr);
double to_logical(int physical, double dpr);

}  // namespace shell::qt
