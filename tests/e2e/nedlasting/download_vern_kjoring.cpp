// The browser with a test driver beside it, for downloads the user did not ask for and downloads that
// break off. A loopback server serves a file that declares 2,000,000 bytes, sends 500,000 and closes the
// connection (every time it is asked: the engine asks again several times), and pages that start many
// downloads without the user: 50 frames showing attachments, 50 script navigations to attachments, 50 links
// with a download attribute clicked by script. The driver checks the program's records (`hent_downloads`),
// the chrome's download indicator and the files in the download folder ($HOME/Downloads). Exit code 0 when
// every check held, 1 otherwise.
#include <httplib.h>

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/faner/fane.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::sjekk;

constexpr std::size_t ERKLAERT = 2000000;
constexpr std::size_t SENDT = 500000;
constexpr int MANGE = 50;

std::atomic<int> brudd_kall{0};
std::atomic<int> vedlegg_kall{0};

// The names of the attachments: ordinary ones, and ones a user would not want written unasked.
std::string vedleggsnavn(int n) {
  if (n == 0) return ".bashrc";
  if (n == 1) return "x.desktop";
  return "vedlegg-" + std::to_string(n) + ".txt";
}

std::string side(const std::string& kropp) {
  return "<!doctype html><meta charset=utf-8><title>Filer</title><body>" + kropp + "</body>";
}

void ruter(httplib::Server& s) {
  tarvo::e2e::LoopbackServer::side(s, "/brudd-side", side("<a id=\"lenke\" href=\"/brudd.bin\">fil</a>"));
  // 500 kB of a declared 2 MB, then the connection closes; the same for every request, one with a range too.
  s.Get("/brudd.bin", [](const httplib::Request&, httplib::Response& svar) {
    ++brudd_kall;
    svar.set_header("Content-Disposition", "attachment; filename=\"d.bin\"");
    svar.set_content_provider(ERKLAERT, "application/octet-stream",
                              [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                if (offset >= SENDT) return false;
                                static const std::string bit(16384, 'x');
                                std::this_thread::sleep_for(2ms);
                                return sink.write(bit.data(), std::min(bit.size(), SENDT - offset));
                              });
  });
  s.Get(R"(/vedlegg/(\d+))", [](const httplib::Request& req, httplib::Response& svar) {
    ++vedlegg_kall;
    const int n = std::atoi(req.matches[1].str().c_str());
    svar.set_header("Content-Disposition", "attachment; filename=\"" + vedleggsnavn(n) + "\"");
    svar.set_content("vedlegg " + std::to_string(n) + "\n", "application/octet-stream");
  });
  std::string rammer, lenker;
  for (int i = 0; i < MANGE; ++i) {
    rammer += "<iframe src=\"/vedlegg/" + std::to_string(i) + "\"></iframe>";
    lenker += "<a class=\"dl\" download href=\"/vedlegg/" + std::to_string(100 + i) + "\">" +
              std::to_string(i) + "</a> ";
  }
  tarvo::e2e::LoopbackServer::side(s, "/rammer", side(rammer));
  tarvo::e2e::LoopbackServer::side(
      s, "/navigasjoner",
      side("<p>navigasjoner<script>for (let i = 0; i < " + std::to_string(MANGE) +
           "; i++) setTimeout(() => { location.href = '/vedlegg/' + (200 + i); }, 20 * i);</script>"));
  tarvo::e2e::LoopbackServer::side(s, "/lenker", side("<p id=\"tekst\">lenker</p>" + lenker));
}

constexpr tarvo::e2e::Eval eval{10s};

// The program's records, as the downloads page gets them.
nlohmann::json poster(const shell::App& app) {
  const auto svar = tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('hent_downloads', {})");
  return svar.is_object() && svar.contains("ok") && svar["ok"].is_array() ? svar["ok"] : nlohmann::json();
}

std::size_t antall_poster(const shell::App& app) {
  const auto p = poster(app);
  return p.is_array() ? p.size() : 0;
}

