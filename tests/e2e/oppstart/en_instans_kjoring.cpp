// The browser's process entry as the program has it, with the release manifest at a closed loopback port:
// what the single-instance test starts, twice, on one application folder. Once the file "avslutt" appears
// in its HOME it removes it and quits, as when its last window is closed. Once its event loop has ended (from
// then on it takes no later start over, though it holds the application folder until it ends) it writes
// "loekka-slutt" in its HOME.
//
// Built a second time with TARVO_SEIN_SLUTT: a browser that closes slowly, as at an update's restart. Once
// it quits (its windows close) it writes "lukker" in its HOME and holds the application folder (its lock
// and socket) for four seconds more before it lets go and ends.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/backend.hpp"
#include "shell/qt/backend.hpp"
#include "src/lib.hpp"
#include "tests/e2e/fixture/lukket_port.hpp"

namespace {

// The Qt backend, which quits on the file "avslutt" (and ends slowly with TARVO_SEIN_SLUTT).
class Avslutter final : public shell::Backend {
 public:
  explicit Avslutter(std::unique_ptr<shell::Backend> indre) : indre_(std::move(indre)) {}

  void prepare(std::string_view skjema) override { indre_->prepare(skjema); }
  std::optional<int> hand_over_start() override { return indre_->hand_over_start(); }
  shell::Result<void> start(shell::detail::Runtime& runtime) override {
    auto r = indre_->start(runtime);
    auto* vakt = new QTimer(QCoreApplication::instance());
    QObject::connect(vakt, &QTimer::timeout, [this] {
      // Taken away as it is acted on, so that a later start in the same HOME does not quit on it too.
      std::error_code feil;
      if (std::filesystem::remove(hjem() / "avslutt", feil)) indre_->quit(0);
    });
    vakt->start(100);
    return r;
  }
  int exec() override {
    const int kode = indre_->exec();
    std::ofstream(hjem() / "loekka-slutt") << "";
    return kode;
  }
  void quit(int code) override { indre_->quit(code); }
  void stop() override {
#ifdef TARVO_SEIN_SLUTT
    // The windows are closed: let the X server hear of it, then hold the folder a while.
    QCoreApplication::processEvents();
    std::ofstream(hjem() / "lukker") << "";
    std::this_thread::sleep_for(std::chrono::seconds(4));
#endif
    indre_->stop();
  }
  void wake_main() override { indre_->wake_main(); }
  shell::Result<std::unique_ptr<shell::WindowNative>> create_window(const shell::WindowSpec& spec,
                                                                    shell::NativeWindowId id,
                                                                    shell::WindowSink& sink) override {
    return indre_->create_window(spec, id, sink);
  }
  shell::Result<std::unique_ptr<shell::ViewNative>> create_view(shell::WindowNative& window,
                                                                const shell::WebViewSpec& spec,
                                                                shell::LogicalPoint position,
                                                                shell::LogicalSize size, bool fill,
                                                                shell::ViewSink& sink) override {
    return indre_->create_view(window, spec, position, size, fill, sink);
  }
  std::optional<shell::PhysicalPoint> cursor_position() override { return indre_->cursor_position(); }
  bool left_button_down() override { return indre_->left_button_down(); }
  shell::NativeWindowId top_level_at(shell::PhysicalPoint p) override { return indre_->top_level_at(p); }
  std::optional<shell::WorkArea> work_area_at(shell::PhysicalPoint p) override {
    return indre_->work_area_at(p);
  }
  shell::Result<void> open_path(const std::filesystem::path& p) override { return indre_->open_path(p); }
  shell::Result<void> reveal_path(const std::filesystem::path& p) override { return indre_->reveal_path(p); }
  std::optional<std::filesystem::path> app_data_dir() override { return indre_->app_data_dir(); }

 private:
  static std::filesystem::path hjem() { return std::getenv("HOME"); }
  std::unique_ptr<shell::Backend> indre_;
};

}  // namespace

int main() {
  tarvo::sandkasse_av_som_root();
  return tarvo::run(std::make_unique<Avslutter>(shell::qt::make_backend()),
                    tarvo::e2e::oppdatering_til_loopback);
}
