#include "shell/qt/pickers.hpp"

#include <QChildEvent>
#include <QColorDialog>
#include <QEvent>
#include <QQuickWidget>
#include <QTimer>

namespace shell::qt {

PickerGuard::PickerGuard(QWidget* view) : QObject(view), view_(view) {
  view_->installEventFilter(this);
  for (QObject* child : view_->children()) {
    if (child->isWidgetType()) child->installEventFilter(this);
  }
}

bool PickerGuard::is_picker(const QWidget* w) {
  if (!w->isWindow()) return false;
  if (qobject_cast<const QColorDialog*>(w)) return true;
  // The engine's popups (a date or time input's calendar, a select's list) are Qt Quick widgets of the
  // view turned into popup windows.
  return w->windowType() == Qt::Popup && qobject_cast<const QQuickWidget*>(w);
}

void PickerGuard::refuse(QWidget* picker) {
  // A colour dialog is shown window-modal; one that never reaches the screen must not block its window
  // either. Both are set before the window is mapped: the show under way then maps nothing.
  picker->setWindowModality(Qt::NonModal);
  picker->setAttribute(Qt::WA_DontShowOnScreen);
  QPointer<QWidget> p(picker);
  QTimer::singleShot(0, picker, [p] {
    if (!p) return;
    // A colour dialog rejected tells the engine "cancelled"; a popup closed tells it the popup went, as
    // a click beside it does.
    if (auto* dialog = qobject_cast<QColorDialog*>(p.data())) {
      dialog->reject();
    } else {
      p->close();
    }
  });
}

bool PickerGuard::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view_) {
    // A picker is made as a child of the view; from its first event on it is watched as well.
    if (e->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(e)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
    }
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (e->type()) {
    case QEvent::Show:
      if (!is_picker(w)) {
        // The view's own widgets (the page's pictures) are shown as children, never as windows; they
        // are not watched further.
        if (!w->isWindow()) w->removeEventFilter(this);
        break;
      }
      if (open_ && open_ != w && open_->isVisible()) {
        refuse(w);
      } else {
        open_ = w;
      }
      break;
    case QEvent::Hide:
      if (open_ == w) open_ = nullptr;
      break;
    default:
      break;
  }
  return false;
}

}  // namespace shell::qt
