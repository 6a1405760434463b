// The browser with a test driver beside it, for downloads. A loopback server serves a page with a download
// link and a 1 MiB file sent as an attachment, throttled; a gated copy stops after a quarter until the
// driver lets it go on, so the download is surely running while it is paused, resumed and cancelled. The
// driver clicks the link, watches the chrome's indicator, opens the downloads page from it and works every
// button there, and checks the files in the download folder ($HOME/Mine filer, set by the test) byte for
// byte. Exit code 0 when every check held, 1 otherwise.
#include <httplib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/faner/fane.hpp"
#include "src/felles/state.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::sjekk;

constexpr std::size_t STORRELSE = 1048576;
constexpr std::size_t KVART = STORRELSE / 4;
constexpr std::size_t BIT = 16384;

// The file's bytes: a pattern that shows any byte out of place.
std::string innhold() {
  std::string ut(STORRELSE, '\0');
  for (std::size_t i = 0; i < STORRELSE; ++i) ut[i] = static_cast<char>((i * 2654435761u >> 13) & 0xff);
  return ut;
}

// The gates of the gated copies ("/fil.bin?port=N"); open lets the rest of the file go.
std::array<std::atomic<bool>, 4> porter{};

void ruter(httplib::Server& s) {
  tarvo::e2e::LoopbackServer::side(
      s, "/side", "<!doctype html><title>Filer</title><a id=\"lenke\" href=\"/fil.bin\">fil</a>");
  s.Get("/fil.bin", [](const httplib::Request& req, httplib::Response& svar) {
    const int port = req.has_param("port") ? std::atoi(req.get_param_value("port").c_str()) : -1;
    svar.set_header("Content-Disposition", "attachment; filename=\"fil.bin\"");
    svar.set_content_provider(STORRELSE, "application/octet-stream",
                              [port](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                static const std::string data = innhold();
                                if (port >= 0 && port < static_cast<int>(porter.size()) && offset >= KVART) {
                                  const auto slutt = std::chrono::steady_clock::now() + 120s;
                                  while (!porter[port].load()) {
                                    if (!sink.is_writable() || std::chrono::steady_clock::now() > slutt)
                                      return false;
                                    std::this_thread::sleep_for(20ms);
                                  }
                                }
                                const std::size_t n = std::min(BIT, STORRELSE - offset);
                                std::this_thread::sleep_for(10ms);
                                return sink.write(data.data() + offset, n);
                              });
  });
  // A small file under the name that the "n" parameter puts into the header as it is.
  s.Get("/navngitt", [](const httplib::Request& req, httplib::Response& svar) {
    svar.set_header("Content-Disposition", "attachment; " + req.get_param_value("n"));
    svar.set_content("innhold\n", "application/octet-stream");
  });
}

constexpr tarvo::e2e::Eval eval{10s};

// `tekst` as one query value: every byte but letters and digits percent-encoded.
std::string prosentkod(const std::string& tekst) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string ut;
  for (const char c : tekst) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b)) {
      ut.push_back(c);
    } else {
      ut += '%';
      ut.push_back(HEX[b >> 4]);
      ut.push_back(HEX[b & 0x0F]);
    }
  }
  return ut;
}

// The row of download `id` on the downloads page as {status, knapper, klasser, navn}, or null.
nlohmann::json rad(const shell::App& app, std::uint64_t id) {
  const std::string skript =
      "(function(){var r=document.querySelector('#liste .download[data-id=\"" + std::to_string(id) +
      "\"]');if(!r)return null;return JSON.stringify({status:r.querySelector('.dl-status').textContent,"
      "knapper:Array.from(r.querySelectorAll('button[data-handling]')).map(function(b){return "
      "b.getAttribute('data-handling');}).join(','),klasser:r.className,"
      "navn:r.querySelector('.dl-navn').textContent});})()";
  const auto v = eval(app, "main-downloads", skript);
  if (!v || *v == "null") return nullptr;
  const auto tekst = nlohmann::json::parse(*v, nullptr, false);
  if (!tekst.is_string()) return nullptr;
  return nlohmann::json::parse(tekst.get<std::string>(), nullptr, false);
}

