// Top-level windows: the frameless browser window and the popups, with their flags from the WindowSpec.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/qt/internal.hpp"

namespace shell::qt {

namespace {

Qt::WindowFlags flags_for(const WindowSpec& spec) {
  Qt::WindowFlags flags;
  // The drag ghost: never focused, no taskbar, placed exactly (override-redirect on X11).
  const bool ghost = !spec.focused && spec.ignore_cursor_events && spec.skip_taskbar;
  if (ghost) {
    flags = Qt::ToolTip;
  } else if (spec.skip_taskbar) {
    flags = Qt::Tool;  // no Qt::Popup: it would grab the pointer and close on any outside press by itself
  } else {
    flags = Qt::Window;
  }
  if (!spec.decorations) flags |= Qt::FramelessWindowHint;
  if (spec.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (!spec.shadow) flags |= Qt::NoDropShadowWindowHint;
  if (spec.ignore_cursor_events) flags |= Qt::WindowTransparentForInput;
  if (!spec.focused) flags |= Qt::WindowDoesNotAcceptFocus;
  return flags;
}

double screen_dpr() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

// Asks the window manager to end the resize of `window` it was asked for (_NET_WM_MOVERESIZE_CANCEL), on
// the desktop connection that asked for it, so the request cannot overtake the start. A manager that has
// already ended it, on the button's release, ignores this.
void cancel_system_resize(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c || !window) return;
  static const char kName[] = "_NET_WM_MOVERESIZE";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  constexpr std::uint32_t kCancel = 11;
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(window->winId());
  ev.type = atom->atom;
  const QPoint p = QCursor::pos();
  ev.data.data32[0] = static_cast<std::uint32_t>(p.x());
  ev.data.data32[1] = static_cast<std::uint32_t>(p.y());
  ev.data.data32[2] = kCancel;
  ev.data.data32[3] = 1;  // the left button
  ev.data.data32[4] = 1;  // from an application
  std::free(atom);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

constexpr int kFollowMs = 12;

}  // namespace

QRect resized_geometry(const QRect& start, const QPoint& delta, Qt::Edges edges, const QSize& minimum) {
  int left = start.left(), top = start.top();
  int right = left + start.width(), bottom = top + start.height();
  if (edges & Qt::LeftEdge) left = std::min(left + delta.x(), right - minimum.width());
  if (edges & Qt::RightEdge) right = std::max(right + delta.x(), left + minimum.width());
  if (edges & Qt::TopEdge) top = std::min(top + delta.y(), bottom - minimum.height());
  if (edges & Qt::BottomEdge) bottom = std::max(bottom + delta.y(), top + minimum.height());
  return QRect(left, top, right - left, bottom - top);
}

void QtBackend::start_resize(ShellWindow* window, Qt::Edges edges) {
  if (!window || !window->windowHandle()) return;
  // A quick press (a touchpad tap, a tool's click) may be over before its press is handled here: then
  // nothing starts, or the window manager's resize would wait for a release that has already happened and
  // follow the pointer until the next click.
  if (!left_button_down()) return;
  QPointer<ShellWindow> target(window);
  auto* timer = new QTimer(window);
  if (window->windowHandle()->startSystemResize(edges)) {
    // The manager ends its resize on the release it sees; one that came before it took the pointer it
    // does not see, so the end is asked for once the button is up.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, target] {
      if (target && left_button_down()) return;
      if (target) cancel_system_resize(target);
      timer->deleteLater();
    });
  } else {
    // No window manager to do it: follow the pointer ourselves while the button stays down.
    const QPoint grab = QCursor::pos();
    const QRect start = window->geometry();
    const QSize minimum = window->minimumSize().expandedTo(QSize(1, 1));
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, target, grab, start, edges, minimum] {
      if (!target || !left_button_down()) {
        timer->deleteLater();
        return;
      }
      target->setGeometry(resized_geometry(start, QCursor::pos() - grab, edges, minimum));
    });
  }
  timer->start(kFollowMs);
}

ShellWindow::ShellWindow(QtBackend& backend, const WindowSpec& spec, NativeWindowId id, WindowSink& sink)
    : QWidget(nullptr, flags_for(spec)),
      backend_(backend),
      id_(id),
      label_(spec.label),
      sink_(sink),
      frameless_(!spec.decorations) {
  setWindowTitle(QString::fromStdString(spec.title));
  const QSize size(static_cast<int>(std::lround(spec.inner_size.width)),
                   static_cast<int>(std::lround(spec.inner_size.height)));
  if (spec.resizable) {
    resize(size);
  } else {
    setFixedSize(size);
  }
  if (spec.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
  } else if (spec.background) {
    // The window's first picture, before any of its web views has painted.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(*spec.background)));
    setPalette(p);
    setAutoFillBackground(true);
  }
  if (!spec.focused) setAttribute(Qt::WA_ShowWithoutActivating);
  if (spec.position) {
    // Before show, so the window manager sees a program-given position.
    const double dpr = screen_dpr();
    move(QPoint(static_cast<int>(std::lround(to_logical(spec.position->x, dpr))),
                static_cast<int>(std::lround(to_logical(spec.position->y, dpr)))));
  }
  if (spec.visible) {
    // Shown before its web views are made: the window is up sooner and the page loads no later.
    show();
    if (spec.focused) {
      raise();
      activateWindow();
    }
  }
}

