// Child web views: the page, its transport, its hooks and the WebView2-shaped reports.
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickWidget>
#include <QStyleHints>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "shell/qt/bridge.hpp"
#include "shell/qt/internal.hpp"
#include "shell/qt/mappings.hpp"
#include "shell/qt/page_icon.hpp"
#include "shell/qt/page_title.hpp"
#include "shell/qt/pickers.hpp"
#include "shell/runtime.hpp"
#include "shell/text.hpp"

namespace shell::qt {

namespace {

// A script's value as JSON text. Strings arrive as JSON string literals (a script returning JSON text thus
// arrives encoded twice, as WebView2 gives it); nothing or an undecodable value is null.
nlohmann::json to_json(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::UnknownType:
      return nullptr;
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::QString:
      return v.toString().toStdString();
    case QMetaType::Int:
    case QMetaType::LongLong:
      return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v.toULongLong();
    case QMetaType::Double: {
      const double d = v.toDouble();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return static_cast<std::int64_t>(d);
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
    case QMetaType::QVariantList: {
      nlohmann::json out = nlohmann::json::array();
      for (const QVariant& item : v.toList()) out.push_back(to_json(item));
      return out;
    }
    case QMetaType::QVariantMap: {
      nlohmann::json out = nlohmann::json::object();
      const QVariantMap map = v.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) out[it.key().toStdString()] = to_json(it.value());
      return out;
    }
    default:
      if (v.canConvert<QString>()) return v.toString().toStdString();
      return nullptr;
  }
}

// How many calls of its console one document makes that reach the engine's console at all.
constexpr int CONSOLE_CALLS_PER_DOCUMENT = 1000;
// The longest address (in UTF-16 units) a page may give itself through its history, as long as the
// program keeps any address.
constexpr int MAX_HISTORY_ADDRESS_UNITS = 32 * 1024;

// What a page's own calls may send the engine's main thread, bounded where the calls are made: in every
// frame's own world, from the document's creation on. Nothing the program does later can make these
// cheap, because the engine and Qt spend their time on each before the program hears of it:
// - Each console message crosses from the page's process to the main thread, tens of microseconds there
//   apiece: a page writing a few hundred thousand a second queues them faster than they are taken, and the
//   chrome's calls wait behind the queue for seconds. Each console function answers as before for the
//   first calls of a document and does nothing for the rest. (The engine's own warnings, such as for a
//   refused window.close(), are not among them; the program passes those over at once.)
// - An address pushed by pushState or replaceState is parsed, stored and copied over the main thread
//   several times; one of 1.9 MB holds it for a quarter of a second. A longer address than the bound is
//   refused as the engine refuses an address of another origin, with a SecurityError.
// - A picker asked for with an input's showPicker() is made on the main thread before the program hears
//   of it (a colour dialog, refused or not, is a few milliseconds of building there), so a page asking for
//   pickers every few milliseconds holds the thread, however soon the program refuses each (PickerGuard).
//   A call the engine answers with an error reaches it as before, and so does the first call after each of
//   the user's presses in the document and any call PICKER_INTERVAL or more after the last one that went
//   through; any other does what a picker the program refuses does: nothing, no picker and no error. The
//   function looks native (its name, length, properties, and its text through Function.prototype.toString,
//   which itself looks native too).
// The engine runs no script of a page in a frame's first, empty document (an about:blank frame made in
// markup or by script, until it loads something), so a page can reach unbounded console, history and
// picker functions there. Where every realm's addresses arrive, the program holds to the bound on its own
// side (on_url_changed); every realm's console messages past the first few of a page load are dropped there
// (tell_console_message), though each has cost the engine its share by then; every realm's pickers meet
// the picker guard, which refuses the ones that come too soon before they are shown.
QString page_limits_source() {
  return QString::fromUtf8(R"js((() => {
  const apply = Reflect.apply;
  const c = globalThis.console;
  if (c) {
    let calls = 0;
    for (const name of Object.keys(c)) {
      const real = c[name];
      if (typeof real !== 'function') continue;
      c[name] = new Proxy(real, { apply(target, self, args) {
        if (calls >= %1) return undefined;
        ++calls;
        return apply(target, self, args);
      } });
    }
  }
  const H = globalThis.History && History.prototype;
  if (H) {
    const text = String;
    const Refusal = DOMException;
    for (const name of ['pushState', 'replaceState']) {
      const real = H[name];
      if (typeof real !== 'function') continue;
      H[name] = new Proxy(real, { apply(target, self, args) {
        if (args.length > 2 && args[2] !== undefined && args[2] !== null) {
          const url = text(args[2]);
          if (url.length > %2) {
            throw new Refusal("Failed to execute '" + name + "' on 'History': the URL is longer than %2 characters.", 'SecurityError');
          }
          args[2] = url;
        }
        return apply(target, self, args);
      } });
    }
  }
  const Input = globalThis.HTMLInputElement && HTMLInputElement.prototype;
  const showPicker = Input && Input.showPicker;
  if (typeof showPicker === 'function') {
    // Everything the wrapper uses is taken now, before the page can replace it; its handlers have no
    // prototype, so that traps the page puts on Object.prototype never become theirs.
    const getter = (P, name) => Object.getOwnPropertyDescriptor(P, name).get;
    const typeOf = getter(Input, 'type');
    const ownerOf = getter(Node.prototype, 'ownerDocument');
    const matches = Element.prototype.matches;
    const hasAttribute = Element.prototype.hasAttribute;
    const activation = navigator.userActivation;
    const isActive = getter(UserActivation.prototype, 'isActive');
    const clock = performance;
    const now = Performance.prototype.now;
    const own = document;
    // The engine refuses a cross-origin frame every picker but a colour's and a file's.
    const ancestors = location.ancestorOrigins;
    const topOrigin = globalThis.top === globalThis ||
        (ancestors.length > 0 && globalThis.origin !== 'null' &&
         ancestors[ancestors.length - 1] === globalThis.origin);
    let presses = 0, pressesSeen = 0, passed = -Infinity;
    const press = (e) => { if (e.isTrusted) ++presses; };
    const listen = EventTarget.prototype.addEventListener;
    for (const name of ['pointerdown', 'mousedown', 'keydown', 'touchend']) {
      apply(listen, globalThis, [name, press, { capture: true, passive: true }]);
    }
    // What the engine throws is thrown as it would be without the wrapper: the wrapper's own frames are cut
    // from the error's stack, which then begins where the page made the call. (A page that formats stacks
    // itself, through Error.prepareStackTrace, gets its error as it comes.)
    const Err = Error;
    const captureStack = Error.captureStackTrace;
    const indexOf = String.prototype.indexOf;
    const slice = String.prototype.slice;
    const engine = (trap, target, self, args) => {
      try {
        return apply(target, self, args);
      } catch (e) {
        const stack = e !== null && typeof e === 'object' && Err.prepareStackTrace === undefined ?
            e.stack : undefined;
        if (typeof stack === 'string') {
          const caller = new Err();
          captureStack(caller, trap);
          const frames = apply(indexOf, stack, ['\n    at ']);
          e.stack = apply(slice, stack, [0, frames < 0 ? stack.length : frames]) +
              apply(slice, caller.stack, [5]);
        }
        throw e;
      }
    };
    const traps = { __proto__: null, apply(target, self, args) {
      // Whatever the engine answers with an error (a wrong receiver, another document's input, a
      // cross-origin frame, a disabled or read-only input, no activation) goes to it.
      let type;
      try {
        type = apply(typeOf, self, []);
      } catch (e) {
        return engine(traps.apply, target, self, args);
      }
      if (apply(ownerOf, self, []) !== own || (!topOrigin && type !== 'color' && type !== 'file') ||
          apply(matches, self, [':disabled']) || apply(hasAttribute, self, ['readonly']) ||
          !apply(isActive, activation, [])) {
        return engine(traps.apply, target, self, args);
      }
      const t = apply(now, clock, []);
      if (presses === pressesSeen && t - passed < %3) return undefined;
      pressesSeen = presses;
      passed = t;
      return engine(traps.apply, target, self, args);
    } };
    const wrapped = new Proxy(showPicker, traps);
    Input.showPicker = wrapped;
    const FunctionProto = Function.prototype;
    const masked = new Proxy(FunctionProto.toString, { __proto__: null, apply(target, self, args) {
      return apply(target, self === wrapped ? showPicker : self === masked ? target : self, args);
    } });
    FunctionProto.toString = masked;
  }
})();
)js")
      .arg(CONSOLE_CALLS_PER_DOCUMENT)
      .arg(MAX_HISTORY_ADDRESS_UNITS)
      .arg(PICKER_INTERVAL.count());
}

