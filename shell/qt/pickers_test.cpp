#include "shell/qt/pickers.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QQuickWidget>
#include <QWindow>

namespace shell::qt {
namespace {

// One application for the whole test program, on Qt's offscreen platform: no display needed.
QApplication& application() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "pickers_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A colour dialog as the engine makes and shows one for a view.
QColorDialog* colour_dialog(QWidget* view) {
  auto* dialog = new QColorDialog(Qt::black, view);
  QObject::connect(dialog, &QColorDialog::rejected, dialog, &QObject::deleteLater);
  dialog->open();
  return dialog;
}

// Counts the close events a widget gets: the engine's popup tells the engine it went in its closeEvent.
class Closes final : public QObject {
 public:
  explicit Closes(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) ++count;
    return false;
  }
};

// A popup as the engine makes and shows one for a view (a date input's calendar, a select's list).
QQuickWidget* engine_popup(QWidget* view) {
  auto* popup = new QQuickWidget(view);
  new Closes(popup);
  popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  popup->resize(200, 150);
  popup->show();
  return popup;
}

QWidget* make_picker(bool colour, QWidget* view) {
  return colour ? static_cast<QWidget*>(colour_dialog(view)) : engine_popup(view);
}

// Shown and drawn to the screen: not a refused one.
bool on_screen(const QWidget* w) { return w && w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen); }

// The show of it made no window and laid nothing out.
bool never_made(const QWidget* w) {
  return !w->isVisible() && !w->testAttribute(Qt::WA_WState_Created) &&
         !w->testAttribute(Qt::WA_WState_Polished);
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Closes a picker as the user does: a dialog cancelled, a popup closed.
void dismiss(QWidget* w) {
  if (!w) return;
  if (auto* dialog = qobject_cast<QColorDialog*>(w)) {
    dialog->reject();
  } else {
    w->close();
  }
}

class PickerGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    view_ = new QWidget;
    view_->resize(800, 600);
    guard_ = new PickerGuard(view_, [this] { return now_; });
    view_->show();
  }
  void TearDown() override {
    delete view_;
    settle();
  }

  // Whether the picker was refused: kept from the screen (a colour dialog's show made nothing at all),
  // then cancelled from the event loop (a dialog rejected and gone, a popup closed), blocking no window
  // meanwhile. Settles the loop.
  static void expect_refused(QPointer<QWidget> picker, bool colour) {
    ASSERT_TRUE(picker);
    QWindow* const modal = QGuiApplication::modalWindow();
    bool rejected = false;
    if (colour) {
      QObject::connect(static_cast<QColorDialog*>(picker.data()), &QDialog::rejected,
                       [&] { rejected = true; });
      EXPECT_TRUE(never_made(picker));
    }
    EXPECT_FALSE(on_screen(picker));
    settle();
    EXPECT_EQ(QGuiApplication::modalWindow(), modal);
    if (colour) {
      EXPECT_TRUE(rejected);
      EXPECT_TRUE(picker.isNull());
    } else {
      ASSERT_TRUE(picker);
      EXPECT_EQ(picker->findChild<Closes*>()->count, 1) << "the engine is told the popup went";
      EXPECT_FALSE(picker->isVisible());
    }
  }

  QWidget* view_ = nullptr;
  PickerGuard* guard_ = nullptr;
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(PickerGuardTest, APickerWhileOneIsOpenIsRefusedBeforeItIsShown) {
  struct Case {
    const char* name;
    bool first_is_colour;
    bool second_is_colour;
  };
  const Case cases[] = {
      {"colour, then colour", true, true},
      {"colour, then date popup", true, false},
      {"date popup, then date popup", false, false},
      {"date popup, then colour", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now_ += PICKER_INTERVAL;
    QPointer<QWidget> first = make_picker(c.first_is_colour, view_);
    ASSERT_TRUE(on_screen(first));
    QPointer<QWidget> second = make_picker(c.second_is_colour, view_);
    expect_refused(second, c.second_is_colour);
    EXPECT_TRUE(on_screen(first)) << "the open picker stays";
    EXPECT_EQ(first->windowModality(), c.first_is_colour ? Qt::WindowModal : Qt::NonModal);
    // A further one while the first is still open, however late and whatever the user did.
    now_ += PICKER_INTERVAL;
    guard_->user_input(view_);
    expect_refused(make_picker(c.second_is_colour, view_), c.second_is_colour);
    dismiss(first);
    settle();
    delete first.data();
    delete second.data();
  }
}

TEST_F(PickerGuardTest, ThePickerAfterOneClosedWaitsForTheIntervalOrTheUsersInput) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour dialogs" : "date popups");
    now_ += PICKER_INTERVAL;
    QPointer<QWidget> open = make_picker(colour, view_);
    ASSERT_TRUE(on_screen(open));
    now_ += PICKER_INTERVAL;
    // The user's input inside the picker (a click in its calendar, Cancel) is no input to the view.
    guard_->user_input(open);
    dismiss(open);
    settle();
    now_ += PICKER_INTERVAL - std::chrono::milliseconds(1);
    expect_refused(make_picker(colour, view_), colour);
    // The user's click or key in the view lets the next one open at once.
    guard_->user_input(view_);
    open = make_picker(colour, view_);
    EXPECT_TRUE(on_screen(open));
    dismiss(open);
    settle();
    expect_refused(make_picker(colour, view_), colour);
    // Without the user, the next opens once the interval since the last one closed is over.
    now_ += PICKER_INTERVAL;
    open = make_picker(colour, view_);
    EXPECT_TRUE(on_screen(open));
    dismiss(open);
    settle();
  }
}

