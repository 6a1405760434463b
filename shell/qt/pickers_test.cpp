#include "shell/qt/pickers.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QQuickWidget>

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

// A popup as the engine makes and shows one for a view (a date input's calendar, a select's list).
QQuickWidget* engine_popup(QWidget* view) {
  auto* popup = new QQuickWidget(view);
  popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  popup->resize(200, 150);
  popup->show();
  return popup;
}

// Shown and drawn to the screen: not a refused one.
bool on_screen(const QWidget* w) { return w && w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class PickerGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    view_ = new QWidget;
    view_->resize(800, 600);
    new PickerGuard(view_);
    view_->show();
  }
  void TearDown() override {
    delete view_;
    settle();
  }
  QWidget* view_ = nullptr;
};

// Closes a picker as the user does: a dialog cancelled, a popup closed.
void dismiss(QWidget* w) {
  if (!w) return;
  if (auto* dialog = qobject_cast<QColorDialog*>(w)) {
    dialog->reject();
  } else {
    w->close();
  }
}

TEST_F(PickerGuardTest, ASecondPickerWhileOneIsOpenIsRefusedWithoutReachingTheScreen) {
  struct Case {
    const char* name;
    bool first_is_colour;
    bool second_is_colour;
    bool refused;  // else the first one went first: a dialog that opens closes an open popup (Qt's own rule)
  };
  const Case cases[] = {
      {"colour, then colour", true, true, true},
      {"colour, then date popup", true, false, true},
      {"date popup, then date popup", false, false, true},
      {"date popup, then colour: the popup is dismissed", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> first =
        c.first_is_colour ? static_cast<QWidget*>(colour_dialog(view_)) : engine_popup(view_);
    ASSERT_TRUE(on_screen(first));
    bool second_rejected = false;
    QPointer<QWidget> second;
    if (c.second_is_colour) {
      auto* dialog = colour_dialog(view_);
      QObject::connect(dialog, &QColorDialog::rejected, [&] { second_rejected = true; });
      second = dialog;
    } else {
      second = engine_popup(view_);
    }
    ASSERT_TRUE(second);
    if (c.refused) {
      // Off the screen at once, and not modal: the window stays usable.
      EXPECT_FALSE(on_screen(second));
      EXPECT_EQ(second->windowModality(), Qt::NonModal);
      settle();
      // Cancelled from the event loop: a dialog rejected (and gone), a popup closed.
      if (c.second_is_colour) {
        EXPECT_TRUE(second_rejected);
        EXPECT_TRUE(second.isNull());
      } else {
        EXPECT_FALSE(second && second->isVisible());
      }
      EXPECT_TRUE(on_screen(first)) << "the open picker stays";
      EXPECT_EQ(first->windowModality(), c.first_is_colour ? Qt::WindowModal : Qt::NonModal);
      dismiss(first);
    } else {
      settle();
      EXPECT_TRUE(on_screen(second));
      EXPECT_FALSE(first && first->isVisible());
      dismiss(second);
    }
    settle();
    // Once the open one is closed, the next picker opens.
    QPointer<QColorDialog> next = colour_dialog(view_);
    EXPECT_TRUE(on_screen(next));
    settle();
    EXPECT_TRUE(on_screen(next));
    dismiss(next);
    settle();
    delete first.data();
    delete second.data();
  }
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