class QtRequest final : public WebResourceRequest {
 public:
  explicit QtRequest(QWebEngineUrlRequestInfo& info) : info_(info) {}
  Result<std::string> uri() const override {
    return info_.requestUrl().toString(QUrl::FullyEncoded).toStdString();
  }
  Result<ResourceContext> context() const override { return resource_context(info_.resourceType()); }
  Result<void> respond(int, std::string_view, std::string_view) override {
    // The engine cannot make up a response here: the request fails as blocked by the client.
    info_.block(true);
    return {};
  }

 private:
  QWebEngineUrlRequestInfo& info_;
};

class QtNewWindow final : public NewWindowRequest {
 public:
  QtNewWindow(QWebEngineNewWindowRequest& r, std::uint64_t document) : r_(r), document_(document) {}
  Result<std::string> uri() const override {
    const QUrl url = r_.requestedUrl();
    return url.isEmpty() ? std::string() : url.toString(QUrl::FullyEncoded).toStdString();
  }
  bool user_initiated() const override { return r_.isUserInitiated(); }
  std::uint64_t document() const override { return document_; }
  void set_handled(bool h) override { handled = h; }
  bool handled = false;

 private:
  QWebEngineNewWindowRequest& r_;
  std::uint64_t document_;
};

class QtKey final : public AcceleratorKey {
 public:
  QtKey(const QKeyEvent& e) : e_(e) {
    KeyInput in;
    in.key = e.key();
    in.press = e.type() == QEvent::KeyPress;
    in.control = e.modifiers().testFlag(Qt::ControlModifier);
    in.shift = e.modifiers().testFlag(Qt::ShiftModifier);
    in.alt = e.modifiers().testFlag(Qt::AltModifier);
    in.keypad = e.modifiers().testFlag(Qt::KeypadModifier);
    in.scan_code = e.nativeScanCode();
    mapped_ = map_key(in);
    input_ = in;
  }
  Result<KeyEventKind> kind() const override { return mapped_.kind; }
  Result<std::uint32_t> virtual_key() const override { return mapped_.virtual_key; }
  bool modifier_down(Modifier m) const override {
    switch (m) {
      case Modifier::control:
        return input_.control;
      case Modifier::shift:
        return input_.shift;
      case Modifier::menu:
        return input_.alt;
    }
    return false;
  }
  void set_handled(bool h) override { handled = h; }
  bool handled = false;

 private:
  const QKeyEvent& e_;
  KeyInput input_;
  KeyMapped mapped_;
};

