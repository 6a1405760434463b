// "Delete all" on the history page as a person meets it: the browser's own executable started as a user
// starts it, in a fresh home, under Xvfb with openbox; a page from 127.0.0.1 visited by typing its address,
// the history page opened with Ctrl+H, the buttons found on the screen and clicked with the X pointer
// (xdotool), the outcome read from the screen and from the history database the program wrote.
//
// The question is drawn in the page itself: Cancel keeps the history, OK deletes it, and while it is up the
// rest of the browser works (Ctrl+1 shows the other tab, Ctrl+2 brings the history page back with the
// question still open).
//
// Nothing here reaches into the program. Its window is found by its title; the page's "Delete all" button
// by its red border, the question's OK button by its accent fill, its Cancel button as the raised button left
// of OK, the visited row as bright text in the list's left half (the empty message is centred).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"
#include "tests/e2e/fixture/skjerm.hpp"
#include "tests/e2e/fixture/vent.hpp"
#include "tests/e2e/fixture/vindusbehandler.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kFrist = 30s;
constexpr int kVerktoyradY = 90;  // the middle of the chrome's toolbar row below the window's top
constexpr int kChromeHoyde = 114;

constexpr tarvo::e2e::VentTil vent_til{kFrist, 150ms};

const tarvo::e2e::Xdotool xdotool{TARVO_XDOTOOL, 20};

using tarvo::e2e::Bilde;
using tarvo::e2e::Farge;
using tarvo::e2e::Flate;
using tarvo::e2e::Skjerm;
using tarvo::e2e::Vindusbehandler;

// The visits in the history database the program keeps under `hjem`; none when there is no database yet.
std::optional<int> besok_i_databasen(const fs::path& hjem) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(hjem, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() != "historikk.db") continue;
    sqlite3* db = nullptr;
    std::optional<int> antall;
    if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM besok", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW) {
        antall = sqlite3_column_int(s, 0);
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return antall;
  }
  return std::nullopt;
}

constexpr Farge kFare{0xe8, 0x5a, 0x5a};    // the "Delete all" button's border and text
constexpr Farge kAksent{0x5b, 0x8d, 0xef};  // the question's OK button
constexpr Farge kHevet{0x2e, 0x33, 0x54};   // its Cancel button
constexpr Farge kSide{0xff, 0xd2, 0x4a};    // the visited page's background

const std::string kSideHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Historikkprøve</title>
<style>html, body { margin: 0; height: 100%; background: #ffd24a; }</style></head>
<body><p>En side å huske.</p></body></html>
)";

