// Top-level windows: the frameless browser window and the popups, with their flags from the WindowSpec.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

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

}  // namespace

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