// Waits until the row satisfies `godtar`; the last row seen is printed when it never did.
template <class F>
bool vent_paa_rad(const shell::App& app, std::uint64_t id, F godtar, std::chrono::seconds frist = 60s) {
  nlohmann::json sist;
  const bool ok = tarvo::e2e::vent_til(
      [&] {
        sist = rad(app, id);
        return godtar(sist);
      },
      frist, 100ms);
  if (!ok) std::printf("     row %llu: %s\n", static_cast<unsigned long long>(id), sist.dump().c_str());
  return ok;
}

bool har(const nlohmann::json& r, const char* felt, const std::string& del) {
  return r.is_object() && r.contains(felt) && r[felt].is_string() &&
         r[felt].get<std::string>().find(del) != std::string::npos;
}
bool lik(const nlohmann::json& r, const char* felt, const std::string& verdi) {
  return r.is_object() && r.contains(felt) && r[felt] == verdi;
}

void klikk(const shell::App& app, std::uint64_t id, const std::string& handling) {
  eval(app, "main-downloads",
       "document.querySelector('#liste .download[data-id=\"" + std::to_string(id) +
           "\"] button[data-handling=\"" + handling + "\"]').click(); true");
}

std::string indikator(const shell::App& app) {
  const auto v = eval(app, "main-chrome",
                      "(function(){var k=document.getElementById('nedlast');return k.className+' '+"
                      "document.getElementById('nedlast-tall').textContent;})()");
  const auto tekst = nlohmann::json::parse(v.value_or("null"), nullptr, false);
  return tekst.is_string() ? tekst.get<std::string>() : "(no answer)";
}

// The window's active tab's label, from the program's registry.
std::string aktiv_etikett(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return "";
  const auto v = (*vakt)->vinduer.find("main");
  if (v == (*vakt)->vinduer.end() || !v->second.aktiv) return "";
  const auto e = v->second.fane_etiketter.find(*v->second.aktiv);
  return e == v->second.fane_etiketter.end() ? "" : e->second;
}

#ifdef TARVO_XDOTOOL
// Presses `taster` (xdotool's names) on the program's one visible window, as the keyboard does.
bool trykk(const std::string& taster) {
  const std::string pid = std::to_string(::getpid());
  const std::string linje = "w=$(" TARVO_XDOTOOL " search --onlyvisible --pid " + pid +
                            " 2>/dev/null | head -n 1) && [ -n \"$w\" ] && timeout 5 " TARVO_XDOTOOL
                            " windowfocus --sync \"$w\" && timeout 5 " TARVO_XDOTOOL " key --delay 40 " +
                            taster;
  return std::system(linje.c_str()) == 0;
}
#endif

// Starts a download from the tab's page, loaded afresh first: a page starts only the first download of
// a page load by itself (the user's input lets further ones through), and the script's click is no input.
void last_ned(const shell::App& app, const std::string& fane, const std::string& adresse) {
  static int lasting = 0;
  const std::string soek = "?lasting=" + std::to_string(++lasting);
  const auto side = eval(app, fane, "location.origin + '/side'");
  const auto tekst = nlohmann::json::parse(side.value_or("null"), nullptr, false);
  const auto webview = app.webview(fane);
  if (!tekst.is_string() || !webview || !webview->navigate(tekst.get<std::string>() + soek)) return;
  tarvo::e2e::vent_paa(app, fane,
                       "document.readyState==='complete'&&location.search===" + tarvo::e2e::js_tekst(soek) +
                           "&&!!document.getElementById('lenke')",
                       "true", {.svar = 10s, .totalt = 30s});
  eval(app, fane,
       "(function(){var a=document.getElementById('lenke');a.href=" + tarvo::e2e::js_tekst(adresse) +
           ";a.click();return true;})()");
}