void ShellWindow::after_first_expose(std::function<void()> fn) {
  QWindow* handle = windowHandle();
  // Behind those already waiting, whatever the window's state now: they keep their order.
  if (after_expose_.empty() && (exposed_ || !isVisible() || !handle || handle->isExposed())) {
    exposed_ = exposed_ || (handle && handle->isExposed());
    fn();
    return;
  }
  after_expose_.push_back(std::move(fn));
  if (expose_wait_) return;
  handle->installEventFilter(this);
  expose_wait_ = new QTimer(this);
  expose_wait_->setSingleShot(true);
  QObject::connect(expose_wait_, &QTimer::timeout, this, [this] { run_after_expose(); });
  expose_wait_->start(FIRST_EXPOSE_WAIT_MS);
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && !exposed_) {
    exposed_ = true;
    if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
    // After this expose has been handled, so the window's first picture comes before its views' work.
    QTimer::singleShot(0, this, [this] { run_after_expose(); });
  }
  return QWidget::eventFilter(watched, e);
}

void ShellWindow::run_after_expose() {
  exposed_ = true;
  if (expose_wait_) {
    expose_wait_->stop();
    expose_wait_->deleteLater();
    expose_wait_ = nullptr;
  }
  if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
  auto waiting = std::move(after_expose_);
  after_expose_.clear();
  for (auto& fn : waiting) fn();
}

double ShellWindow::dpr() const {
  if (QWindow* h = windowHandle()) return h->devicePixelRatio();
  return screen_dpr();
}

void ShellWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const double d = dpr();
  // A popup's one web view fills it.
  for (QtView* v : backend_.views()) {
    if (v->fills_window && v->window() == this && v->widget()) v->widget()->setGeometry(rect());
  }
  sink_.window_event(
      WindowEvent::resized(PhysicalSize{static_cast<std::uint32_t>(to_physical(width(), d)),
                                        static_cast<std::uint32_t>(to_physical(height(), d))}));
}

void ShellWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  const double d = dpr();
  const QPoint p = frameGeometry().topLeft();
  sink_.window_event(WindowEvent::moved(PhysicalPoint{to_physical(p.x(), d), to_physical(p.y(), d)}));
}

void ShellWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Losing the activation (a click into another window or program) is the focus event with false; a click
  // into the window's own web views keeps it active.
  if (e->type() == QEvent::ActivationChange) sink_.window_event(WindowEvent::focus(isActiveWindow()));
}

void ShellWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // The desktop's close goes through the runtime's close handling (web views first, labels, Destroyed).
  e->ignore();
  sink_.close_requested();
}

// ---- WindowNative ----

QtWindow::~QtWindow() {
  if (w_) {
    w_->allow_close();
    w_->close();
    w_->deleteLater();
  }
}

PhysicalSize QtWindow::inner_size() {
  if (!w_) return {};
  const double d = w_->dpr();
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(w_->width(), d)),
                      static_cast<std::uint32_t>(to_physical(w_->height(), d))};
}

PhysicalPoint QtWindow::inner_position() {
  if (!w_) return {};
  const double d = w_->dpr();
  const QPoint p = w_->mapToGlobal(QPoint(0, 0));
  return PhysicalPoint{to_physical(p.x(), d), to_physical(p.y(), d)};
}

PhysicalPoint QtWindow::outer_position() {
  if (!w_) return {};
  const double d = w_->dpr();
  const QPoint p = w_->frameGeometry().topLeft();
  return PhysicalPoint{to_physical(p.x(), d), to_physical(p.y(), d)};
}

double QtWindow::scale_factor() { return w_ ? w_->dpr() : 1.0; }
bool QtWindow::is_maximized() { return w_ && w_->isMaximized(); }

void QtWindow::set_position(PhysicalPoint p) {
  if (!w_) return;
  const double d = w_->dpr();
  w_->move(QPoint(static_cast<int>(std::lround(to_logical(p.x, d))),
                  static_cast<int>(std::lround(to_logical(p.y, d)))));
}

void QtWindow::set_inner_size(LogicalSize s) {
  if (!w_) return;
  const QSize size(static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height)));
  if (w_->minimumSize() == w_->maximumSize()) {
    w_->setFixedSize(size);
  } else {
    w_->resize(size);
  }
}

void QtWindow::show() {
  if (w_) w_->show();
}

void QtWindow::focus() {
  if (!w_) return;
  w_->raise();
  w_->activateWindow();
}

void QtWindow::minimize() {
  if (w_) w_->showMinimized();
}
void QtWindow::maximize() {
  if (w_) w_->showMaximized();
}
void QtWindow::unmaximize() {
  if (w_) w_->showNormal();
}

void QtWindow::set_ignore_cursor_events(bool ignore) {
  // On the QWindow: QWidget::setWindowFlags on a visible window would re-create and hide it.
  if (w_ && w_->windowHandle()) w_->windowHandle()->setFlag(Qt::WindowTransparentForInput, ignore);
}

void QtWindow::close() {
  if (!w_) return;
  w_->allow_close();
  w_->close();
  w_->deleteLater();
  w_.clear();
}

}  // namespace shell::qt