int filer(const std::filesystem::path& mappe) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator(mappe, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

std::string indikator(const shell::App& app) {
  const auto v = eval(app, "main-chrome",
                      "(function(){var k=document.getElementById('nedlast');return k.className+' '+"
                      "document.getElementById('nedlast-tall').textContent;})()");
  const auto tekst = nlohmann::json::parse(v.value_or("null"), nullptr, false);
  return tekst.is_string() ? tekst.get<std::string>() : "(no answer)";
}

// Waits until `verdi` has stayed the same for `ro` (at most `frist` in all); the last value.
template <class F>
auto rolig(F verdi, std::chrono::milliseconds ro, std::chrono::milliseconds frist) {
  auto sist = verdi();
  auto siden = std::chrono::steady_clock::now();
  const auto slutt = siden + frist;
  while (std::chrono::steady_clock::now() < slutt && std::chrono::steady_clock::now() - siden < ro) {
    std::this_thread::sleep_for(200ms);
    auto naa = verdi();
    if (naa != sist) {
      sist = std::move(naa);
      siden = std::chrono::steady_clock::now();
    }
  }
  return sist;
}

// Opens `adresse` in a new active tab of "main" and waits for the page; the tab's label, or "" when it
// did not load.
std::string ny_fane(const shell::App& app, const std::string& adresse, const std::string& klar) {
  const auto id = tarvo::aapne_fane(app, "main", adresse);
  if (!id) return "";
  (void)tarvo::aktiver_fane(app, "main", *id);
  const std::string fane = "fane-" + std::to_string(*id);
  const bool lastet = tarvo::e2e::vent_paa(app, fane, "document.readyState==='complete'&&" + klar, "true",
                                           {.svar = 10s, .totalt = 30s}) == "true";
  return lastet ? fane : "";
}

// A real click (Qt's input events, as the mouse makes them) on the middle of the active tab's element
// `velger`. False when the element or the tab's view was not found.
bool klikk_i_fanen(const shell::App& app, const std::string& fane, const std::string& velger) {
  const auto punkt = eval(app, fane,
                          "(function(){var e=document.querySelector('" + velger +
                              "');if(!e)return null;var r=e.getBoundingClientRect();"
                              "return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2)];})()");
  const auto xy = punkt ? nlohmann::json::parse(*punkt, nullptr, false) : nlohmann::json();
  if (!xy.is_array() || xy.size() != 2) return false;
  const QPoint p(xy[0].get<int>(), xy[1].get<int>());
  auto ferdig = std::make_shared<std::promise<bool>>();
  auto svar = ferdig->get_future();
  app.post_main([ferdig, p] {
    // The tab shown in the browser window: the web view at the tab area's place.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowTitle() != QString::fromUtf8("🔷 Tarvonett 📖")) continue;
      for (auto* v : w->findChildren<QWebEngineView*>()) {
        if (v->x() != 0 || v->y() != 114 || !v->isVisible()) continue;
        QWidget* flate = v->focusProxy() != nullptr ? v->focusProxy() : v;
        QTest::mouseMove(flate, p);
        QTest::qWait(50);
        QTest::mouseClick(flate, Qt::LeftButton, Qt::NoModifier, p);
        ferdig->set_value(true);
        return;
      }
    }
    ferdig->set_value(false);
  });
  return svar.wait_for(10s) == std::future_status::ready && svar.get();
}

void brudd(const shell::App& app, const tarvo::e2e::LoopbackServer& server,
           const std::filesystem::path& mappe) {
  const std::string fane = ny_fane(app, server.url("/brudd-side"), "!!document.getElementById('lenke')");
  sjekk(!fane.empty(), "the page with the link to the broken file has loaded");
  if (fane.empty()) return;
  eval(app, fane, "document.getElementById('lenke').click(); true");

  // The engine asks the server again a few times; once it gives up, the records settle.
  sjekk(tarvo::e2e::vent_til([&] { return brudd_kall >= 1; }, 30s), "the server was asked for the file");
  const nlohmann::json sist = rolig([&] { return poster(app); }, 4s, 90s);
  std::printf("     records: %s\n", sist.dump().c_str());
  std::printf("     the server was asked %d times\n", brudd_kall.load());
  sjekk(sist.is_array() && sist.size() == 1, "one download, one record");
  if (!sist.is_array() || sist.size() != 1) return;
  const auto& post = sist[0];
  sjekk(post["status"] == "interrupted", "the record ends interrupted, not in progress");
  sjekk(post["filnavn"] == "d.bin" && post["sti"] == (mappe / "d.bin").string(),
        "the record keeps the download's one name");
  sjekk(post["total_bytes"] == ERKLAERT, "the record keeps the declared size");
  sjekk(tarvo::e2e::vent_til([&] { return indikator(app).starts_with("skjult"); }, 10s),
        "the indicator counts no running download: " + indikator(app));
  // The record says whether the broken download can be resumed, and the command does what it says: a resume
  // asks the server again, or answers that it cannot be resumed and changes nothing.
  const bool kan = post.value("kan_fortsettes", false);
  const int kall_foer = brudd_kall;
  const auto svar = tarvo::e2e::kall(
      app, "main-chrome", "window.tarvoShell.invoke('fortsett_download', {id: " + post["id"].dump() + "})");
  std::printf("     the broken download %s be resumed; resuming it answers %s\n", kan ? "can" : "cannot",
              svar.dump().c_str());
  if (kan) {
    sjekk(svar.is_object() && svar.contains("ok") &&
              tarvo::e2e::vent_til([&] { return brudd_kall > kall_foer; }, 20s),
          "resuming the broken download asks the server again");
    const nlohmann::json igjen = rolig([&] { return poster(app); }, 4s, 90s);
    sjekk(igjen.is_array() && igjen.size() == 1 && igjen[0]["status"] == "interrupted",
          "after the resume it ends interrupted again, in the same record: " + igjen.dump());
  } else {
    std::this_thread::sleep_for(2s);
    sjekk(svar.is_object() && svar.value("feil", nlohmann::json()) == "the download cannot be resumed" &&
              brudd_kall == kall_foer,
          "resuming the broken download answers that it cannot be resumed, and asks nothing");
  }
  bool ekstra = false;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(mappe, ec)) {
    ekstra = ekstra || f.path().filename().string().starts_with("d (");
  }
  sjekk(!ekstra, "no second file of the download in the folder");
}