void kjor(const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
  const std::filesystem::path hjem = std::getenv("HOME");
  const std::filesystem::path mappe = hjem / "Mine filer";
  const std::string data = innhold();

  sjekk(tarvo::e2e::vent_til([&] { return app.webview("main-chrome").has_value(); }, 30s),
        "the chrome is up");
  const auto id = tarvo::aapne_fane(app, "main", server.url("/side"));
  sjekk(id.has_value(), "a tab opens the page with the link");
  if (!id) return;
  (void)tarvo::aktiver_fane(app, "main", *id);
  const std::string fane = "fane-" + std::to_string(*id);
  sjekk(
      tarvo::e2e::vent_paa(app, fane, "document.readyState==='complete'&&!!document.getElementById('lenke')",
                           "true", {.svar = 10s, .totalt = 30s}) == "true",
      "the page with the link has loaded");
  sjekk(tarvo::e2e::vent_paa(app, "main-chrome", "document.readyState==='complete'", "true") == "true",
        "the chrome page has loaded");

#ifdef TARVO_XDOTOOL
  // Ctrl+J in the page opens the downloads tab, empty so far.
  bool apnet = false;
  for (int forsok = 0; forsok < 3 && !apnet; ++forsok) {
    if (auto w = app.webview(fane)) (void)w->set_focus();
    std::this_thread::sleep_for(300ms);
    trykk("ctrl+j");
    apnet = tarvo::e2e::vent_til([&] { return app.webview("main-downloads").has_value(); }, 10s);
  }
  sjekk(apnet, "Ctrl+J opens the downloads tab");
  sjekk(tarvo::e2e::vent_paa(app, "main-downloads",
                             "document.readyState==='complete'&&"
                             "!document.getElementById('tom').classList.contains('skjult')",
                             "true", {.svar = 10s, .totalt = 30s}) == "true",
        "the downloads page shows its empty message");
  (void)tarvo::aktiver_fane(app, "main", *id);
#else
  std::printf("     (no xdotool: Ctrl+J is not pressed)\n");
#endif

  // The first download, held after a quarter: the indicator counts it.
  last_ned(app, fane, server.url("/fil.bin?port=0"));
  std::string sist;
  const bool teller = tarvo::e2e::vent_til(
      [&] {
        sist = indikator(app);
        return sist.find("synlig") != std::string::npos && sist.find("aktiv") != std::string::npos &&
               sist.ends_with(" 1");
      },
      30s);
  sjekk(teller, "the indicator counts one running download: " + sist);

  // The indicator opens the downloads page; the row shows its progress with pause and cancel.
  eval(app, "main-chrome", "document.getElementById('nedlast').click(); true");
  sjekk(tarvo::e2e::vent_til([&] { return aktiv_etikett(app) == "main-downloads"; }, 30s),
        "the indicator shows the downloads tab");
  sjekk(vent_paa_rad(app, 1,
                     [](const nlohmann::json& r) {
                       return har(r, "status", "%  ·  256 KB / 1.0 MB") &&
                              lik(r, "knapper", "pause,avbryt,fjern") && lik(r, "navn", "fil.bin");
                     }),
        "the downloads page shows the running download at a quarter");

  // Pause: the row turns stopped; resume: running again.
  klikk(app, 1, "pause");
  sjekk(vent_paa_rad(app, 1,
                     [](const nlohmann::json& r) {
                       return lik(r, "status", "Cancelled") && lik(r, "knapper", "fortsett,fjern") &&
                              har(r, "klasser", "feilet");
                     }),
        "a paused download shows as stopped with the resume button");
  sjekk(tarvo::e2e::vent_til([&] { return indikator(app).starts_with("skjult"); }, 10s),
        "only a stopped download: the indicator hides");

  // A second download of the same name while the first one is still unfinished gets a name of its own.
  last_ned(app, fane, server.url("/fil.bin"));
  sjekk(vent_paa_rad(app, 2,
                     [](const nlohmann::json& r) {
                       return lik(r, "navn", "fil (1).bin") && har(r, "status", "Done · 1.0 MB") &&
                              lik(r, "knapper", "apne,explorer,fjern");
                     }),
        "the second download of the same name is written as \"fil (1).bin\" and finishes");

  klikk(app, 1, "fortsett");
  sjekk(vent_paa_rad(app, 1,
                     [](const nlohmann::json& r) {
                       return har(r, "status", "%  ·  ") && lik(r, "knapper", "pause,avbryt,fjern");
                     }),
        "a resumed download runs again");
  porter[0] = true;
  sjekk(vent_paa_rad(app, 1,
                     [](const nlohmann::json& r) {
                       return lik(r, "status", "Done · 1.0 MB") && lik(r, "knapper", "apne,explorer,fjern") &&
                              har(r, "klasser", "ferdig");
                     }),
        "the first download finishes");
  // The row counts a download as done once all its bytes are in; the engine renames its file into place
  // when it reports completion, a moment later.
  std::string forste, andre;
  tarvo::e2e::vent_til(
      [&] {
        forste = tarvo::e2e::les_fil(mappe / "fil.bin");
        andre = tarvo::e2e::les_fil(mappe / "fil (1).bin");
        return forste == data && andre == data;
      },
      30s);
  sjekk(forste == data, "fil.bin holds the served bytes (" + std::to_string(forste.size()) + " bytes)");
  sjekk(andre == data, "fil (1).bin holds the served bytes (" + std::to_string(andre.size()) + " bytes)");
  const bool ferdig = tarvo::e2e::vent_til([&] { return indikator(app) == "synlig ferdig ✓"; }, 10s);
  sjekk(ferdig, "the indicator shows the finished state: " + indikator(app));

  // Open, then reveal: the desktop's opener gets the path (its folder for the reveal) as one argument.
  const std::filesystem::path logg = hjem / "opner.logg";
  klikk(app, 1, "apne");
  sjekk(tarvo::e2e::vent_til([&] { return tarvo::e2e::les_fil(logg).ends_with("--\n"); }, 20s),
        "opening the file starts the opener");
  klikk(app, 1, "explorer");
  const std::string venter = (mappe / "fil.bin").string() + "\n--\n" + mappe.string() + "\n--\n";
  sjekk(tarvo::e2e::vent_til([&] { return tarvo::e2e::les_fil(logg) == venter; }, 20s),
        "the opener got the path, then its folder, each as one argument: " + tarvo::e2e::les_fil(logg));

  // A third one, cancelled while it runs, then removed from the list.
  last_ned(app, fane, server.url("/fil.bin?port=1"));
  sjekk(vent_paa_rad(app, 3,
                     [](const nlohmann::json& r) {
                       return lik(r, "navn", "fil (2).bin") && lik(r, "knapper", "pause,avbryt,fjern");
                     }),
        "the third download runs as \"fil (2).bin\"");
  klikk(app, 3, "avbryt");
  sjekk(vent_paa_rad(app, 3,
                     [](const nlohmann::json& r) {
                       return lik(r, "status", "Cancelled") && lik(r, "knapper", "fjern");
                     }),
        "a cancelled download shows as stopped, with no resume button");
  // The engine cannot carry a cancelled download on: the command says so, and nothing changes.
  const auto fortsatt =
      tarvo::e2e::kall(app, "main-downloads", "window.tarvoShell.invoke('fortsett_download', {id: 3})");
  sjekk(fortsatt.is_object() && fortsatt.value("feil", nlohmann::json()) == "the download cannot be resumed",
        "resuming the cancelled download answers that it cannot be resumed: " + fortsatt.dump());
  // Its record still names "fil (2).bin" (whose partial file the cancel deleted): the next one takes another.
  last_ned(app, fane, server.url("/fil.bin"));
  sjekk(vent_paa_rad(app, 4,
                     [](const nlohmann::json& r) {
                       return lik(r, "navn", "fil (3).bin") && har(r, "status", "Done · 1.0 MB");
                     }),
        "a download after the cancel does not take the cancelled one's name");
  // Looked at once a whole download has gone through the engine and the page since the refused resume:
  // had that resume moved the cancelled one, its row would show it by now however slow the machine.
  sjekk(lik(rad(app, 3), "status", "Cancelled") && lik(rad(app, 3), "knapper", "fjern"),
        "the cancelled download stays as it was: " + rad(app, 3).dump());
  klikk(app, 3, "fjern");
  sjekk(vent_paa_rad(app, 3, [](const nlohmann::json& r) { return r.is_null(); }),
        "removing takes its row away");
  const auto svar = tarvo::e2e::kall(app, "main-downloads", "window.tarvoShell.invoke('hent_downloads', {})");
  bool uten_tre = svar.is_object() && svar.contains("ok") && svar["ok"].is_array() && svar["ok"].size() == 3;
  if (uten_tre) {
    for (const auto& d : svar["ok"]) uten_tre = uten_tre && d["id"] != 3;
  }
  sjekk(uten_tre, "the program forgot the removed download: " + svar.dump());

  // Names from the server: control and bidirectional characters become "_", a 300-byte name is cut to 244
  // bytes before its extension (255 with the engine's ".crdownload" while it runs), and each is written under
  // the name the page shows.
  struct Navn {
    std::string header, ventet;
  };
  const std::string lang(296, 'L');
  const Navn navn[] = {
      {"filename*=UTF-8''a%0Ab%0D%1B%7F.txt", "a_b___.txt"},
      {"filename*=UTF-8''%E2%80%AEtxt.exe", "_txt.exe"},
      {"filename=\"" + lang + ".txt\"", std::string(240, 'L') + ".txt"},
  };
  std::uint64_t neste = 5;
  for (const Navn& n : navn) {
    last_ned(app, fane, server.url("/navngitt?n=" + prosentkod(n.header)));
    const std::uint64_t dl = neste++;
    sjekk(vent_paa_rad(
              app, dl,
              [&](const nlohmann::json& r) { return lik(r, "navn", n.ventet) && har(r, "status", "Done"); }),
          "the download named by '" + n.header.substr(0, 40) + "' finishes under a safe name");
    sjekk(tarvo::e2e::vent_til([&] { return tarvo::e2e::les_fil(mappe / n.ventet) == "innhold\n"; }, 20s),
          "the file is written as " + n.ventet.substr(0, 40) + " (" + std::to_string(n.ventet.size()) +
              " bytes)");
  }

  // "Clear completed" empties the list of the two finished ones; the empty message shows.
  eval(app, "main-downloads", "document.getElementById('rydd-knapp').click(); true");
  sjekk(tarvo::e2e::vent_paa(app, "main-downloads",
                             "document.querySelectorAll('#liste .download').length === 0 && "
                             "!document.getElementById('tom').classList.contains('skjult')",
                             "true") == "true",
        "clearing the completed ones leaves the empty list");
  sjekk(tarvo::e2e::les_fil(mappe / "fil.bin") == data && tarvo::e2e::les_fil(mappe / "fil (1).bin") == data,
        "removing records leaves the files");
}

}  // namespace

int main() {
  tarvo::e2e::LoopbackServer server(ruter);
  if (!server.ok()) {
    std::fprintf(stderr, "no loopback port\n");
    return 2;
  }
  return tarvo::e2e::kjor_programmet_med_forer([&server](const shell::App& a) {
    kjor(a, server);
    // Whatever happened, no held download keeps the server waiting.
    for (auto& p : porter) p = true;
  });
}
