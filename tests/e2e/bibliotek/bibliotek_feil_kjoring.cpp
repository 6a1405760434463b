// A library that cannot open, in the real browser (its entry's single-instance start, its setup hook,
// router, pages on the Qt backend), with a driver thread that plays the user on a data folder whose two
// databases are not databases: making a group with "+" (a real click and real keys) shows the command's
// error beside "+", the bookmarks page and the history page show their database's error; and the
// application folder, which was 0755, and the start's lock and socket are the user's alone. Each check
// prints one line; the exit code is 0 when every check held.
//
//   bibliotek_feil_kjoring
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/qt/backend.hpp"
#include "shell/qt/single_instance.hpp"
#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/historikk.hpp"
#include "tests/e2e/fixture/chrome_mus.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::js_tekst;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::VentPaaMelder vent_paa{{.svar = 10s, .totalt = 30s, .hvile = 100ms}};
const std::string KLAR = "document.readyState === 'complete' && !!window.TarvoI18n";
const std::string PILLER =
    "JSON.stringify(Array.from(document.querySelectorAll('#bokmerke-pills .bm-pill')).map(p => "
    "p.textContent))";

// Types `tekst` and then Enter on the keyboard into the chrome page's focused element, as real key events.
bool skriv_og_enter(const shell::App& app, const std::string& tekst) {
  auto ferdig = std::make_shared<std::promise<bool>>();
  auto svar = ferdig->get_future();
  app.post_main([ferdig, tekst] {
    QWidget* flate = tarvo::e2e::chrome_flate();
    if (flate == nullptr) {
      ferdig->set_value(false);
      return;
    }
    QTest::keyClicks(flate, QString::fromStdString(tekst));
    QTest::keyClick(flate, Qt::Key_Return);
    ferdig->set_value(true);
  });
  return svar.wait_for(10s) == std::future_status::ready && svar.get();
}

mode_t modus(const std::filesystem::path& sti) {
  struct stat st {};
  return ::stat(sti.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

void forer(const shell::App& app) {
  sjekk(app.try_state<tarvo::BokmerkeDb>() == nullptr, "the bookmark database did not open");
  sjekk(tarvo::finn_historikk_db(app) == nullptr, "the history database did not open");
  sjekk(vent_paa(app, "main-chrome", KLAR, "true"), "the chrome page is up");
  sjekk(vent_paa(app, "main-chrome", PILLER, js_tekst("[\"+\"]")), "the bar holds only +");

  // A group made with "+": the command's error stands beside "+".
  sjekk(tarvo::e2e::klikk(app, "#bokmerke-pills .bm-ny"), "click on +");
  sjekk(vent_paa(app, "main-chrome", "document.activeElement.className", "\"bm-ny-input\""),
        "the name field has the focus");
  sjekk(skriv_og_enter(app, "Turer"), "type a name, Enter");
  sjekk(vent_paa(app, "main-chrome", "(document.querySelector('#bokmerke-pills .bm-feil') || {}).textContent",
                 js_tekst("⚠ bokmerke-DB ikke åpnet")),
        "the error of lag_gruppe shows beside +");
  sjekk(vent_paa(app, "main-chrome", PILLER, js_tekst("[\"+\"]")), "no pill came of it, + is back");

  // The bookmarks page and the history page say why they are empty.
  sjekk(tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('aapne_bokmerker_fane', {})") ==
            nlohmann::json({{"ok", nullptr}}),
        "the bookmarks tab opens");
  const std::string FEIL =
      "(function(){var e=document.getElementById('feil');"
      "return e && !e.classList.contains('skjult') ? e.textContent : null;})()";
  sjekk(
      vent_paa(app, "main-bokmerker", FEIL, js_tekst("Could not load the bookmarks: bokmerke-DB ikke åpnet")),
      "the bookmarks page shows the database's error");
  (void)app.emit_to("main-chrome", "snarvei", "\"vis-historikk\"");
  sjekk(tarvo::e2e::vent_til([&] { return app.webview("main-history").has_value(); }, 30s),
        "the history tab opens");
  sjekk(vent_paa(app, "main-history", FEIL, js_tekst("Could not load the history: historikk-DB ikke åpnet")),
        "the history page shows the database's error");

  // The folder an earlier version made 0755 is the user's alone now, and so are the start's lock and socket.
  const auto mappe = app.app_data_dir();
  sjekk(mappe.has_value(), "the application folder resolves");
  if (!mappe) return;
  const mode_t m = modus(*mappe);
  const mode_t laas = modus(*mappe / shell::qt::INSTANCE_LOCK_FILE);
  // The socket lies outside the folder, at the short path named from it.
  const auto sokkel_sti = shell::qt::instance_socket_path(*mappe);
  sjekk(sokkel_sti.has_value(), "the socket's path resolves");
  if (!sokkel_sti) return;
  const mode_t sokkel = modus(*sokkel_sti);
  std::printf("     modes: folder %o, lock %o, socket %o\n", m, laas, sokkel);
  sjekk(m == 0700, "the application folder is 0700");
  sjekk(laas == 0600, "the lock is 0600");
  sjekk(sokkel != 07777 && (sokkel & 077) == 0, "the socket is the owner's only");
}

}  // namespace

int main() {
  // As the program's entry starts: this start takes the folder's lock and listens on its socket.
  std::unique_ptr<shell::Backend> backend = shell::qt::make_backend();
  if (const auto slutt = backend->hand_over_start()) return *slutt;
  shell::AppBuilder builder = tarvo::bygg_app({});
  builder.setup([](shell::App& app) -> shell::Result<void> {
    if (auto r = tarvo::oppsett(app); !r) return r;
    tarvo::e2e::start_forer(app, forer);
    return {};
  });
  auto kontekst = kontekst::bygg_paa_egen_traad(tarvo::ui::packed_assets());
  if (!kontekst) {
    std::fprintf(stderr, "%s\n", kontekst.error().text.c_str());
    return 101;
  }
  tarvo::e2e::oppdatering_til_loopback(*kontekst);
  return std::move(builder).run(std::move(*kontekst), std::move(backend));
}