TEST(HistorikkSlettSkjerm, SlettAltBekreftetTommerOgAvslaattBeholder) {
  Vindusbehandler wm;
  ASSERT_TRUE(vent_til([&] { return wm.klar(); }, 10s)) << "openbox did not start";
  tarvo::e2e::LoopbackServer server(
      [](httplib::Server& s) { tarvo::e2e::LoopbackServer::side(s, "/besok.html", kSideHtml); });
  ASSERT_TRUE(server.ok());
  const tarvo::e2e::TempHjem hjem("tarvo-historikk-slett");
  ASSERT_TRUE(hjem.ok());
  Skjerm skjerm;
  ASSERT_TRUE(skjerm.ok()) << "no X server";
  tarvo::e2e::BrukerProgram nettleser(TARVO_TARVONETT, hjem);
  ASSERT_TRUE(nettleser.startet());

  std::optional<Flate> vindu;
  ASSERT_TRUE(vent_til([&] { return (vindu = skjerm.vindu("🔷 Tarvonett 📖")).has_value(); }))
      << "no browser window; its standard error:\n"
      << nettleser.stderr_tekst();
  const Flate fane{vindu->x, vindu->y + kChromeHoyde, vindu->bredde, vindu->hoyde - kChromeHoyde};
  // The question is centred on the page: its OK button lies in the middle band of the tab area, below the
  // search field (whose focus border has the accent colour too).
  const Flate midten{fane.x, fane.y + fane.hoyde / 4, fane.bredde, fane.hoyde / 2};
  // The new-tab page is up (not black) below the chrome, and the chrome's script has drawn its first tab, so
  // it takes the click and the keys.
  ASSERT_TRUE(vent_til([&] {
    const Bilde b = skjerm.bilde();
    return b.ok() && !b.finn({fane.midt_x() - 100, vindu->y + 400, 200, 60}, {0, 0, 0}, 2000);
  })) << "the new-tab page is not on the screen; its standard error:\n"
      << nettleser.stderr_tekst();
  ASSERT_TRUE(vent_til([&] { return tarvo::e2e::forste_fane_tegnet(skjerm, *vindu); }))
      << "the chrome's script drew no tab; its standard error:\n"
      << nettleser.stderr_tekst();

  // The user types the page's address into the address bar and visits it.
  xdotool("mousemove " + std::to_string(vindu->x + 400) + " " + std::to_string(vindu->y + kVerktoyradY) +
          " sleep 0.3 click 1 sleep 0.3 key ctrl+a type --delay 15 '" + server.url("/besok.html") + "'");
  xdotool("key Return");
  ASSERT_TRUE(vent_til([&] { return skjerm.bilde().finn(fane, kSide, 5000).has_value(); }))
      << "the visited page is not on the screen; the standard error:\n"
      << nettleser.stderr_tekst();
  ASSERT_TRUE(vent_til([&] { return besok_i_databasen(hjem.sti()) == 1; }))
      << "the visit was not recorded: " << besok_i_databasen(hjem.sti()).value_or(-1);

  // Ctrl+H: the history page with its row.
  xdotool("key ctrl+h");
  std::optional<Flate> slett_alt;
  ASSERT_TRUE(vent_til([&] {
    const Bilde b = skjerm.bilde();
    // In the right half: the heading's book emoji on the left has red in it too.
    slett_alt = b.finn({fane.midt_x(), fane.y, fane.bredde / 2, 200}, kFare, 30);
    return slett_alt.has_value() && !b.finn(fane, kSide, 5000);
  })) << "no history page with its red \"Delete all\" button; the standard error:\n"
      << nettleser.stderr_tekst();
  // The row: bright text in the list's left half, below the toolbar.
  const Flate rader{fane.x + (fane.bredde - 920) / 2, slett_alt->y + slett_alt->hoyde + 10, 920 / 2 - 110,
                    160};
  ASSERT_TRUE(vent_til([&] { return skjerm.bilde().lyse(rader) > 40; })) << "no row on the history page";

  // Asks, then the user answers: first Cancel, then OK.
  const auto spor = [&]() -> std::optional<Flate> {
    xdotool("mousemove " + std::to_string(slett_alt->midt_x()) + " " + std::to_string(slett_alt->midt_y()) +
            " sleep 0.3 click 1");
    std::optional<Flate> ok;
    if (!vent_til([&] { return (ok = skjerm.bilde().finn(midten, kAksent, 400)).has_value(); }, 10s))
      return {};
    // A filled button, not an outline.
    if (ok->bredde > 200 || ok->hoyde > 60) return {};
    return ok;
  };
  std::optional<Flate> ok = spor();
  ASSERT_TRUE(ok.has_value()) << "no question on the screen after \"Delete all\"; the standard error:\n"
                              << nettleser.stderr_tekst();
  // The rest of the browser works meanwhile: Ctrl+1 shows the visited page, Ctrl+2 the question again.
  xdotool("key ctrl+1");
  EXPECT_TRUE(vent_til([&] { return skjerm.bilde().finn(fane, kSide, 5000).has_value(); }, 10s))
      << "the other tab did not show while the question was up";
  xdotool("key ctrl+2");
  EXPECT_TRUE(vent_til([&] { return skjerm.bilde().finn(midten, kAksent, 400).has_value(); }, 10s))
      << "the question is gone after switching back";
  // Cancel: the raised button left of OK on the same line.
  {
    const Bilde b = skjerm.bilde();
    std::optional<int> avbryt_x;
    for (int x = ok->x - 4; x > ok->x - 200 && !avbryt_x; --x) {
      if (Bilde::naer(b.at(x, ok->midt_y()), kHevet, 6)) avbryt_x = x - 20;
    }
    ASSERT_TRUE(avbryt_x.has_value()) << "no Cancel button left of OK";
    xdotool("mousemove " + std::to_string(*avbryt_x) + " " + std::to_string(ok->midt_y()) +
            " sleep 0.3 click 1");
  }
  EXPECT_TRUE(vent_til([&] { return !skjerm.bilde().finn(midten, kAksent, 400).has_value(); }, 10s))
      << "the question stayed after Cancel";
  // Then the page asks the program twice more, through the search field left in the toolbar: a word no
  // visit has empties the list, and the field cleared lists every visit again. The program answers a page's
  // commands in turn, so a deletion sent on Cancel would have been carried out before the second answer.
  xdotool("mousemove " + std::to_string(rader.x + 150) + " " + std::to_string(slett_alt->midt_y()) +
          " sleep 0.3 click 1 sleep 0.3 type --delay 15 'ingen-slik-side'");
  EXPECT_TRUE(vent_til([&] { return skjerm.bilde().lyse(rader) == 0; }))
      << "a search for a word no visit has still lists a row";
  xdotool("key ctrl+a BackSpace");
  EXPECT_TRUE(vent_til([&] { return skjerm.bilde().lyse(rader) > 40; }))
      << "the row went although the question was declined";
  EXPECT_EQ(besok_i_databasen(hjem.sti()), 1) << "declined, yet the history changed";

  // OK: the history empties, on the screen and in the database.
  ok = spor();
  ASSERT_TRUE(ok.has_value()) << "no question on the screen after the second \"Delete all\"";
  xdotool("mousemove " + std::to_string(ok->midt_x()) + " " + std::to_string(ok->midt_y()) +
          " sleep 0.3 click 1");
  EXPECT_TRUE(vent_til([&] { return skjerm.bilde().lyse(rader) == 0; }))
      << "the row is still on the screen after OK";
  EXPECT_TRUE(vent_til([&] { return besok_i_databasen(hjem.sti()) == 0; }))
      << "confirmed, yet " << besok_i_databasen(hjem.sti()).value_or(-1) << " visits remain";
}

}  // namespace