// A download as WebView2 describes it. The engine reports changes inside pause/resume/cancel, so every
// signal is connected queued; the program's handlers then run from the event loop. The engine may carry one
// download on a later request of its own (it starts a download whose connection broke afresh): that request
// takes the place of the one before, and the download keeps its name, its handlers and its record.
class QtDownload final : public detail::DownloadImpl {
 public:
  explicit QtDownload(QWebEngineDownloadRequest* d) : d_(d), current_(d) {
    uri_ = d->url().toString(QUrl::FullyEncoded).toStdString();
    mime_ = d->mimeType().toStdString();
    path_ = QDir(d->downloadDirectory()).filePath(d->downloadFileName()).toStdString();
    total_ = d->totalBytes();
    refresh();
  }
  std::string uri() const override { return uri_; }
  std::string mime_type() const override { return mime_; }
  std::string result_file_path() const override { return path_; }
  std::int64_t total_bytes_to_receive() const override { return total_; }
  std::int64_t bytes_received() const override { return received_; }
  int state() const override { return state_; }
  // The engine goes on only with a paused download (or one whose connection broke and that it has not given
  // up on); resume() does nothing for a cancelled, failed or finished one.
  bool can_resume() const override {
    if (!d_ || d_->isFinished()) return false;
    const auto s = d_->state();
    return (s == QWebEngineDownloadRequest::DownloadInProgress && d_->isPaused()) ||
           s == QWebEngineDownloadRequest::DownloadInterrupted;
  }
  Result<void> pause() override {
    if (d_) d_->pause();
    return {};
  }
  Result<void> resume() override {
    if (!can_resume()) return fail(std::string(kCannotResume));
    d_->resume();
    return {};
  }
  Result<void> cancel() override {
    if (d_) d_->cancel();
    return {};
  }

  // Reads the engine's values; a cancel or an interruption resets its byte count to 0 right after, the record
  // keeps what had come until then.
  void refresh() {
    if (!d_) return;
    state_ = download_state(d_->state(), d_->isPaused());
    const auto s = d_->state();
    if (s != QWebEngineDownloadRequest::DownloadCancelled &&
        s != QWebEngineDownloadRequest::DownloadInterrupted) {
      received_ = d_->receivedBytes();
    }
    path_ = QDir(d_->downloadDirectory()).filePath(d_->downloadFileName()).toStdString();
  }
  void set_total(std::int64_t t) { total_ = t; }

  // Whether `d` is the request that carries the download now (a replaced one's reports are passed over).
  bool carried_by(const QWebEngineDownloadRequest* d) const { return current_ == d; }
  void take_over(QWebEngineDownloadRequest* d) {
    d_ = d;
    current_ = d;
  }
  // Whether the download's handlers have been told of it (at its first report).
  bool told() const { return told_; }
  void mark_told() { told_ = true; }
  // The request that carried the download went without a last report: its download has ended there, and
  // one that was running ends interrupted. Whether that changed the state.
  bool lost() {
    current_ = nullptr;
    if (state_ != 0) return false;
    state_ = 1;
    return true;
  }

 private:
  QPointer<QWebEngineDownloadRequest> d_;
  const QWebEngineDownloadRequest* current_;  // for identity only: compared, never called
  std::string uri_, mime_, path_;
  std::int64_t total_ = -1;
  std::int64_t received_ = 0;
  int state_ = 0;
  bool told_ = false;
};

// Follows the reports of `d`, the request that carries `self`'s download, from the event loop. `start`
// tells the handlers of the download once, at its first report.
void follow_download(const std::shared_ptr<QtDownload>& self, QWebEngineDownloadRequest* d,
                     const std::function<void()>& start) {
  std::weak_ptr<QtDownload> weak = self;
  // The size arrives with the first total-bytes change; the handlers see it then (or at the first other
  // change, when the server sends none), and from then on every change.
  QObject::connect(
      d, &QWebEngineDownloadRequest::totalBytesChanged, d,
      [weak, d, start] {
        auto self = weak.lock();
        if (!self || !self->carried_by(d)) return;
        if (self->total_bytes_to_receive() < 0) self->set_total(d->totalBytes());
        self->refresh();
        start();
      },
      Qt::QueuedConnection);
  auto on_state = [weak, d, start] {
    auto self = weak.lock();
    if (!self || !self->carried_by(d)) return;
    self->refresh();
    // The state the engine enters at the accept comes before the size: the handlers hear of a running
    // download at the size's report (or at its bytes' or its end's, when the server gives no size).
    if (!self->told() && self->state() == 0 && self->total_bytes_to_receive() < 0) return;
    start();
    self->notify_state_changed();
  };
  QObject::connect(d, &QWebEngineDownloadRequest::stateChanged, d, on_state, Qt::QueuedConnection);
  QObject::connect(d, &QWebEngineDownloadRequest::isPausedChanged, d, on_state, Qt::QueuedConnection);
  QObject::connect(
      d, &QWebEngineDownloadRequest::receivedBytesChanged, d,
      [weak, d, start] {
        auto self = weak.lock();
        if (!self || !self->carried_by(d)) return;
        self->refresh();
        start();
        self->notify_bytes_received_changed();
      },
      Qt::QueuedConnection);
  // The operation lives as long as the engine's request; when the request that carries it goes first,
  // the change is reported from the event loop (none runs after the loop has ended), and a download whose
  // handlers had not been told of it yet is told then, with its end.
  QObject::connect(d, &QObject::destroyed, QCoreApplication::instance(), [self, d, start] {
    if (!self->carried_by(d)) return;
    const bool told = self->told();
    if (!self->lost() && told) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [self, start] {
      start();
      self->notify_state_changed();
    });
  });
}

}  // namespace

// ---- the page ----

ShellPage::ShellPage(QWebEngineProfile* profile, QtView& view)
    : QWebEnginePage(profile, view.widget()), view_(&view) {}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (!view_) return true;
  return view_->on_navigation(url, is_main_frame);
}

void ShellPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                         int line, const QString& source) {
  // Only the marker of this run counts; a page echoing the prefix is passed over like any message.
  if (view_ && message.startsWith(QLatin1String("TARVO-MARK:")) && message.toStdString() == view_->marker()) {
    view_->on_marker();
    return;
  }
  if (view_ && !view_->tell_console_message()) return;
  QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

namespace {

// The engine asks "leave this page?" through the confirm dialog, with this text of its own.
QString leave_question() {
  return QCoreApplication::translate(
      "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace

void ShellPage::javaScriptAlert(const QUrl& origin, const QString& message) {
  if (view_) view_->on_dialog(ScriptDialogKind::alert, origin, message);
}

bool ShellPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  // The page is left when it asks to keep the user; a page's own question is answered "Cancel".
  if (message == leave_question()) {
    if (view_) view_->on_dialog(ScriptDialogKind::beforeunload, origin, QString());
    return true;
  }
  if (view_) view_->on_dialog(ScriptDialogKind::confirm, origin, message);
  return false;
}

bool ShellPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString&, QString*) {
  if (view_) view_->on_dialog(ScriptDialogKind::prompt, origin, message);
  return false;  // cancelled: the page gets null
}

QStringList ShellPage::chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                                   const QStringList& accepted_mime_types) {
  // The dialog runs an event loop of its own, in which the view may go, and its guard with it.
  QPointer<PickerGuard> guard = view_ ? view_->pickers() : nullptr;
  if (!guard || !guard->open_file_chooser()) return {};
  const QStringList chosen = QWebEnginePage::chooseFiles(mode, old_files, accepted_mime_types);
  if (guard) guard->file_chooser_closed();
  return chosen;
}

void PageInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (view_) view_->on_request(info);
}

// ---- the view ----

namespace {

// The engine draws a web view's pictures in a Qt Quick widget it adds to the view, which clears to white
// until the page's first picture; a view given a colour of its own clears to that instead.
class ClearColour final : public QObject {
 public:
  ClearColour(QWidget* view, QColor colour) : QObject(view), colour_(colour) {
    for (auto* quick : view->findChildren<QQuickWidget*>()) quick->setClearColor(colour_);
    view->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded) {
      if (auto* quick = qobject_cast<QQuickWidget*>(static_cast<QChildEvent*>(e)->child())) {
        quick->setClearColor(colour_);
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QColor colour_;
};

}  // namespace

QtView::QtView(QtBackend& backend, ShellWindow* window, const WebViewSpec& spec, ViewSink& sink)
    : backend_(backend),
      window_(window),
      sink_(sink),
      chrome_(window && spec.label == window->label() + "-chrome"),
      label_(spec.label) {
  view_ = new QWebEngineView(window);
  page_ = new ShellPage(backend.profile(), *this);
  QWebEngineScript page_api;
  page_api.setName(QStringLiteral("tarvo-page-api"));
  page_api.setInjectionPoint(QWebEngineScript::DocumentCreation);
  page_api.setWorldId(QWebEngineScript::MainWorld);
  page_api.setRunsOnSubFrames(false);
  page_api.setSourceCode(backend.page_api_source(chrome_));
  page_->scripts().insert(page_api);
  if (!chrome_) {
    QWebEngineScript limits;
    limits.setName(QStringLiteral("tarvo-page-limits"));
    limits.setInjectionPoint(QWebEngineScript::DocumentCreation);
    limits.setWorldId(QWebEngineScript::MainWorld);
    limits.setRunsOnSubFrames(true);
    limits.setSourceCode(page_limits_source());
    page_->scripts().insert(limits);
  }
  install_document_scripts();  // none yet: what the profile's shared scripts stored goes unrun
  if (spec.transparent) {
    page_->setBackgroundColor(Qt::transparent);
  } else if (spec.background) {
    own_background_ = QColor::fromRgb(static_cast<QRgb>(*spec.background));
    page_->setBackgroundColor(*own_background_);
  }
  interceptor_ = new PageInterceptor(*this, page_);
  page_->setUrlRequestInterceptor(interceptor_);

  auto* channel = new QWebChannel(page_);
  bridge_ = new Bridge(
      [this](const QString& key, const QString& document, const QString& command, const QString& kind,
             const QString& payload, double id) { on_call(key, document, command, kind, payload, id); },
      [this](const QString& key, const QString& kind) { on_gesture(key, kind); }, page_);
  channel->registerObject(QStringLiteral("tarvoBridge"), bridge_);
  page_->setWebChannel(channel, QWebEngineScript::MainWorld);
  view_->setPage(page_);
  if (own_background_) new ClearColour(view_, *own_background_);
  pickers_ = new PickerGuard(view_);  // one picker of the page at a time, none in a stream without the user

  QObject::connect(page_, &QWebEnginePage::loadingChanged, page_,
                   [this](const QWebEngineLoadingInfo& info) { on_loading(info); });
  QObject::connect(page_, &QWebEnginePage::titleChanged, page_,
                   [this](const QString& title) { on_title(title); });
  QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& u) { on_url_changed(u); });
  if (spec.on_icon_changed) {
    // The engine fetches the icon the page names (through the request interceptor, as an image) and
    // decodes it in the page's own process, into bitmaps of 16 and 32 pixels. Web views that show no
    // icon (the program's own pages among them) fetch none.
    page_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, true);
    QObject::connect(page_, &QWebEnginePage::iconChanged, page_,
                     [this](const QIcon& icon) { on_icon(icon); });
  }
  QObject::connect(
      page_, &QWebEnginePage::renderProcessTerminated, page_,
      [this](QWebEnginePage::RenderProcessTerminationStatus status, int) { on_render_gone(status); });
  QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_,
                   [this](QWebEngineNewWindowRequest& r) { on_new_window(r); });
  refuse_permissions();
  backend_.add_view(this);

  const QUrl url(QString::fromStdString(std::get<ExternalUrl>(spec.page).url), QUrl::StrictMode);
  load_later(url);
}

void QtView::load_later(const QUrl& url) {
  // From the event loop, so the navigation hook never runs inside the call that asked; in a window that
  // waits for its first expose, after it, in the order asked.
  QPointer<ShellPage> page(page_);
  auto load = [page, url] {
    if (!page) return;
    QTimer::singleShot(0, page, [page, url] {
      if (page) page->start_load(url);
    });
  };
  if (window_) {
    window_->after_first_expose(std::move(load));
  } else {
    load();
  }
}

QtView::~QtView() { close(); }

