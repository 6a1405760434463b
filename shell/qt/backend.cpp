#include "shell/qt/backend.hpp"

#include <xcb/xcb.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "kontekst/kontekst.hpp"
#include "shell/core/download_target.hpp"
#include "shell/qt/internal.hpp"
#include "shell/qt/rendering.hpp"
#include "shell/runtime.hpp"
#include "shell/text.hpp"

// The page API script lives in this static library's resources, which a static link does not register.
static void init_page_api_resource() { Q_INIT_RESOURCE(page_api); }

namespace shell::qt {

int to_physical(double logical, double dpr) { return static_cast<int>(std::lround(logical * dpr)); }
double to_logical(int physical, double dpr) { return dpr > 0 ? physical / dpr : physical; }

namespace {

// Before the loop a fatal Qt message (no display, no platform plugin) is a shell failure: exit 101.
std::atomic<bool> g_loop_running{false};
QtMessageHandler g_previous_handler = nullptr;

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && !g_loop_running.load()) {
    std::fprintf(stderr, "[shell] %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(101);
  }
  if (g_previous_handler) g_previous_handler(type, context, message);
}

std::string random_hex(int bytes) {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    unsigned v = rd() & 0xff;
    out += kHex[v >> 4];
    out += kHex[v & 0xf];
  }
  return out;
}

// The web engine's own files inside the application folder.
void set_storage_paths(QWebEngineProfile& profile, const std::filesystem::path& dir) {
  profile.setPersistentStoragePath(QString::fromStdString((dir / "webengine").string()));
  profile.setCachePath(QString::fromStdString((dir / "webengine-cache").string()));
}

// The renderer of the OpenGL the views would be composed with: that of the context Qt shares with the web
// engine (made with QApplication). Empty when there is none or it cannot be made current.
std::string shared_gl_renderer() {
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (!shared) return {};
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!surface.isValid() || !shared->makeCurrent(&surface)) return {};
  const auto* text = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
  std::string renderer = text ? text : "";
  shared->doneCurrent();
  return renderer;
}

// QApplication keeps a reference to argc and the argv pointers for its whole life.
int g_argc = 3;
char g_arg0[] = "tarvonett";
char g_arg1[] = "-platform";
char g_arg2[] = "xcb";
char* g_argv[] = {g_arg0, g_arg1, g_arg2, nullptr};

QString page_api_guard(const QString& local_origin) {
  // Runs first in every main-frame document, before the page's own scripts. A document of any other origin
  // keeps neither the page API nor the engine's transport object (the engine puts it into every main frame
  // of a page with a web channel): the page could flood the program with calls through it. A remote page
  // may call nothing, and without it it cannot send anything at all.
  return QStringLiteral(
             "if (location.origin !== '%1') {\n"
             "  try { if (window.qt) delete window.qt.webChannelTransport; } catch (e) {}\n"
             "  try { delete window.qt; } catch (e) {}\n"
             "  return;\n"
             "}\n")
      .arg(local_origin);
}

}  // namespace

