// The browser with a test driver beside it, for downloads that break off in a window just opened. A loopback
// server serves a file that declares 2,000,000 bytes, sends 500,000 and closes the connection (each time the
// engine asks again as well). Twenty rounds each open a fresh window whose first navigation goes straight to
// the file: in turn the new-window command followed by the address bar, and a window opened on the file's
// address as its first page (as a tab torn off onto the desktop opens). Each round must end in exactly one
// record of the program's (`hent_downloads`), not "in_progress"; the chrome's indicator then counts no
// running download. One line per round gives what happened. Exit code 0 when every check held, 1 otherwise.
#include <httplib.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"
#include "src/faner/vindu.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::sjekk;

constexpr std::size_t ERKLAERT = 2000000;
constexpr std::size_t SENDT = 500000;
constexpr int RUNDER = 20;

// How often the server was asked for each round's file.
std::array<std::atomic<int>, RUNDER + 1> kall{};

// The program, for the server to hold its main thread up with.
std::atomic<const shell::App*> programmet{nullptr};

// How long the main thread is held up at each request of a round: a window being built holds it up as well,
// and while it is held the engine reads the whole part and sees the connection close before the program is
// asked about the download. The rounds go through no hold and holds of up to 800 ms.
int holdt_ms(int runde) {
  constexpr int HOLD[] = {0, 100, 250, 500, 800};
  return HOLD[runde % 5];
}

void ruter(httplib::Server& s) {
  s.Get("/brudd.bin", [](const httplib::Request& req, httplib::Response& svar) {
    const int runde = req.has_param("runde") ? std::atoi(req.get_param_value("runde").c_str()) : 0;
    if (runde > 0 && runde <= RUNDER) ++kall[runde];
    if (const shell::App* app = programmet.load(); app && holdt_ms(runde) > 0) {
      const auto ms = std::chrono::milliseconds(holdt_ms(runde));
      (void)app->post_main([ms] { std::this_thread::sleep_for(ms); });
    }
    svar.set_header("Content-Disposition",
                    "attachment; filename=\"brudd-" + std::to_string(runde) + ".bin\"");
    svar.set_content_provider(ERKLAERT, "application/octet-stream",
                              [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                if (offset >= SENDT) return false;  // the connection closes here
                                // At full speed: the cut often reaches the engine before the program is
                                // asked about the download.
                                static const std::string bit(65536, 'x');
                                return sink.write(bit.data(), std::min(bit.size(), SENDT - offset));
                              });
  });
}

constexpr tarvo::e2e::Eval eval{10s};

nlohmann::json poster(const shell::App& app) {
  const auto svar = tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('hent_downloads', {})");
  return svar.is_object() && svar.contains("ok") && svar["ok"].is_array() ? svar["ok"] : nlohmann::json();
}

// The records of round `runde` (by their address).
nlohmann::json rundens_poster(const nlohmann::json& alle, int runde) {
  nlohmann::json ut = nlohmann::json::array();
  const std::string merke = "runde=" + std::to_string(runde);
  if (!alle.is_array()) return ut;
  for (const auto& p : alle) {
    const std::string uri = p.value("uri", "");
    if (uri.size() >= merke.size() && uri.compare(uri.size() - merke.size(), merke.size(), merke) == 0) {
      ut.push_back(p);
    }
  }
  return ut;
}

std::string indikator(const shell::App& app) {
  const auto v = eval(app, "main-chrome",
                      "(function(){var k=document.getElementById('nedlast');return k.className+' '+"
                      "document.getElementById('nedlast-tall').textContent;})()");
  const auto tekst = nlohmann::json::parse(v.value_or("null"), nullptr, false);
  return tekst.is_string() ? tekst.get<std::string>() : "(no answer)";
}

// The label the next window gets, from the program's window counter.
std::string neste_vindu(const shell::App& app) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return "";
  return tarvo::vindu_etikett_for_teller((*vakt)->vindu_teller);
}

// Whether the window's registry entry has an active tab.
bool har_aktiv_fane(const shell::App& app, const std::string& vindu) {
  auto vakt = app.state<tarvo::Laas<tarvo::AppState>>()->laas();
  if (!vakt) return false;
  const auto v = (*vakt)->vinduer.find(vindu);
  return v != (*vakt)->vinduer.end() && v->second.aktiv.has_value();
}

// A fresh window by the new-window command, and its first navigation from the address bar.
bool via_kommando(const shell::App& app, const std::string& vindu, const std::string& adresse) {
  const auto svar = tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('nytt_vindu', {})");
  if (!svar.is_object() || !svar.contains("ok")) {
    std::printf("     nytt_vindu: %s\n", svar.dump().c_str());
    return false;
  }
  const std::string chrome = vindu + "-chrome";
  if (!tarvo::e2e::vent_til([&] { return app.webview(chrome).has_value() && har_aktiv_fane(app, vindu); },
                            30s)) {
    std::printf("     %s did not come up\n", vindu.c_str());
    return false;
  }
  if (tarvo::e2e::vent_paa(app, chrome, "document.readyState==='complete'&&!!window.tarvoShell", "true",
                           {.svar = 10s, .totalt = 30s}) != "true") {
    std::printf("     %s has not loaded\n", chrome.c_str());
    return false;
  }
  const auto nav = tarvo::e2e::kall(
      app, chrome, "window.tarvoShell.invoke('naviger', {input: " + tarvo::e2e::js_tekst(adresse) + "})");
  if (!nav.is_object() || !nav.contains("ok")) {
    std::printf("     naviger: %s\n", nav.dump().c_str());
    return false;
  }
  return true;
}