TEST_F(PickerGuardTest, TheFileChooserIsOneOfTheViewsPickers) {
  ASSERT_TRUE(guard_->open_file_chooser());
  EXPECT_FALSE(guard_->open_file_chooser()) << "one at a time";
  now_ += PICKER_INTERVAL;
  expect_refused(colour_dialog(view_), true);
  expect_refused(engine_popup(view_), false);
  guard_->file_chooser_closed();
  // A page clicking its file input again and again gets no dialog after the one the user just closed.
  EXPECT_FALSE(guard_->open_file_chooser());
  guard_->user_input(view_);
  ASSERT_TRUE(guard_->open_file_chooser());
  guard_->file_chooser_closed();
  now_ += PICKER_INTERVAL;
  ASSERT_TRUE(guard_->open_file_chooser());
  guard_->file_chooser_closed();
  // And none while another picker of the view is open.
  now_ += PICKER_INTERVAL;
  QPointer<QWidget> open = colour_dialog(view_);
  ASSERT_TRUE(on_screen(open));
  now_ += PICKER_INTERVAL;
  EXPECT_FALSE(guard_->open_file_chooser());
  dismiss(open);
  settle();
}

TEST_F(PickerGuardTest, EachViewHasItsOwnPickerAndOtherPopupsAreNoPickers) {
  QWidget other;
  new PickerGuard(&other);
  other.show();
  QPointer<QColorDialog> here = colour_dialog(view_);
  QPointer<QColorDialog> there = colour_dialog(&other);
  EXPECT_TRUE(on_screen(here));
  EXPECT_TRUE(on_screen(there)) << "another tab's picker";
  // A menu of the view is not a picker: it neither counts as one nor is refused.
  auto* menu = new QMenu(view_);
  menu->addAction(QStringLiteral("Copy"));
  menu->popup(QPoint(10, 10));
  settle();
  EXPECT_TRUE(on_screen(menu));
  menu->close();
  delete menu;
  settle();
  EXPECT_TRUE(on_screen(here));
  delete here.data();
  delete there.data();
}

}  // namespace
}  // namespace shell::qt
