// At most one picker per web view. The engine shows a colour input's picker as a colour dialog it makes
// for the view, and a date, time or select input's picker as a popup widget of the view; it never closes a
// colour dialog itself (when the page moves on to another picker it only forgets the dialog), so a page
// that asks for pickers of two kinds in turn, within its one click's activation, gets a new window each
// time. While one picker of the view is open, a further one is refused as it is about to show: it never
// reaches the screen and is cancelled from the event loop, as though the user had dismissed it, so the page
// sees what it sees when no picker opens (no value, no change event). Once the open one closes, the next
// one opens as before.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QEvent;

namespace shell::qt {

// Watches `view`'s children for pickers; made a child of `view` and gone with it. Main thread only.
class PickerGuard final : public QObject {
 public:
  explicit PickerGuard(QWidget* view);

  // The widget is a picker window the engine makes for a view: a colour dialog, or the engine's popup.
  static bool is_picker(const QWidget* w);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Keeps `picker` off the screen and cancels it from the event loop.
  static void refuse(QWidget* picker);

  QWidget* view_;
  QPointer<QWidget> open_;  // the view's picker on the screen now, if any
};

}  // namespace shell::qt