const std::string& QtView::marker() const { return backend_.marker(); }

std::string QtView::url() {
  if (!page_) return {};
  return page_->url().toString(QUrl::FullyEncoded).toStdString();
}

// The gate's waiting address is the engine's newest commit (the gate holds nothing older than what it
// last passed): given to the caller in the form pass_url tells it, a new interval begins with it, as when
// it is told. The sink hears nothing of it, now or later.
std::optional<std::string> QtView::take_held_url() {
  if (!page_) return std::nullopt;
  const std::optional<QUrl> held = url_gate_.flush(std::chrono::steady_clock::now());
  if (!held) return std::nullopt;
  return held->toString(QUrl::FullyEncoded).toStdString();
}

// A view made a moment ago (a new tab being activated) has loaded nothing yet: no step either way, told
// without making the page's engine side there and then (over ten milliseconds of the main thread), before
// its load would.
bool QtView::can_go_back() { return page_ && page_->loaded() && page_->history()->canGoBack(); }
bool QtView::can_go_forward() { return page_ && page_->loaded() && page_->history()->canGoForward(); }

Result<void> QtView::navigate(const std::string& url) {
  if (!page_) return fail("the webview is gone");
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid() || target.scheme().isEmpty()) return fail(detail::cat("invalid URL: ", url));
  download_gate_.user_input();  // the browser's own navigation: a download it leads to is the user's
  load_later(target);
  return {};
}

void QtView::eval(const std::string& script) {
  if (page_) page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
}

namespace {
// The program's own script world for evaluations the page must not reach (apart from the application world,
// where the load marker runs at every document's creation).
constexpr quint32 PROGRAM_WORLD = QWebEngineScript::UserWorld + 1;
}  // namespace

void QtView::eval_with_result(const std::string& script, std::function<void(std::string)> done) {
  eval_in_world(script, QWebEngineScript::MainWorld, std::move(done));
}

void QtView::eval_isolated_with_result(const std::string& script, std::function<void(std::string)> done) {
  eval_in_world(script, PROGRAM_WORLD, std::move(done));
}

void QtView::eval_in_world(const std::string& script, quint32 world, std::function<void(std::string)> done) {
  if (!page_) return;
  auto pending = std::make_shared<PendingEval>();
  pending->done = std::move(done);
  pending_evals_.insert(pending);
  page_->runJavaScript(QString::fromStdString(script), world, [this, pending](const QVariant& value) {
    if (pending->fired) return;
    pending->fired = true;
    pending_evals_.erase(pending);
    pending->done(to_json(value).dump());
  });
}

void QtView::set_position(LogicalPoint p) {
  if (view_) view_->move(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

void QtView::set_size(LogicalSize s) {
  if (view_) view_->resize(static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height)));
}

void QtView::focus() {
  if (view_) view_->setFocus(Qt::ShortcutFocusReason);
}

void QtView::close() {
  if (!page_) return;
  alive_.reset();
  calls_.clear();
  backend_.remove_view(this);
  // Pending script results get null, from the event loop: the program may hold its locks around close().
  auto& rt = backend_.runtime();
  for (const auto& pending : pending_evals_) {
    if (pending->fired) continue;
    pending->fired = true;
    rt.queue().post(detail::MainQueue::Kind::program, [done = std::move(pending->done)] { done("null"); });
  }
  pending_evals_.clear();
  // A title or address waiting at its gate belongs to this view alone.
  delete title_timer_;
  delete url_timer_;
  title_timer_ = nullptr;
  url_timer_ = nullptr;
  page_->detach();
  interceptor_->detach();
  page_->disconnect();
  if (view_) {
    view_->hide();
    view_->deleteLater();  // takes the page, its channel and interceptor along
  }
  page_ = nullptr;
  interceptor_ = nullptr;
  bridge_ = nullptr;
}

namespace {

// An answer larger than this goes to its page in parts of this many UTF-16 units.
constexpr qsizetype ANSWER_PART = 128 * 1024;

// Passes on the part of `text` from `from`, and schedules the next one in a turn of its own of the main
// thread's loop: the web channel writes every part it passes on out again on the main thread, and one
// answer of megabytes (a search with thousands of hits) would otherwise hold every other page's calls
// and answers for as long as that takes. The parts are cut between whole characters.
void send_answer_from(QPointer<Bridge> bridge, QString document, double call_id, bool ok,
                      std::shared_ptr<const QString> text, qsizetype from) {
  if (!bridge) return;  // the page went while its answer was on its way
  qsizetype to = std::min(text->size(), from + ANSWER_PART);
  if (to < text->size() && text->at(to - 1).isHighSurrogate()) --to;
  const QString part = text->mid(from, to - from);
  if (to >= text->size()) {
    emit bridge->answer(document, call_id, ok, part);
    return;
  }
  emit bridge->answerPart(document, call_id, part);
  QTimer::singleShot(0, bridge, [bridge, document, call_id, ok, text, to] {
    send_answer_from(bridge, document, call_id, ok, text, to);
  });
}

}  // namespace

void QtView::answer(std::uint64_t call_id, bool ok, const std::string& json_text) {
  if (!bridge_) return;
  const auto found = calls_.find(call_id);
  if (found == calls_.end()) return;
  const PendingCall call = std::move(found->second);
  calls_.erase(found);
  QString text = QString::fromStdString(json_text);
  if (text.size() <= ANSWER_PART) {
    emit bridge_->answer(call.document, call.page_call_id, ok, text);
    return;
  }
  send_answer_from(QPointer<Bridge>(bridge_), call.document, call.page_call_id, ok,
                   std::make_shared<const QString>(std::move(text)), 0);
}

void QtView::deliver_event(const std::string& ids, const std::string& event, const std::string& json_text) {
  // The payload goes as a string, never through QJson/QVariant: its key order and big numbers are kept.
  if (bridge_) {
    emit bridge_->event(QString::fromStdString(ids), QString::fromStdString(event),
                        QString::fromStdString(json_text));
  }
}