// One application-wide filter: keys for the web views that have accelerator handlers (the receiver is the
// view's render widget, which the engine may replace, so a filter on one child would not do), and presses
// near the edge of a frameless window, which start the window manager's resize.
class KeyFilter final : public QObject {
 public:
  KeyFilter(QtBackend& backend, QObject* parent) : QObject(parent), backend_(backend) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    note_user_input(watched, *event);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      // An unaccepted key travels up the parents and passes this filter again: one report per key event.
      // Only that climb is a repeat. Each new event is built on the stack at the same address, and the X
      // server's millisecond clock gives a modifier and its key (sent together by remote desktops and input
      // tools) the same time, so address and time alone would take Ctrl+T for the Ctrl press before it.
      auto* key = static_cast<QKeyEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (key == last_key_ && type == last_type_ && key->timestamp() == last_time_ && widget &&
          last_receiver_ && widget != last_receiver_ && widget->isAncestorOf(last_receiver_)) {
        return last_handled_;
      }
      QtView* view = view_for(watched);
      if (!view) return false;
      last_key_ = key;
      last_type_ = type;
      last_time_ = key->timestamp();
      last_receiver_ = widget;
      last_handled_ = view->on_key(*key);
      return last_handled_;
    }
    if (type == QEvent::MouseButtonPress) return edge_press(watched, *static_cast<QMouseEvent*>(event));
    return false;
  }

  // The user's own input in a web view (a press of a mouse button, a key or the touch screen), which lets
  // its page start one more download (DownloadGate) and, when it is in the view's own window, open one more
  // picker (PickerGuard). Only the platform's input events get here: a page's script can make none.
  void note_user_input(QObject* watched, const QEvent& event) const {
    const auto type = event.type();
    if (type == QEvent::KeyPress) {
      const int key = static_cast<const QKeyEvent&>(event).key();
      if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
          key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R) {
        return;
      }
    } else if (type != QEvent::MouseButtonPress && type != QEvent::TouchBegin) {
      return;
    }
    if (QtView* view = view_for(watched)) view->note_user_input(watched);
  }

 private:
  QtView* view_for(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* const start = w;
    while (w) {
      if (auto* v = qobject_cast<QWebEngineView*>(w)) {
        for (QtView* qv : backend_.views()) {
          if (qv->widget() == v) return qv;
        }
        return nullptr;
      }
      w = w->parentWidget();
    }
    // A popup whose web view has not taken the focus yet gets its keys on the window itself: they are
    // its one view's.
    if (auto* top = start ? dynamic_cast<ShellWindow*>(start) : nullptr) {
      for (QtView* qv : backend_.views()) {
        if (qv->fills_window && qv->window() == top) return qv;
      }
    }
    return nullptr;
  }

  bool edge_press(QObject* watched, const QMouseEvent& e) const {
    if (e.button() != Qt::LeftButton) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    auto* top = dynamic_cast<ShellWindow*>(w->window());
    if (!top || !top->frameless() || top->isMaximized() || !top->windowHandle()) return false;
    if (top->minimumSize() == top->maximumSize()) return false;  // not resizable
    constexpr int kEdge = 5;
    const QPoint p = top->mapFromGlobal(e.globalPosition().toPoint());
    Qt::Edges edges;
    if (p.x() < kEdge) edges |= Qt::LeftEdge;
    if (p.x() >= top->width() - kEdge) edges |= Qt::RightEdge;
    if (p.y() < kEdge) edges |= Qt::TopEdge;
    if (p.y() >= top->height() - kEdge) edges |= Qt::BottomEdge;
    if (!edges) return false;
    backend_.start_resize(top, edges);
    return true;
  }

  QtBackend& backend_;
  const QKeyEvent* last_key_ = nullptr;
  QEvent::Type last_type_ = QEvent::None;
  quint64 last_time_ = 0;
  QPointer<QWidget> last_receiver_;
  bool last_handled_ = false;
};

