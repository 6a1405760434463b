#include "shell/qt/pickers.hpp"

#include <QChildEvent>
#include <QColorDialog>
#include <QEvent>
#include <QQuickWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace shell::qt {

PickerGuard::PickerGuard(QWidget* view, Clock clock) : QObject(view), view_(view), clock_(std::move(clock)) {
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

void PickerGuard::user_input(const QObject* receiver) {
  // Input in a picker's own window (a click in the calendar, Cancel in a dialog) is not input to the view.
  const auto* w = qobject_cast<const QWidget*>(receiver);
  if (w && w->window() == view_->window()) user_input_ = true;
}

bool PickerGuard::picker_open() const { return file_chooser_open_ || open_; }

bool PickerGuard::admit() {
  const auto now = clock_();
  if (picker_open()) return false;
  if (last_ && now - *last_ < PICKER_INTERVAL && !user_input_) return false;
  last_ = now;
  user_input_ = false;
  return true;
}

void PickerGuard::closed() { last_ = clock_(); }

bool PickerGuard::open_file_chooser() {
  if (!admit()) return false;
  file_chooser_open_ = true;
  return true;
}

void PickerGuard::file_chooser_closed() {
  file_chooser_open_ = false;
  closed();
}

void PickerGuard::hold_back(QWidget* picker) {
  // show() does nothing for a widget that was shown explicitly and is not hidden: the colour dialog's,
  // the dialog's and the widget's own show all stop there, before a window is made, polished or laid out.
  // Moving the widget to another parent (as the engine does with its popup, to make it one) clears both,
  // so they are set again at each of the widget's events until it is cancelled; the engine's popup gets
  // events of its move after that.
  picker->setAttribute(Qt::WA_WState_ExplicitShowHide);
  picker->setAttribute(Qt::WA_WState_Hidden, false);
}

void PickerGuard::decide(QWidget* picker) {
  if (admit()) {
    open_ = picker;
    return;
  }
  hold_back(picker);
  refused_.emplace_back(picker);
  QPointer<QWidget> p(picker);
  QTimer::singleShot(0, this, [this, p] { refuse(p); });
}

void PickerGuard::refuse(QWidget* picker) {
  std::erase_if(refused_, [picker](const QPointer<QWidget>& r) { return !r || r == picker; });
  if (!picker) return;
  picker->removeEventFilter(this);
  // A colour dialog rejected tells the engine "cancelled"; a popup closed tells it the popup went, as a
  // click beside it does.
  if (auto* dialog = qobject_cast<QColorDialog*>(picker)) {
    dialog->reject();
  } else {
    picker->close();
  }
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
  if (std::ranges::any_of(refused_, [w](const QPointer<QWidget>& r) { return r == w; })) {
    hold_back(w);
    if (e->type() == QEvent::Show) {
      // A show that got through all the same (the widget was moved to another parent after its last
      // event) still never reaches the screen: both are set before the window is mapped, and a colour
      // dialog shown window-modal must not block its window either. The widget's own show handling (for
      // the engine's popup, the start of its drawing) is skipped.
      w->setWindowModality(Qt::NonModal);
      w->setAttribute(Qt::WA_DontShowOnScreen);
      return true;
    }
    return false;
  }
  if (w == open_) {
    if (e->type() == QEvent::Hide || e->type() == QEvent::HideToParent) {
      open_ = nullptr;
      w->removeEventFilter(this);
      closed();
    }
    return false;
  }
  if (is_picker(w)) {
    // Decided at its first event as a picker: a colour dialog while the engine constructs it, a popup
    // as the engine makes the widget a popup window; either way before the engine shows it.
    decide(w);
    return false;
  }
  // The view's own widgets (the page's pictures) are shown as children, never as windows; they are not
  // watched further.
  if (e->type() == QEvent::Show && !w->isWindow()) w->removeEventFilter(this);
  return false;
}

}  // namespace shell::qt