Result<std::string> QtView::add_document_script(const std::string& script) {
  if (!page_) return fail("the webview is gone");
  const std::string id = detail::cat("tarvo-script-", ++scripts_);
  document_scripts_.push_back(backend_.share_document_script(script));
  install_document_scripts();
  return id;
}

void QtView::install_document_scripts() {
  // One trigger, replaced, so the scripts keep the order they were added in.
  if (!document_trigger_.sourceCode().isEmpty()) page_->scripts().remove(document_trigger_);
  document_trigger_ = backend_.document_trigger(document_scripts_);
  page_->scripts().insert(document_trigger_);
}

// ---- reports ----

void QtView::fit_background(const QUrl& url) {
  if (!own_background_ || !page_) return;
  const bool own = backend_.runtime().is_local(url.toString(QUrl::FullyEncoded).toStdString());
  const QColor c = own ? *own_background_ : QColor(Qt::white);
  if (page_->backgroundColor() != c) page_->setBackgroundColor(c);
}

bool QtView::on_navigation(const QUrl& url, bool main_frame) {
  if (!main_frame) return true;
  // A web page gets white behind it from its first frame on (the program's own page still shown paints
  // over it); the program's colour comes back only with one of its documents (on_marker), so a web page
  // still shown never turns dark behind.
  if (!backend_.runtime().is_local(url.toString(QUrl::FullyEncoded).toStdString())) fit_background(url);
  marker_seen_ = false;
  ++documents_;
  return sink_.navigation_starting(url.toString(QUrl::FullyEncoded).toStdString());
}

void QtView::on_marker() {
  marker_seen_ = true;
  replacing_over_long_ = false;
  console_local_.reset();
  if (page_) fit_background(page_->url());
  download_gate_.new_document();
  // A new document has begun: its address, held at the gate behind the previous document's last change,
  // goes now. Only a new document's own script says so, so a flood of moves within one document is
  // still throttled.
  if (!pass_url(url_gate_.flush(std::chrono::steady_clock::now()))) return;  // a hook closed the view
  if (!page_) return;
  // A title still waiting belonged to the document that is gone; the new document's own first title
  // goes at once.
  title_gate_.drop();
  // The engine cleared the icon when the navigation began; a waiting icon is the newest the engine has.
  if (!pass_icon(icon_gate_.flush(std::chrono::steady_clock::now()))) return;  // a hook closed the view
  if (!page_) return;
  sink_.page_load(url(), PageLoadEvent::started);
}

void QtView::on_loading(const QWebEngineLoadingInfo& info) {
  const auto status = info.status();
  if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
    marker_seen_ = false;
    return;
  }
  first_load_done_ = true;
  const std::string address = info.url().toString(QUrl::FullyEncoded).toStdString();
  // Chromium's error pages run no user script: "started" comes from the failure, before "finished". A
  // navigation abandoned before it committed (no content, stopped, a download) made no document: the page
  // shown is still the old one, and no "started" is told for it.
  const bool committed =
      info.isErrorPage() || (page_ && page_->url() == info.url() && info.errorCode() != -3);
  if (status == QWebEngineLoadingInfo::LoadFailedStatus && !marker_seen_ && committed) {
    // An error page runs no script of ours: its address goes now, as a new document's does.
    console_local_.reset();
    replacing_over_long_ = false;
    if (!pass_url(url_gate_.flush(std::chrono::steady_clock::now()))) return;  // a hook closed the view
    if (!page_) return;
    const auto alive = this->alive();
    sink_.page_load(address, PageLoadEvent::started);
    if (alive.expired()) return;  // a hook closed the view
  }
  marker_seen_ = false;
  if (!page_) return;
  sink_.page_load(address, PageLoadEvent::finished);
}

void QtView::on_title(const QString& title) {
  if (!page_) return;
  // For a document without a title the engine names the page by its address; that is no title of the
  // page's own.
  const QString own = page_title(title, page_->url());
  if (own.isEmpty()) return;
  (void)pass_title(title_gate_.offer(own.toStdString(), std::chrono::steady_clock::now()));
}

// ---- the gates of title and address ----

void QtView::schedule_gate(QTimer*& timer, std::optional<std::chrono::steady_clock::time_point> deadline,
                           void (QtView::*pass_due)()) {
  if (!deadline || !page_) return;
  if (!timer) {
    timer = new QTimer(page_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, page_, [this, pass_due] { (this->*pass_due)(); });
  }
  if (timer->isActive()) return;
  const auto left = *deadline - std::chrono::steady_clock::now();
  timer->start(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(0),
                                                   std::chrono::ceil<std::chrono::milliseconds>(left)));
}

bool QtView::pass_title(std::optional<std::string> title) {
  if (title) {
    // The hook may close the view, and with it free this object: its liveness is read from a copy.
    const auto alive = this->alive();
    sink_.title_changed(*title);
    if (alive.expired()) return false;
  }
  if (page_) schedule_gate(title_timer_, title_gate_.deadline(), &QtView::title_due);
  return true;
}

void QtView::title_due() { (void)pass_title(title_gate_.due(std::chrono::steady_clock::now())); }

void QtView::on_url_changed(const QUrl& u) {
  if (!page_ || u.isEmpty()) return;
  if (u.toString(QUrl::FullyEncoded).size() > MAX_HISTORY_ADDRESS_UNITS) {
    replace_over_long(u);
    return;
  }
  (void)pass_url(url_gate_.offer(u, std::chrono::steady_clock::now()));
}

namespace {

// The first of these forms of `u` that fits the bound, each still the same page of the same site: without
// its fragment; without its query too; the site's root. None for an address without a host.
std::optional<QUrl> bounded_address(const QUrl& u) {
  if (u.host().isEmpty()) return std::nullopt;
  for (const auto cut :
       {QUrl::RemoveUserInfo | QUrl::RemoveFragment,
        QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::RemoveQuery,
        QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::RemoveQuery | QUrl::RemovePath}) {
    QUrl bounded = u.adjusted(cut);
    if (bounded.path().isEmpty()) bounded.setPath(QStringLiteral("/"));
    if (bounded.toString(QUrl::FullyEncoded).size() <= MAX_HISTORY_ADDRESS_UNITS) return bounded;
  }
  return std::nullopt;
}

}  // namespace

