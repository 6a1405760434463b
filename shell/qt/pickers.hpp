// At most one picker per web view, and no stream of them without the user. The engine shows a colour input's
// picker as a colour dialog it makes for the view, a date, time or select input's picker as a popup widget
// of the view, and a file input's as the file dialog it asks the page for (chooseFiles); it never closes a
// colour dialog itself (when the page moves on to another picker it only forgets the dialog), so a page that
// asks for pickers of two kinds in turn, within its one click's activation, gets a new window each time, and
// a page that clicks a file input again and again gets one file dialog after the other as the user closes
// them.
//
// A picker the engine asks for is refused while another picker of the view is open, and also when the last
// one opened or closed less than PICKER_INTERVAL ago with no input of the user's to the view since (a press
// of a mouse button, a key or a touch in the view's own window: what the user does inside a picker is not
// input to the view). The user's own click on an input thus always opens its picker. A refused colour
// dialog or popup is caught as the engine makes it, before it is shown: its show does nothing at all (no
// window is made or laid out), and it is cancelled from the event loop, as though the user had dismissed it,
// so the page sees what it sees when no picker opens (no value, no change event). A refused file chooser
// ends at once with no file, as though the user had cancelled it.
//
// The page's own showPicker() calls are held back before the engine makes anything, in the page-limits
// script (page_limits_source in view.cpp), at the same interval; this guard also takes the ways a page's
// script reaches a picker without showPicker (a click() on the input or its label, a click event of its own).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QEvent;

namespace shell::qt {

// How long after the last picker opened or closed a further one waits for, without the user's input.
inline constexpr std::chrono::milliseconds PICKER_INTERVAL{1000};

// Watches `view`'s children for pickers; made a child of `view` and gone with it. Main thread only.
class PickerGuard final : public QObject {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `clock` gives the time now (tests play it).
  explicit PickerGuard(
      QWidget* view, Clock clock = [] { return std::chrono::steady_clock::now(); });

  // The widget is a picker window the engine makes for a view: a colour dialog, or the engine's popup.
  static bool is_picker(const QWidget* w);

  // The user pressed a mouse button, a key or the touch screen; `receiver` got the event.
  void user_input(const QObject* receiver);
  // The engine asks for a file chooser for the view's page: whether it may open now. If so it is the view's
  // picker until file_chooser_closed().
  bool open_file_chooser();
  void file_chooser_closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool picker_open() const;
  // Whether a picker asked for now may open; if so it counts as opened now.
  bool admit();
  // Decides a picker window the engine is making.
  void decide(QWidget* picker);
  // Marks `picker` as shown already, so that the engine's show of it does nothing.
  static void hold_back(QWidget* picker);
  // Cancels `picker` from the event loop.
  void refuse(QWidget* picker);
  void closed();

  QWidget* view_;
  Clock clock_;
  QPointer<QWidget> open_;                                     // the view's picker window now, if any
  bool file_chooser_open_ = false;                             // the page's file dialog is up
  std::vector<QPointer<QWidget>> refused_;                     // held back, not cancelled yet
  std::optional<std::chrono::steady_clock::time_point> last_;  // a picker last opened or closed
  bool user_input_ = false;  // the user's input to the view since a picker last opened
};

}  // namespace shell::qt