// ---- the local origin ----

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const auto& policy = backend_.runtime().policy();
  if (url.host().toStdString() != policy.host || !policy.serve_asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  std::string path = url.path(QUrl::FullyDecoded).toStdString();
  if (path.empty()) path.push_back('/');
  auto asset = policy.serve_asset(path);
  if (!asset) {
    std::fprintf(stderr, "[shell] could not serve %s\n", path.c_str());
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(asset->body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(asset->mime_type), buffer);
}

// ---- the backend ----

std::unique_ptr<Backend> make_backend(Options options) {
  return std::make_unique<QtBackend>(std::move(options));
}

QtBackend::~QtBackend() { stop(); }

const std::string& QtBackend::invoke_key() const { return runtime_->commands().invoke_key(); }

void QtBackend::prepare(std::string_view local_scheme) {
  if (prepared_) return;
  prepared_ = true;
  prepared_scheme_ = std::string(local_scheme);
  main_thread_ = std::this_thread::get_id();
  // Nothing here fails but fatally (no display, no platform plugin): the message handler ends the program.
  g_previous_handler = qInstallMessageHandler(message_handler);

  // Before QApplication: the local scheme (remote pages can neither load nor navigate to it), shared GL
  // contexts, and our Chromium switches, appended because Qt ignores argv switches while the variable is set.
  QWebEngineUrlScheme scheme(QByteArray(local_scheme.data(), static_cast<qsizetype>(local_scheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("BackForwardCache")) {
    // Every history move must be a new document with a navigation-hook call.
    flags += flags.isEmpty() ? "" : " ";
    flags += "--disable-features=BackForwardCache";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
  if (flags.split(' ').contains("--disable-gpu") && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    // With the engine's GPU off its pages are drawn in software anyway; composing them through OpenGL
    // would only add a software GL (llvmpipe without a GPU), whose shader compiles stall the main thread
    // for hundreds of milliseconds at start-up.
    qputenv("QT_QUICK_BACKEND", "software");
  }
  app_ = std::make_unique<QApplication>(g_argc, g_argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);  // the runtime counts its windows (popups too)
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") &&
      software_rasterizer(shared_gl_renderer())) {
    // The same the other way round: with no GPU behind the OpenGL the views are drawn in software. The web
    // engine then leaves its GPU off, as it already leaves every GPU feature off for such a GL (pages
    // have no WebGL either way). Decided before the profile, which starts the web engine; a scene-graph
    // choice made in the environment is left alone.
    qputenv("QT_QUICK_BACKEND", "software");
  }

  if (options_.off_the_record) {
    profile_ = new QWebEngineProfile();
  } else {
    profile_ = new QWebEngineProfile(QStringLiteral("tarvonett"));
    // The runtime (and with it the Context naming the application folder) may not exist yet: the folder
    // of the usual identifier, which start() corrects should the Context name another.
    prepared_data_dir_ = data_dir_for(kontekst::IDENTIFIER);
    if (prepared_data_dir_) set_storage_paths(*profile_, *prepared_data_dir_);
  }
  auto* settings = profile_->settings();
  // Local pages navigate their own tab to the web (the new-tab page's search).
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  // Only a web view that reports its page's icon has the engine fetch one (QtView turns it on).
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

  scheme_ = new SchemeHandler(*this, profile_);
  profile_->installUrlSchemeHandler(scheme.name(), scheme_);

  QObject::connect(profile_, &QWebEngineProfile::downloadRequested, profile_,
                   [this](QWebEngineDownloadRequest* d) {
                     // The engine starts a download whose connection broke afresh (five times at most) and
                     // asks again, with a new request of the same id: that is the same download going on.
                     if (continue_download(d)) return;
                     QtView* view = view_of(d->page());
                     if (view && !view->admit_download(*d)) {
                       d->cancel();
                       return;
                     }
                     place_download(d, view != nullptr);
                     if (view) {
                       view->on_download(d);
                     } else {
                       d->accept();  // a default popup's download: the engine's default place
                     }
                   });

  key_filter_ = new KeyFilter(*this, app_.get());
  app_->installEventFilter(key_filter_);
  waker_ = new QObject(app_.get());

  xcb_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(xcb_)) {
    xcb_disconnect(xcb_);
    xcb_ = nullptr;
  }
}

std::optional<int> QtBackend::hand_over_start() {
  if (options_.off_the_record) return std::nullopt;  // nothing of the folder is used
  const auto dir = data_dir_for(kontekst::IDENTIFIER);
  if (!dir) return std::nullopt;
  // The running one listens once its own start has come that far, a few seconds at most; one that is
  // closing lets go of the folder when it ends, and this start then runs.
  constexpr auto wait = std::chrono::seconds(30);
  std::string why;
  auto [outcome, instance] = SingleInstance::claim(*dir, wait, &why);
  switch (outcome) {
    case SingleInstance::Outcome::first:
      instance_ = std::move(instance);
      return std::nullopt;
    case SingleInstance::Outcome::handed_over:
      return 0;
    case SingleInstance::Outcome::unanswered:
      std::fprintf(stderr,
                   "[shell] the browser already running on %s did not answer within %lld s; this start ends "
                   "without a window\n",
                   dir->c_str(), static_cast<long long>(wait.count()));
      return 1;
    case SingleInstance::Outcome::unreachable:
      std::fprintf(
          stderr,
          "[shell] a browser already runs on %s, and this start cannot reach it (%s); this start ends "
          "without a window\n",
          dir->c_str(), why.c_str());
      return 1;
  }
  return std::nullopt;
}

Result<void> QtBackend::start(detail::Runtime& runtime) {
  if (!prepared_) prepare(runtime.policy().scheme);
  if (std::this_thread::get_id() != main_thread_) return fail("the platform was prepared on another thread");
  if (prepared_scheme_ != runtime.policy().scheme) {
    return fail("the local scheme " + runtime.policy().scheme + " is not the prepared " + prepared_scheme_);
  }
  runtime_ = &runtime;
  if (instance_) {
    detail::Runtime* rt = &runtime;
    if (auto r = instance_->listen([rt] { rt->another_start(); }); !r) {
      std::fprintf(stderr, "[shell] later starts cannot reach this one: %s\n", r.error().text.c_str());
    }
  }
  if (!options_.off_the_record) {
    // No page exists yet, so the profile can still move to the Context's application folder.
    if (auto dir = app_data_dir(); dir && dir != prepared_data_dir_) set_storage_paths(*profile_, *dir);
  }

  // The page API at the creation of every main-frame document, qwebchannel.js inside its function. Each web
  // view inserts it into its own page (page_api_source), so only a chrome page gets the drag-region listener.
  init_page_api_resource();
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QFile api_js(QStringLiteral(":/tarvo/page_api.js"));
  if (!channel_js.open(QIODevice::ReadOnly) || !api_js.open(QIODevice::ReadOnly)) {
    return fail("the page API script is missing from the build");
  }
  QString api = QString::fromUtf8(api_js.readAll());
  api.replace(QStringLiteral("@TARVO_INVOKE_KEY@"), QString::fromStdString(runtime.commands().invoke_key()));
  api.replace(QStringLiteral("@TARVO_LOCAL_ORIGIN@"),
              QString::fromStdString(runtime.policy().scheme + "://" + runtime.policy().host));
  const QString local_origin =
      QString::fromStdString(runtime.policy().scheme + "://" + runtime.policy().host);
  page_api_source_ = QStringLiteral("(function(){\n") + page_api_guard(local_origin) +
                     QString::fromUtf8(channel_js.readAll()) + QStringLiteral("\n") + api +
                     QStringLiteral("\n})();");

  // "started" = the new document exists: a per-run marker from the isolated world of every main frame.
  marker_ = "TARVO-MARK:" + random_hex(16);
  QWebEngineScript mark;
  mark.setName(QStringLiteral("tarvo-load-marker"));
  mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
  mark.setWorldId(QWebEngineScript::ApplicationWorld);
  mark.setRunsOnSubFrames(false);
  mark.setSourceCode(QStringLiteral("console.debug('%1');").arg(QString::fromStdString(marker_)));
  profile_->scripts()->insert(mark);
  shared_store_ = QStringLiteral("__tarvoShared_") + QString::fromStdString(random_hex(8));
  return {};
}

QString QtBackend::share_document_script(const std::string& source) {
  const QByteArray bytes = QByteArray::fromStdString(source);
  const QString key =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  if (!shared_scripts_.insert(key).second) return key;
  // Stored, not run: as a function on a property of the document's window that no enumeration shows, which
  // the page's trigger removes right after (and in the pages that do not run it, removes unrun).
  QWebEngineScript s;
  s.setName(QStringLiteral("tarvo-shared-") + key.left(16));
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(true);
  s.setSourceCode(QStringLiteral("(function () {\n"
                                 "  const k = '%1';\n"
                                 "  let o = Object.getOwnPropertyDescriptor(window, k);\n"
                                 "  o = o ? o.value : {};\n"
                                 "  try { Object.defineProperty(window, k, {value: o, configurable: true}); }"
                                 " catch (e) { return; }\n"
                                 "  o['%2'] = function () {\n")
                      .arg(shared_store_, key) +
                  QString::fromUtf8(bytes) + QStringLiteral("\n  };\n})();"));
  profile_->scripts()->insert(s);
  return key;
}

QWebEngineScript QtBackend::document_trigger(const std::vector<QString>& keys) const {
  // Profile scripts run before a page's own at a document's creation, so the shared copies are stored by
  // the time this runs. Each runs on its own: one that throws stops neither the next nor the page.
  QStringList quoted;
  for (const QString& k : keys) quoted << QStringLiteral("'") + k + QStringLiteral("'");
  QWebEngineScript s;
  s.setName(QStringLiteral("tarvo-document-scripts"));
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(true);
  s.setSourceCode(QStringLiteral("(function () {\n"
                                 "  const k = '%1';\n"
                                 "  const o = window[k];\n"
                                 "  try { delete window[k]; } catch (e) {}\n"
                                 "  if (!o) return;\n"
                                 "  for (const f of [%2]) {\n"
                                 "    if (typeof o[f] === 'function') try { o[f].call(window); }"
                                 " catch (e) { setTimeout(() => { throw e; }); }\n"
                                 "  }\n"
                                 "})();")
                      .arg(shared_store_, quoted.join(QStringLiteral(", "))));
  return s;
}

QString QtBackend::page_api_source(bool drag_region) const {
  QString source = page_api_source_;
  source.replace(QStringLiteral("@TARVO_DRAG_REGION@"),
                 drag_region ? QStringLiteral("true") : QStringLiteral("false"));
  return source;
}

int QtBackend::exec() {
  g_loop_running = true;
  int code = app_->exec();
  g_loop_running = false;
  return code;
}

void QtBackend::quit(int code) { QCoreApplication::exit(code); }

void QtBackend::stop() {
  // Later starts find nobody to ask from here on, and wait: the folder stays held until the process has
  // ended, since the profile below, the workers and any thread still running write to it until then.
  if (instance_) instance_->keep_lock_until_exit();
  instance_.reset();
  if (!app_) return;
  // Pages go before their profile; deferred deletions of the closed windows first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* w : QApplication::topLevelWidgets()) delete w;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete profile_;
  profile_ = nullptr;
  app_.reset();
  if (xcb_) xcb_disconnect(xcb_);
  xcb_ = nullptr;
}

void QtBackend::wake_main() {
  if (wake_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      waker_,
      [this] {
        wake_pending_ = false;
        runtime_->queue().drain();
      },
      Qt::QueuedConnection);
}

Result<std::unique_ptr<WindowNative>> QtBackend::create_window(const WindowSpec& spec, NativeWindowId id,
                                                               WindowSink& sink) {
  auto* w = new ShellWindow(*this, spec, id, sink);
  return std::make_unique<QtWindow>(*this, w);
}

Result<std::unique_ptr<ViewNative>> QtBackend::create_view(WindowNative& window, const WebViewSpec& spec,
                                                           LogicalPoint position, LogicalSize size, bool fill,
                                                           ViewSink& sink) {
  ShellWindow* w = static_cast<QtWindow&>(window).widget();
  if (!w) return fail("the window is gone");
  auto view = std::make_unique<QtView>(*this, w, spec, sink);
  view->fills_window = fill;
  if (fill) {
    view->widget()->setGeometry(0, 0, w->width(), w->height());
  } else {
    view->widget()->setGeometry(
        static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)),
        static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
  }
  w->after_first_expose([widget = QPointer<QWebEngineView>(view->widget()), focused = spec.focused] {
    if (!widget) return;
    widget->show();
    widget->raise();  // on top of the tab that was showing until the program moves the others away
    if (focused) widget->setFocus(Qt::OtherFocusReason);
  });
  return view;
}

QtView* QtBackend::view_of(QWebEnginePage* page) const {
  if (!page) return nullptr;
  for (QtView* v : views_) {
    if (v->widget() && v->widget()->page() == page) return v;
  }
  return nullptr;
}

void QtBackend::open_default_popup(QWebEngineNewWindowRequest& request) {
  // What WebView2 does for a request nobody handled: a plain window of its own.
  auto* view = new QWebEngineView();
  view->setAttribute(Qt::WA_DeleteOnClose);
  auto* page = new QWebEnginePage(profile_, view);
  page->scripts().insert(document_trigger({}));  // runs none of the shared scripts
  view->setPage(page);
  const QRect geometry = request.requestedGeometry();
  view->resize(geometry.width() > 0 ? geometry.width() : 800,
               geometry.height() > 0 ? geometry.height() : 600);
  request.openIn(page);
  view->show();
}

void QtBackend::start_move(ShellWindow* window) {
  if (!window || !window->windowHandle()) return;
  if (window->windowHandle()->startSystemMove()) return;
  // No window manager to do it: follow the cursor ourselves while the button stays down.
  const QPoint grab = QCursor::pos() - window->frameGeometry().topLeft();
  auto* timer = new QTimer(window);
  QPointer<ShellWindow> target(window);
  QObject::connect(timer, &QTimer::timeout, timer, [this, timer, target, grab] {
    if (!target || !left_button_down()) {
      timer->deleteLater();
      return;
    }
    target->move(QCursor::pos() - grab);
  });
  timer->start(12);
}

std::optional<PhysicalPoint> QtBackend::cursor_position() {
  std::lock_guard lock(xcb_mutex_);
  if (!xcb_) return std::nullopt;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
  auto* reply = xcb_query_pointer_reply(xcb_, xcb_query_pointer(xcb_, screen->root), nullptr);
  if (!reply) return std::nullopt;
  PhysicalPoint p{reply->root_x, reply->root_y};
  std::free(reply);
  return p;
}

bool QtBackend::left_button_down() {
  std::lock_guard lock(xcb_mutex_);
  if (!xcb_) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
  auto* reply = xcb_query_pointer_reply(xcb_, xcb_query_pointer(xcb_, screen->root), nullptr);
  if (!reply) return false;
  bool down = (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
  std::free(reply);
  return down;
}

NativeWindowId QtBackend::top_level_at(PhysicalPoint point) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const double dpr = screen ? screen->devicePixelRatio() : 1.0;
  QWindow* found = QGuiApplication::topLevelAt(
      QPoint(static_cast<int>(to_logical(point.x, dpr)), static_cast<int>(to_logical(point.y, dpr))));
  if (!found) return NativeWindowId::none;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* sw = dynamic_cast<ShellWindow*>(w);
    if (sw && sw->windowHandle() == found) return sw->id();
  }
  return NativeWindowId::none;
}