void QtView::replace_over_long(const QUrl& u) {
  // Whichever of its frames' realms made it, an address of megabytes has already cost the engine's main
  // thread a copy of it several times over by the time it is told here, and every further one would cost as
  // much again. The program keeps none of it: it hears the bounded form, and the document that gave itself
  // the address is replaced by that form (location.replace from the program's own world, so the long entry
  // leaves the engine's history too), once per document. A page that keeps to the bound never meets this.
  const std::optional<QUrl> bounded = bounded_address(u);
  // The hook may close the view, and with it free this object: nothing of it is read after that.
  if (bounded && !pass_url(url_gate_.offer(*bounded, std::chrono::steady_clock::now()))) return;
  if (!page_ || replacing_over_long_) return;
  replacing_over_long_ = true;
  const QString target = bounded ? bounded->toString(QUrl::FullyEncoded) : QStringLiteral("about:blank");
  const QString quoted = QString::fromStdString(nlohmann::json(target.toStdString()).dump());
  page_->runJavaScript(QStringLiteral("location.replace(%1)").arg(quoted), PROGRAM_WORLD);
}

bool QtView::pass_url(std::optional<QUrl> url) {
  if (url) {
    const auto alive = this->alive();  // as for the title
    sink_.url_changed(url->toString(QUrl::FullyEncoded).toStdString());
    if (alive.expired()) return false;
  }
  if (page_) schedule_gate(url_timer_, url_gate_.deadline(), &QtView::url_due);
  return true;
}

void QtView::url_due() { (void)pass_url(url_gate_.due(std::chrono::steady_clock::now())); }

void QtView::on_icon(const QIcon& icon) {
  if (!page_) return;
  const QByteArray png = icon_png(icon);
  std::vector<std::uint8_t> bytes(png.begin(), png.end());
  // The engine tells one icon again as it gets more of its sizes: the program hears of changes only.
  if (!icon_gate_.deadline() && bytes == icon_) return;
  (void)pass_icon(icon_gate_.offer(std::move(bytes), std::chrono::steady_clock::now()));
}

bool QtView::pass_icon(std::optional<std::vector<std::uint8_t>> png) {
  if (png) {
    icon_ = *png;
    const auto alive = this->alive();  // as for the title
    sink_.icon_changed(*png);
    if (alive.expired()) return false;
  }
  if (page_) schedule_gate(icon_timer_, icon_gate_.deadline(), &QtView::icon_due);
  return true;
}

void QtView::icon_due() { (void)pass_icon(icon_gate_.due(std::chrono::steady_clock::now())); }

void QtView::on_render_gone(QWebEnginePage::RenderProcessTerminationStatus status) {
  if (!page_ || status == QWebEnginePage::NormalTerminationStatus) return;
  // Reported from the event loop, like every report, and only while the view lives: a view closed
  // meanwhile has freed its record at once, while its widget and page go only with deleteLater().
  ViewSink* sink = &sink_;
  QTimer::singleShot(0, page_, [alive = alive(), sink] {
    if (!alive.expired()) sink->render_process_gone();
  });
}

std::string QtView::title() {
  if (!page_) return {};
  return page_title(page_->title(), page_->url()).toStdString();
}

Result<void> QtView::history_move(HistoryMove move) {
  if (!page_) return fail("the webview is gone");
  // From the event loop, so the navigation hook never runs inside the call that asked. One step through
  // the history's items: the engine's Back action may skip entries a script added.
  QPointer<ShellPage> page(page_);
  QTimer::singleShot(0, page_, [page, move] {
    if (!page) return;
    QWebEngineHistory* h = page->history();
    switch (move) {
      case HistoryMove::back:
        if (h->canGoBack()) h->goToItem(h->itemAt(h->currentItemIndex() - 1));
        break;
      case HistoryMove::forward:
        if (h->canGoForward()) h->goToItem(h->itemAt(h->currentItemIndex() + 1));
        break;
      case HistoryMove::reload:
        page->triggerAction(QWebEnginePage::Reload);
        break;
      case HistoryMove::reload_uncached:
        page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        break;
    }
  });
  return {};
}

void QtView::on_request(QWebEngineUrlRequestInfo& info) {
  QtRequest request(info);
  sink_.resource_requested(request);
}

void QtView::on_new_window(QWebEngineNewWindowRequest& r) {
  QtNewWindow request(r, documents_);
  if (sink_.has_new_window_handler()) sink_.new_window_requested(request);
  if (!request.handled) backend_.open_default_popup(r);
}

void QtView::on_download(QWebEngineDownloadRequest* d) {
  auto impl = std::make_shared<QtDownload>(d);
  ViewSink* sink = &sink_;
  std::weak_ptr<QtDownload> weak = impl;
  std::function<void()> start_once = [weak, sink, alive = alive()] {
    auto self = weak.lock();
    if (!self || self->told()) return;
    self->mark_told();
    if (!alive.expired()) sink->download_starting(DownloadOperation(self));
  };
  // Followed before the accept: the engine reports from inside accept() on (the state it enters there, and
  // everything it already knows of a download that ended while the program was busy), and a report made
  // before the connections would never come again.
  follow_download(impl, d, start_once);
  // The engine decides inside this call only: accept now, whatever the handlers do.
  d->accept();
  impl->refresh();
  backend_.follow_restarts(d->id(), [weak, start_once](QWebEngineDownloadRequest* next) {
    auto self = weak.lock();
    if (!self) return false;
    // The same file as before: one download, one name.
    const QFileInfo at(QString::fromStdString(self->result_file_path()));
    next->setDownloadDirectory(at.absolutePath());
    next->setDownloadFileName(at.fileName());
    self->take_over(next);
    follow_download(self, next, start_once);
    next->accept();
    return true;
  });
}