// A fresh window whose first page is the file's address, opened by a thread that gets the processor only when
// nobody else wants it while the machine is busy, until the server has been asked and a moment more: so the
// page loads and the engine reports the download while the opener has yet to attach the tab's handlers, as on
// a loaded machine.
bool paa_adressen(const shell::App& app, const std::string& adresse, int runde) {
  std::atomic<bool> stopp{false};
  std::vector<std::thread> travle;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    travle.emplace_back([&] {
      const auto slutt = std::chrono::steady_clock::now() + 10s;
      while (!stopp.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < slutt) {
      }
    });
  }
  std::string feil;
  std::thread aapner([&] {
    sched_param p{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
    const auto r = tarvo::aapne_nytt_vindu(app, adresse, std::nullopt);
    if (!r) feil = r.error();
  });
  if (tarvo::e2e::vent_til([&] { return kall[runde] >= 1; }, 10s)) std::this_thread::sleep_for(500ms);
  stopp = true;
  for (auto& t : travle) t.join();
  aapner.join();
  if (!feil.empty()) std::printf("     aapne_nytt_vindu: %s\n", feil.c_str());
  return feil.empty();
}

void kjor(const shell::App& app, const tarvo::e2e::LoopbackServer& server) {
  programmet = &app;
  sjekk(tarvo::e2e::vent_til([&] { return app.webview("main-chrome").has_value(); }, 30s),
        "the chrome is up");
  sjekk(tarvo::e2e::vent_paa(app, "main-chrome", "document.readyState==='complete'&&!!window.tarvoShell",
                             "true", {.svar = 10s, .totalt = 30s}) == "true",
        "the chrome page has loaded");

  int gode = 0;
  for (int runde = 1; runde <= RUNDER; ++runde) {
    const bool kommando = runde % 2 == 1;
    const std::string vindu = neste_vindu(app);
    const std::string adresse = server.url("/brudd.bin?runde=" + std::to_string(runde));
    const auto start = std::chrono::steady_clock::now();
    const bool apnet = kommando ? via_kommando(app, vindu, adresse) : paa_adressen(app, adresse, runde);

    // The engine asks again a few times; then the round's record must have settled on its end state.
    const bool spurt = apnet && tarvo::e2e::vent_til([&] { return kall[runde] >= 1; }, 30s);
    // It is over when the record stands at its end, or when neither the server nor the records have changed
    // for 8 s (then the check below says what is wrong); 90 s at most.
    nlohmann::json egne;
    bool ferdig = false;
    if (spurt) {
      auto sist_endret = std::chrono::steady_clock::now();
      int sist_kall = kall[runde];
      nlohmann::json sist_poster;
      const auto slutt = sist_endret + 90s;
      while (std::chrono::steady_clock::now() < slutt) {
        egne = rundens_poster(poster(app), runde);
        ferdig = egne.size() == 1 && egne[0]["status"] != "in_progress";
        if (ferdig) break;
        if (kall[runde] != sist_kall || egne != sist_poster) {
          sist_kall = kall[runde];
          sist_poster = egne;
          sist_endret = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - sist_endret > 8s) {
          break;
        }
        std::this_thread::sleep_for(200ms);
      }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // No second record turns up afterwards either (a late request of the engine's own).
    if (ferdig) std::this_thread::sleep_for(500ms);
    egne = rundens_poster(poster(app), runde);
    const bool en = egne.size() == 1;
    const std::string status = en ? egne[0].value("status", "?") : "-";
    std::printf(
        "     round %2d (%s, %s, main thread held %d ms per request): %d requests, %zu records, "
        "status %s, %lld bytes, %lld ms\n",
        runde, kommando ? "new-window command, then the address bar" : "window opened on the address",
        vindu.c_str(), holdt_ms(runde), kall[runde].load(), egne.size(), status.c_str(),
        en ? static_cast<long long>(egne[0].value("mottatt_bytes", 0LL)) : 0LL, static_cast<long long>(ms));
    std::fflush(stdout);
    const bool god = apnet && spurt && ferdig && en && status != "in_progress";
    if (god) ++gode;
    sjekk(god, "round " + std::to_string(runde) +
                   " ends in one record that is not in progress: " + egne.dump().substr(0, 400));
    if (const auto w = app.window(vindu)) (void)w->close();
    tarvo::e2e::vent_til([&] { return !app.window(vindu).has_value(); }, 10s);
  }
  std::printf("     %d of %d rounds ended in one record with its end state\n", gode, RUNDER);
  programmet = nullptr;

  const auto alle = poster(app);
  sjekk(alle.is_array() && alle.size() == RUNDER,
        "one record per round in all: " + std::to_string(alle.is_array() ? alle.size() : 0));
  sjekk(tarvo::e2e::vent_til([&] { return indikator(app).starts_with("skjult"); }, 10s),
        "the indicator counts no running download: " + indikator(app));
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