std::optional<WorkArea> QtBackend::work_area_at(PhysicalPoint point) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return std::nullopt;
  // Qt places screens in device-independent pixels; each screen's own ratio turns them physical.
  auto physical = [](QScreen* s) {
    const double dpr = s->devicePixelRatio();
    const QRect g = s->availableGeometry();
    return WorkArea{{static_cast<std::int32_t>(g.x() * dpr), static_cast<std::int32_t>(g.y() * dpr),
                     static_cast<std::int32_t>(g.width() * dpr), static_cast<std::int32_t>(g.height() * dpr)},
                    dpr};
  };
  QScreen* nearest = screens.front();
  std::int64_t best = -1;
  for (QScreen* s : screens) {
    const WorkArea a = physical(s);
    const std::int64_t dx =
        std::max<std::int64_t>({0, a.rect.x - point.x, point.x - (a.rect.x + a.rect.width - 1)});
    const std::int64_t dy =
        std::max<std::int64_t>({0, a.rect.y - point.y, point.y - (a.rect.y + a.rect.height - 1)});
    const std::int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < best) {
      best = d;
      nearest = s;
    }
  }
  return physical(nearest);
}

void QtBackend::place_download(QWebEngineDownloadRequest* d, bool recorded) {
  // The XDG download folder (user-dirs.dirs), ~/Downloads when it is not set.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QDir::home().filePath(QStringLiteral("Downloads"));
  QDir().mkpath(folder);
  QString suggested = d->suggestedFileName();
  if (suggested.isEmpty()) suggested = d->downloadFileName();
  auto taken = [this](const std::filesystem::path& p) {
    std::error_code ec;
    return download_names_.reserved(p) || std::filesystem::exists(p, ec) ||
           std::filesystem::exists(p.string() + ".crdownload", ec);
  };
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::filesystem::path target = core::unique_download_path(std::filesystem::path(folder.toStdString()),
                                                                  suggested.toStdString(), taken, now_ms);
  d->setDownloadDirectory(QString::fromStdString(target.parent_path().string()));
  d->setDownloadFileName(QString::fromStdString(target.filename().string()));
  download_names_.reserve(target, recorded);
  QObject::connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, [this, d, target] {
    if (d->isFinished()) download_names_.finished(target);
  });
}