bool QtView::admit_download(const QWebEngineDownloadRequest& d) {
  const auto decision = download_gate_.admit();
  if (!decision.allowed && decision.log) {
    const std::string line =
        core::download_refused_line(label_, d.url().toString(QUrl::FullyEncoded).toStdString());
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return decision.allowed;
}

void QtView::on_dialog(ScriptDialogKind kind, const QUrl& origin, const QString& message) {
  // Reported from the event loop: the page's script waits for the answer only, never for the handlers.
  auto dialog = std::make_shared<ScriptDialogRecord>(kind, origin.toString(QUrl::FullyEncoded).toStdString(),
                                                     message.toStdString());
  ViewSink* sink = &sink_;
  QTimer::singleShot(0, page_, [alive = alive(), sink, dialog] {
    if (!alive.expired()) sink->script_dialog(*dialog);
  });
}

bool QtView::on_key(const QKeyEvent& e) {
  // A popup opens with the focus, but its page takes a moment to load and until then hears no key: Escape
  // pressed in that time closes the popup as the desktop's close would, which is what Escape does on every
  // popup page that handles it. No other key is acted on or kept for later: the user has not seen the
  // popup yet, and a key such as Enter would choose for them.
  if (fills_window && !first_load_done_ && e.type() == QEvent::KeyPress && e.key() == Qt::Key_Escape &&
      (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && window_) {
    window_->close();
    return true;
  }
  if (!sink_.has_key_handler()) return false;
  QtKey key(e);
  sink_.key_pressed(key);
  return key.handled;
}

void QtView::on_call(const QString& key, const QString& document, const QString& command, const QString& kind,
                     const QString& payload, double call_id) {
  // Only a document of the local origin has the page API, and a remote page may call nothing: a call from
  // any other document (a page that reached the engine's transport some other way), or with a wrong key,
  // is dropped here, before any of it is read, and never answered.
  if (!backend_.runtime().is_local(url())) {
    refuse_call("a page outside the local origin");
    return;
  }
  if (key.toStdString() != backend_.invoke_key()) {
    refuse_call("a wrong invoke key");
    return;
  }
  if (call_id < 0 || call_id > 9.0e15 || document.isEmpty()) return;
  InvokePayload p;
  if (kind == QLatin1String("bytes")) {
    const QByteArray bytes = QByteArray::fromBase64(payload.toLatin1());
    p = InvokeBytes(bytes.begin(), bytes.end());
  } else {
    p = payload.toStdString();
  }
  const std::uint64_t id = ++next_call_;
  calls_.emplace(id, PendingCall{document, call_id});
  sink_.invoke(key.toStdString(), command.toStdString(), std::move(p), id);
}

namespace {
// How many console messages of one load of a remote page reach the error stream.
constexpr int CONSOLE_LINES_PER_LOAD = 20;
}  // namespace

bool QtView::tell_console_message() {
  if (console_document_ != documents_) {
    console_document_ = documents_;
    console_told_ = 0;
  }
  // The page's address is written out to ask once per document, never for each of the thousands of
  // messages a second a page can write (one of megabytes takes tens of milliseconds to write out).
  if (!console_local_) console_local_ = backend_.runtime().is_local(url());
  if (*console_local_) return true;
  if (console_told_ > CONSOLE_LINES_PER_LOAD) return false;
  if (++console_told_ <= CONSOLE_LINES_PER_LOAD) return true;
  std::fprintf(stderr, "[shell] further console messages of this page load in web view are not told\n");
  return false;
}

void QtView::refuse_call(const char* why) {
  if (refusal_told_ == documents_) return;
  refusal_told_ = documents_;
  const QString origin =
      page_
          ? page_->url()
                .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toString()
          : QString();
  std::fprintf(stderr, "[shell] command requests from %s (%s) dropped; no more are told for this page load\n",
               why, origin.toStdString().c_str());
}

void QtView::refuse_permissions() {
  // Geolocation, notifications, camera and microphone, screen capture and pointer lock: the program grants
  // none of them, and an unanswered request would leave the page waiting for good.
  QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                   [page = page_](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                   });
  // Full screen for an element of the page is refused the same way.
  QObject::connect(page_, &QWebEnginePage::fullScreenRequested, page_,
                   [](QWebEngineFullScreenRequest request) { request.reject(); });
}

void QtView::on_gesture(const QString& key, const QString& kind) {
  // The title bar's drag region: a platform gesture, outside the command path (no window command is granted
  // to any page). It belongs to the window's chrome page alone, and only while that shows a local page: a
  // remote document must neither maximise the window nor turn itself into a move handle.
  if (key.toStdString() != backend_.invoke_key() || !window_ || !chrome_) return;
  if (!backend_.runtime().is_local(url())) return;
  auto toggle = [this] {
    last_move_press_.reset();
    if (window_->isMaximized()) {
      window_->showNormal();
    } else {
      window_->showMaximized();
    }
  };
  if (kind == QLatin1String("move")) {
    const QPoint here = QCursor::pos();
    const auto now = std::chrono::steady_clock::now();
    const auto interval =
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const int near = std::max(4, QGuiApplication::styleHints()->startDragDistance());
    if (last_move_press_ && now - last_move_press_->second <= interval &&
        (here - last_move_press_->first).manhattanLength() <= near) {
      toggle();
      return;
    }
    last_move_press_ = std::make_pair(here, now);
    // A click whose button is already up by the time the gesture arrives starts no move: a window manager
    // asked for a move without a held button waits for the next press to end it, and takes the second
    // press of a double click for that.
    if (!backend_.left_button_down()) return;
    backend_.start_move(window_);
  } else if (kind == QLatin1String("toggle-maximize")) {
    toggle();
  }
}

}  // namespace shell::qt
