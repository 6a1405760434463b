// What a picker the picker guard refuses costs the main thread, from the moment the engine makes it until
// it is cancelled and gone: a colour dialog and a popup made and shown as the engine makes and shows them for
// a web view that has a picker open already, and, as the floor no guard can lower, each only built and
// freed (the engine builds each one before the program hears of it). The popup here is made a popup in one
// move, after which it gets no event before its show; the engine's own is moved in steps and still gets
// events then, so a refused one of the engine's is never made at all (see PickerGuard::hold_back), where
// this one is made off the screen. Run under a display, as the program runs:
// `xvfb-run -a build/release/bench/picker_bench`.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QQuickWidget>

#include "shell/qt/pickers.hpp"

namespace {

// One application for the whole program, never freed (the engine's popups outlive no benchmark, but Qt's
// own objects would go after it at exit).
QApplication& application() {
  static int argc = 1;
  static char name[] = "picker_bench";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// A colour dialog as the engine makes and shows one for a view.
QColorDialog* colour_dialog(QWidget* view) {
  auto* dialog = new QColorDialog(Qt::black, view);
  QObject::connect(dialog, &QColorDialog::rejected, dialog, &QObject::deleteLater);
  dialog->open();
  return dialog;
}

// A popup as the engine makes and shows one for a view (a date input's calendar); the engine frees it once
// it is closed.
QWidget* engine_popup(QWidget* view) {
  auto* popup = new QQuickWidget(view);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  popup->setGeometry(100, 100, 300, 250);
  popup->show();
  return popup;
}

// Runs the event loop until `w` is gone.
void until_gone(const QPointer<QWidget>& w) {
  while (w) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A web view with its guard and a colour dialog of it on the screen.
struct ViewWithPicker {
  ViewWithPicker() {
    view.resize(800, 600);
    new shell::qt::PickerGuard(&view);
    view.show();
    open = colour_dialog(&view);
    QCoreApplication::processEvents();
  }
  ~ViewWithPicker() {
    if (open) open->reject();
    until_gone(open.data());
  }
  QApplication& app = application();
  QWidget view;
  QPointer<QColorDialog> open;
};

void BM_RefusedColourDialog(benchmark::State& state) {
  ViewWithPicker v;
  for (auto _ : state) until_gone(colour_dialog(&v.view));
}
BENCHMARK(BM_RefusedColourDialog)->Unit(benchmark::kMillisecond);

void BM_RefusedPopup(benchmark::State& state) {
  ViewWithPicker v;
  for (auto _ : state) until_gone(engine_popup(&v.view));
}
BENCHMARK(BM_RefusedPopup)->Unit(benchmark::kMillisecond);

void BM_ColourDialogBuiltOnly(benchmark::State& state) {
  application();
  QWidget view;
  for (auto _ : state) delete new QColorDialog(Qt::black, &view);
}
BENCHMARK(BM_ColourDialogBuiltOnly)->Unit(benchmark::kMillisecond);

void BM_PopupBuiltOnly(benchmark::State& state) {
  application();
  QWidget view;
  for (auto _ : state) delete new QQuickWidget(&view);
}
BENCHMARK(BM_PopupBuiltOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
