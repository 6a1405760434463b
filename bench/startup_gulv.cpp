#include "bench/startup_gulv.hpp"

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvo::bench {

namespace {

constexpr char SKJEMA[] = "gulv";
constexpr char SIDE_ADRESSE[] = "gulv://gulv.localhost/index.html";

// A small page: a title, a line of text, a style rule and the script that asks the native side once.
constexpr char SIDE[] = R"(<!doctype html>
<html lang="nb">
<head>
<meta charset="utf-8">
<title>Gulv</title>
<style>body { margin: 0; font: 14px sans-serif; background: #1e1e24; color: #eee; }</style>
</head>
<body>
<p id="svar">venter</p>
<script>
new QWebChannel(qt.webChannelTransport, function (kanal) {
  kanal.objects.gulv.svar('hei', function (tekst) { document.getElementById('svar').textContent = tekst; });
});
</script>
</body>
</html>
)";

std::int64_t g_stempel[G_ANTALL] = {};

void skriv_og_avslutt() {
  for (std::size_t i = 0; i < G_ANTALL; ++i) std::printf("%lld ", static_cast<long long>(g_stempel[i]));
  std::printf("\n");
  std::fflush(stdout);
  // From the event loop, so the answer in flight still leaves.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

void stemple(GulvPunkt punkt) {
  if (g_stempel[punkt] != 0) return;
  g_stempel[punkt] = naa_ns();
  if (g_stempel[G_VINDU] != 0 && g_stempel[G_SIDE] != 0 && g_stempel[G_SVAR] != 0) skriv_og_avslutt();
}

// The one native object of the page's channel.
class Svarer final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QString svar(const QString& spoersmaal) {
    stemple(G_SVAR);
    return spoersmaal;
  }
};

// The page, from memory, as the browser serves its own.
class SideTjener final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(SIDE));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html; charset=utf-8"), buffer);
  }
};

// The window's first expose: stamped, then the web view is made (a window shown before its view is up
// sooner, and its page loads no later).
class Vindu final : public QWidget {
 public:
  Vindu(QWebEngineProfile* profil, double bredde, double hoyde)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), profil_(profil) {
    setWindowTitle(QStringLiteral("Gulv"));
    resize(static_cast<int>(std::lround(bredde)), static_cast<int>(std::lround(hoyde)));
  }

  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Expose && obj == windowHandle() && windowHandle()->isExposed() &&
        g_stempel[G_VINDU] == 0) {
      stemple(G_VINDU);
      QTimer::singleShot(0, this, [this] { lag_visning(); });
    }
    return false;
  }

 private:
  void lag_visning() {
    auto* visning = new QWebEngineView(this);
    auto* side = new QWebEnginePage(profil_, visning);
    // qwebchannel.js at document creation, before the page's own script.
    QFile kanal_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!kanal_js.open(QIODevice::ReadOnly)) QCoreApplication::exit(101);
    QWebEngineScript skript;
    skript.setName(QStringLiteral("qwebchannel"));
    skript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    skript.setWorldId(QWebEngineScript::MainWorld);
    skript.setRunsOnSubFrames(false);
    skript.setSourceCode(QString::fromUtf8(kanal_js.readAll()));
    side->scripts().insert(skript);
    auto* kanal = new QWebChannel(side);
    kanal->registerObject(QStringLiteral("gulv"), new Svarer(side));
    side->setWebChannel(kanal, QWebEngineScript::MainWorld);
    visning->setPage(side);
    QObject::connect(side, &QWebEnginePage::loadFinished, side, [](bool ok) {
      if (ok) stemple(G_SIDE);
    });
    visning->setGeometry(rect());
    visning->show();
    side->load(QUrl(QString::fromLatin1(SIDE_ADRESSE)));
  }

  QWebEngineProfile* profil_;
};

// QApplication keeps a reference to argc and the argv pointers for its whole life.
int g_argc = 3;
char g_arg0[] = "gulv";
char g_arg1[] = "-platform";
char g_arg2[] = "xcb";
char* g_argv[] = {g_arg0, g_arg1, g_arg2, nullptr};

}  // namespace

int gulv_kjoring(double bredde, double hoyde) {
  g_stempel[G_MAIN] = naa_ns();
  std::string mal = (std::filesystem::temp_directory_path() / "tarvo-gulv-XXXXXX").string();
  const std::string hjem = ::mkdtemp(mal.data());
  ::setenv("XDG_DATA_HOME", (hjem + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (hjem + "/cache").c_str(), 1);

  QWebEngineUrlScheme skjema{QByteArray(SKJEMA)};
  skjema.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  skjema.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(skjema);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The browser's one Chromium switch, appended to the bench's as the browser appends it.
  QByteArray flagg = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flagg.contains("BackForwardCache")) {
    flagg += flagg.isEmpty() ? "" : " ";
    flagg += "--disable-features=BackForwardCache";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flagg);
  }
  int kode = 101;
  {
    QApplication app(g_argc, g_argv);
    auto* profil = new QWebEngineProfile(QStringLiteral("gulv"));
    auto* tjener = new SideTjener(profil);
    profil->installUrlSchemeHandler(QByteArray(SKJEMA), tjener);
    g_stempel[G_PLATTFORM] = naa_ns();

    auto* vindu = new Vindu(profil, bredde, hoyde);
    vindu->winId();  // the native window exists, so its expose can be watched
    vindu->windowHandle()->installEventFilter(vindu);
    vindu->show();
    QTimer::singleShot(60'000, [] { skriv_og_avslutt(); });
    kode = app.exec();
    // Pages go before their profile.
    delete vindu;
    delete profil;
  }
  std::error_code ec;
  std::filesystem::remove_all(hjem, ec);
  return kode;
}

}  // namespace tarvo::bench

#include "startup_gulv.moc"
