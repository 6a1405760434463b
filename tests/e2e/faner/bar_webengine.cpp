// A bare Qt WebEngine program, the yardstick of the many-frames case: one window with two web views and no
// program of ours around them. The large one loads the page it is given through the HTTP proxy it is given;
// meanwhile a 50 ms timer on the main thread notes how late it fires, and the small one, a page of its own
// like the browser's chrome, is asked a script's value again and again, 20 ms apart, each round trip timed
// (the engine's own way to a page and back, without the browser's transport). It prints, as one JSON line on
// its standard output, from the start of the load until `stille` ms after the load finished: the timer's
// worst lateness and its ticks, the slowest round trip and their number, how long the load took, and the
// process's peak resident size. Exit code 0 when the load finished, 1 when it did not within `frist`
// seconds, 2 on wrong arguments.
//
// Usage: bar_webengine <proxy port> <url> <stille ms> <frist s>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <proxy port> <url> <stille ms> <frist s>\n", argv[0]);
    return 2;
  }
  const std::string port = argv[1];
  const QUrl url(QString::fromUtf8(argv[2]));
  const int stille_ms = std::atoi(argv[3]);
  const int frist_s = std::atoi(argv[4]);
  // As the browser's test fixture starts the browser: everything but loopback through the proxy.
  std::string flagg =
      std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  flagg += " --proxy-server=127.0.0.1:" + port;
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flagg.c_str(), 1);

  QApplication app(argc, argv);
  auto* profile = new QWebEngineProfile(&app);  // no storage name: off the record, as the browser's tests
  auto* vindu = new QWidget();
  auto* lag = new QVBoxLayout(vindu);
  lag->setContentsMargins(0, 0, 0, 0);
  auto* liten = new QWebEngineView(vindu);
  auto* liten_side = new QWebEnginePage(profile, liten);
  liten->setPage(liten_side);
  liten->setFixedHeight(80);
  liten_side->setHtml(QStringLiteral("<!doctype html><title>Liten</title><p>Liten side</p>"));
  auto* view = new QWebEngineView(vindu);
  auto* page = new QWebEnginePage(profile, view);
  view->setPage(page);
  lag->addWidget(liten);
  lag->addWidget(view);
  vindu->resize(1280, 880);
  vindu->show();

  constexpr qint64 kSteg = 50;
  QElapsedTimer klokke;
  qint64 forrige = -1;
  qint64 verst = 0;
  int tikk = 0;
  bool maaler = false;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(static_cast<int>(kSteg));
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 naa = klokke.elapsed();
    if (maaler && forrige >= 0) {
      verst = std::max(verst, naa - forrige - kSteg);
      ++tikk;
    }
    forrige = naa;
  });
  klokke.start();
  timer.start();

  // The small page's round trips, one after the other.
  qint64 tregeste_tur = 0;
  int turer = 0;
  bool ferdig = false;
  std::function<void()> spor = [&] {
    const qint64 t = klokke.elapsed();
    liten_side->runJavaScript(QStringLiteral("1"), [&, t](const QVariant&) {
      if (ferdig) return;
      if (maaler) {
        tregeste_tur = std::max(tregeste_tur, klokke.elapsed() - t);
        ++turer;
      }
      QTimer::singleShot(20, &app, spor);
    });
  };
  QObject::connect(liten_side, &QWebEnginePage::loadFinished, [&](bool) { spor(); });

  qint64 lastet_ms = -1;
  auto skriv_ut = [&](int kode) {
    ferdig = true;
    // The peak resident size of this process (without its page processes), as the browser's is read.
    long topp_kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char linje[256];
      while (std::fgets(linje, sizeof linje, f) != nullptr) {
        if (std::strncmp(linje, "VmHWM:", 6) == 0) topp_kb = std::atol(linje + 6);
      }
      std::fclose(f);
    }
    std::printf(
        "{\"verstMs\":%lld,\"tikk\":%d,\"turMs\":%lld,\"turer\":%d,\"lastetMs\":%lld,\"toppMb\":%ld}\n",
        static_cast<long long>(verst), tikk, static_cast<long long>(tregeste_tur), turer,
        static_cast<long long>(lastet_ms), topp_kb / 1024);
    std::fflush(stdout);
    app.exit(kode);
  };
  QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) {
    if (lastet_ms >= 0) return;
    lastet_ms = klokke.elapsed();
    QTimer::singleShot(stille_ms, &app, [&] { skriv_ut(0); });
  });
  QTimer::singleShot(frist_s * 1000, &app, [&] { skriv_ut(1); });
  // Once the window is up and the loop runs: the measure starts with the load.
  QTimer::singleShot(1000, &app, [&] {
    klokke.restart();
    forrige = 0;
    maaler = true;
    page->load(url);
  });
  const int kode = app.exec();
  delete vindu;
  return kode;
}