void QtBackend::follow_restarts(quint32 engine_id,
                                std::function<bool(QWebEngineDownloadRequest*)> take_over) {
  download_restarts_[engine_id] = std::move(take_over);
}

bool QtBackend::continue_download(QWebEngineDownloadRequest* d) {
  const auto it = download_restarts_.find(d->id());
  if (it == download_restarts_.end()) return false;
  if (it->second(d)) return true;
  download_restarts_.erase(it);  // its download is gone: a request of a download of its own
  return false;
}

Result<void> QtBackend::open_path(const std::filesystem::path& path) {
  // No shell in between: the path is one argument, whatever it holds.
  QProcess process;
  process.setProgram(QStringLiteral("xdg-open"));
  process.setArguments({QString::fromStdString(path.string())});
  if (!process.startDetached()) return fail(process.errorString().toStdString());
  return {};
}

Result<void> QtBackend::reveal_path(const std::filesystem::path& path) {
  auto bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
    auto message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                  service, QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()}
            << QString();
    if (bus.send(message)) return {};
  }
  return open_path(path.parent_path());
}

std::optional<std::filesystem::path> QtBackend::app_data_dir() {
  const auto& context = runtime_->policy().context;
  return data_dir_for(context ? std::string_view(context->identifier) : kontekst::IDENTIFIER);
}

std::optional<std::filesystem::path> QtBackend::data_dir_for(std::string_view identifier) const {
  // The XDG data home joined with the application's identifier; resolving creates nothing.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return std::nullopt;
  return std::filesystem::path(base.toStdString()) / identifier;
}

}  // namespace shell::qt