// Opens a page that starts MANGE downloads of itself and checks that one of them went through; the page's
// tab.
// `minst` is how many of the attachments the page surely asks for (the engine drops some of a script's
// burst of clicks).
std::string uten_bruker(const shell::App& app, const tarvo::e2e::LoopbackServer& server,
                        const std::filesystem::path& mappe, const std::string& sti, const std::string& klar,
                        const std::string& skript, int minst, const std::string& hva) {
  const std::size_t poster_foer = antall_poster(app);
  const int filer_foer = filer(mappe);
  const int kall_foer = vedlegg_kall;
  const std::string fane = ny_fane(app, server.url(sti), klar);
  sjekk(!fane.empty(), "the page with " + hva + " has loaded");
  if (fane.empty()) return fane;
  if (!skript.empty()) eval(app, fane, skript);
  sjekk(tarvo::e2e::vent_til([&] { return vedlegg_kall - kall_foer >= minst; }, 60s),
        "the page asked for at least " + std::to_string(minst) + " attachments");
  const int kall = rolig([&] { return vedlegg_kall - kall_foer; }, 2s, 30s);
  std::printf("     the page asked for %d attachments\n", kall);
  const std::size_t poster_etter = rolig([&] { return antall_poster(app); }, 3s, 30s);
  const int filer_etter = rolig([&] { return filer(mappe); }, 3s, 30s);
  sjekk(poster_etter == poster_foer + 1,
        hva + ": one download recorded (" + std::to_string(poster_etter - poster_foer) + ")");
  sjekk(filer_etter == filer_foer + 1,
        hva + ": one file saved (" + std::to_string(filer_etter - filer_foer) + ")");
  return fane;
}

void kjor(const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
  const std::filesystem::path mappe = std::filesystem::path(std::getenv("HOME")) / "Downloads";
  sjekk(tarvo::e2e::vent_til([&] { return app.webview("main-chrome").has_value(); }, 30s),
        "the chrome is up");
  sjekk(tarvo::e2e::vent_paa(app, "main-chrome", "document.readyState==='complete'", "true") == "true",
        "the chrome page has loaded");

  brudd(app, server, mappe);
  uten_bruker(app, server, mappe, "/rammer", "document.querySelectorAll('iframe').length===50", "", MANGE,
              "50 frames showing attachments");
  uten_bruker(app, server, mappe, "/navigasjoner", "true", "", 2, "50 script navigations to attachments");
  const std::string lenker =
      uten_bruker(app, server, mappe, "/lenker", "document.querySelectorAll('a.dl').length===50",
                  "document.querySelectorAll('a.dl').forEach((a) => a.click()); true", 2,
                  "50 download links clicked by script");

  // On that page the user's own click on a link still downloads, once per click: a script's click after it
  // does not.
  const std::size_t foer = antall_poster(app);
  sjekk(klikk_i_fanen(app, lenker, "a.dl"), "the user clicks the first link");
  const bool lastet = tarvo::e2e::vent_til([&] { return antall_poster(app) == foer + 1; }, 30s);
  sjekk(lastet, "the user's click downloads (" + std::to_string(antall_poster(app) - foer) + " new)");
  eval(app, lenker, "document.querySelectorAll('a.dl')[1].click(); true");
  const std::size_t etter = rolig([&] { return antall_poster(app); }, 3s, 20s);
  sjekk(etter == foer + 1,
        "a script's click after the user's does not (" + std::to_string(etter - foer) + " new)");
}

}  // namespace

int main() {
  tarvo::e2e::LoopbackServer server(ruter);
  if (!server.ok()) {
    std::fprintf(stderr, "no loopback port\n");
    return 2;
  }
  return tarvo::e2e::kjor_programmet_med_forer([&server](const shell::App& a) { kjor(a, server); });
}
