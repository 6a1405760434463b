// The history page in the real web engine, as the build packs it and the local-origin server serves it
// (policy, nonces, script hashes), with a stand-in for the program behind the page API: it keeps a list
// of visits and the figures, answers the history commands from them and records every call.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/fixture/lokal_side.hpp"
#include "tests/e2e/fixture/side_motor.hpp"

namespace {

// window.tarvoShell as the page sees it, backed by window.__fake. Times in the visits may be given as
// expressions over `naa` (the page's clock at document creation) and `midnatt` (today's local midnight).
constexpr const char* FAKE_SHELL = R"js(
(function () {
  const naa = Date.now();
  const d = new Date(naa);
  const midnatt = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const f = window.__fake = { kall: [], lyttere: {}, feilSletting: null, slettet: 0, naa, midnatt };
  const start = __START__;
  f.sprak = start.sprak || 'en';
  f.besok = start.besok || [];
  f.stat = start.stat || { antall: f.besok.length, bytes: 4096, eldste_ms: null };
  const lytt = (ev, h) => { (f.lyttere[ev] = f.lyttere[ev] || []).push(h); return Promise.resolve(() => {}); };
  f.send = (ev, payload) => (f.lyttere[ev] || []).forEach((h) => h({ event: ev, payload }));
  window.tarvoShell = {
    invoke(k, a) {
      a = a || {};
      f.kall.push(k + ' ' + JSON.stringify(a));
      if (k === 'hent_innstillinger') return Promise.resolve({ sprak: f.sprak });
      if (k === 'hent_historikk') {
        const s = a.soke;
        const treff = f.besok.filter((b) => s == null || b.url.includes(s) || b.tittel.includes(s));
        return Promise.resolve(JSON.parse(JSON.stringify(treff.slice(0, a.limit))));
      }
      if (k === 'historikk_stat') return Promise.resolve(f.stat);
      if (k === 'fjern_historikk') {
        f.besok = f.besok.filter((b) => b.id !== a.id);
        return Promise.resolve(null);
      }
      if (k === 'tom_historikk_eldre') {
        return f.feilSletting ? Promise.reject(f.feilSletting) : Promise.resolve(f.slettet);
      }
      if (k === 'aapne_bokmerke_ny_fane') return Promise.resolve(null);
      return Promise.reject('Command ' + k + ' not found');
    },
    listen: lytt,
    listenOwn: lytt,
  };
})();
)js";

// Visits newest first: today, a minute before today's midnight, three and eight days back.
constexpr const char* FIRE_BESOK = R"js({ besok: [
  { id: 4, url: 'https://i-dag.no/side', tittel: 'I dag <img src=x id=sprengt>', besokt_ms: naa },
  { id: 3, url: 'https://i-gaar.no/', tittel: '', besokt_ms: midnatt - 60000 },
  { id: 2, url: 'https://uke.no/', tittel: 'Uka', besokt_ms: midnatt - 3 * 86400000 },
  { id: 1, url: 'https://gammel.no/', tittel: 'Gammel', besokt_ms: midnatt - 8 * 86400000 },
] })js";

using Side = tarvo::e2e::OpptakSide;

class HistorikkSide : public tarvo::e2e::EgenSideTest<Side> {
 protected:
  // Loads history.html with the stand-in started from `start` (a JS object expression).
  void last(const std::string& start) {
    std::string kilde = FAKE_SHELL;
    kilde.replace(kilde.find("__START__"), 9, start);
    ASSERT_TRUE(last_med("history.html", kilde));
    ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('historikk_stat'))"));
  }
  // The texts of the elements matching `velger`, joined by " | ".
  std::string tekster(const std::string& velger) {
    return tekst("Array.from(document.querySelectorAll('" + velger +
                 "')).map((e) => e.textContent).join(' | ')");
  }
  // The calls of one command, as "name {args}".
  std::string kall(const std::string& kommando) {
    return tekst("__fake.kall.filter((k) => k.startsWith('" + kommando + " ')).join(' ; ')");
  }
};

TEST_F(HistorikkSide, VisitsAreGroupedByLocalDayAndShownAsText) {
  last(FIRE_BESOK);
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 4"));
  EXPECT_EQ(tekst("document.title"), "📚 History");
  // The first load asks for the newest 500, without a search.
  EXPECT_EQ(kall("hent_historikk"), R"(hent_historikk {"soke":null,"limit":500})");
  // Eight days back is under its month and year.
  const std::string maaned = tekst(
      "(() => { const d = new Date(__fake.midnatt - 8 * 86400000);"
      "return ['Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec'][d.getMonth()] + ' ' "
      "+ "
      "d.getFullYear(); })()");
  EXPECT_EQ(tekster(".dag"), "Today | Yesterday | Last week | " + maaned);
  // 23:59 yesterday, and the name falls back to the address when the title is empty.
  EXPECT_EQ(tekster(".rad .tid").substr(8, 5), "23:59");
  EXPECT_EQ(tekster(".navn"), "I dag <img src=x id=sprengt> | https://i-gaar.no/ | Uka | Gammel");
  EXPECT_EQ(tekster(".adresse"),
            "https://i-dag.no/side | https://i-gaar.no/ | https://uke.no/ | https://gammel.no/");
  // A title with markup stays text: no element was made of it.
  EXPECT_FALSE(js("!!document.getElementById('sprengt')").toBool());
  EXPECT_EQ(tekst("document.querySelector('.navn').title"), "I dag <img src=x id=sprengt>");
  EXPECT_EQ(tekst("document.querySelector('.adresse').title"), "https://i-dag.no/side");
  EXPECT_EQ(tekst("document.querySelector('.fjern').title"), "Fjern denne");
  EXPECT_TRUE(js("document.getElementById('tom').classList.contains('skjult')").toBool());
  EXPECT_EQ(tekst("document.getElementById('teller').textContent"), "4 entries · 4 KB");
}

TEST_F(HistorikkSide, NorwegianDayGroupsMonthsAndCounter) {
  last(std::string(FIRE_BESOK).replace(1, 0, " sprak: 'no',"));
  const bool norsk = vent_til(
      "document.documentElement.lang === 'no' && document.querySelectorAll('.dag').length === 4 "
      "&& document.querySelector('.dag').textContent === 'I dag'");
  ASSERT_TRUE(norsk) << tekst("document.documentElement.lang + ' ' + JSON.stringify(__fake.kall)") << " "
                     << tekster(".dag");
  const std::string maaned = tekst(
      "(() => { const d = new Date(__fake.midnatt - 8 * 86400000);"
      "return ['jan','feb','mar','apr','mai','jun','jul','aug','sep','okt','nov','des'][d.getMonth()] + ' ' "
      "+ "
      "d.getFullYear(); })()");
  EXPECT_EQ(tekster(".dag"), "I dag | I går | Sist uke | " + maaned);
  ASSERT_TRUE(vent_til("document.getElementById('teller').textContent.includes('oppføringer')"));
  EXPECT_EQ(tekst("document.getElementById('teller').textContent"), "4 oppføringer · 4 KB");
  EXPECT_EQ(tekst("document.getElementById('sok').placeholder"), "Søk i historikk (URL eller tittel) ...");
  EXPECT_EQ(tekst("document.getElementById('slett-alt').textContent"), "Slett alt");
  // A later change of language draws the list again in the new one.
  js("__fake.send('sprak-endret', 'en'); 0");
  ASSERT_TRUE(vent_til("document.querySelector('.dag').textContent === 'Today'"));
  EXPECT_EQ(tekster(".dag").substr(0, 31), "Today | Yesterday | Last week |");
  ASSERT_TRUE(vent_til("document.getElementById('teller').textContent === '4 entries · 4 KB'"));
}

TEST_F(HistorikkSide, TheCounterAndTheWarningFollowTheFigures) {
  struct Tilfelle {
    const char* stat;
    const char* teller;
    bool varsel;
  };
  const Tilfelle tilfeller[] = {
      {"{antall: 0, bytes: 0, eldste_ms: null}", "0 entries · 0 B", false},
      {"{antall: 3}", "3 entries · 0 B", false},
      {"{antall: 50000, bytes: 1048575}", "50000 entries · 1024 KB", false},
      {"{antall: 50001, bytes: 1048576}", "50001 entries · 1.0 MB", true},
      {"{antall: 10, bytes: 104857600}", "10 entries · 100.0 MB", false},
      {"{antall: 10, bytes: 104857601}", "10 entries · 100.0 MB", true},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.stat);
    last(std::string("{ stat: ") + c.stat + " }");
    ASSERT_TRUE(vent_til("document.getElementById('teller').textContent !== ''"));
    EXPECT_EQ(tekst("document.getElementById('teller').textContent"), c.teller);
    EXPECT_EQ(!js("document.getElementById('varsel').classList.contains('skjult')").toBool(), c.varsel);
  }
  EXPECT_EQ(
      tekst("document.getElementById('varsel-tekst').textContent"),
      "History has grown large (10 entries · 100.0 MB). Consider cleaning up to save space and keep search "
      "fast.");
  // No visits: the empty message.
  EXPECT_TRUE(vent_til("!document.getElementById('tom').classList.contains('skjult')"));
  EXPECT_EQ(tekst("document.querySelector('#tom .tom-tittel').textContent"), "No history saved yet.");
}

TEST_F(HistorikkSide, SearchWaitsForTheLastKeystrokeAndTrimsItsText) {
  last(FIRE_BESOK);
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 4"));
  js("(() => { const s = document.getElementById('sok');"
     "for (const v of [' U', ' Uk', ' Uka ']) { s.value = v; s.dispatchEvent(new Event('input')); } })(); 0");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 1"));
  tarvo::e2e::vent_ms(400);
  EXPECT_EQ(kall("hent_historikk"),
            R"(hent_historikk {"soke":null,"limit":500} ; hent_historikk {"soke":"Uka","limit":500})");
  EXPECT_EQ(tekster(".navn"), "Uka");
  // Blanks only list everything.
  js("(() => { const s = document.getElementById('sok'); s.value = '   ';"
     "s.dispatchEvent(new Event('input')); })(); 0");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 4"));
  EXPECT_NE(kall("hent_historikk").find(R"(; hent_historikk {"soke":null,"limit":500})"), std::string::npos);
}

TEST_F(HistorikkSide, ARowOpensItsAddressInANewTabAndItsButtonRemovesIt) {
  last(FIRE_BESOK);
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 4"));
  // A click on the row's text: a new web-page tab with its address; this page stays where it is.
  js("document.querySelectorAll('.rad .navn')[2].click(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('aapne_bokmerke_ny_fane'))"));
  EXPECT_EQ(kall("aapne_bokmerke_ny_fane"), R"(aapne_bokmerke_ny_fane {"url":"https://uke.no/"})");
  EXPECT_EQ(kall("naviger"), "");
  EXPECT_EQ(tekst("location.href"), "tarvo://tarvo.localhost/history.html");

  // The remove button of yesterday's only visit: the row goes, its heading stays, the figures reload.
  js("__fake.kall = []; document.querySelectorAll('.rad .fjern')[1].click(); 0");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 3"));
  EXPECT_EQ(kall("fjern_historikk"), R"(fjern_historikk {"id":3})");
  EXPECT_EQ(kall("aapne_bokmerke_ny_fane"), "");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('historikk_stat'))"));
  EXPECT_EQ(tekster(".dag").substr(0, 26), "Today | Yesterday | Last w");
  EXPECT_EQ(tekster(".adresse"), "https://i-dag.no/side | https://uke.no/ | https://gammel.no/");
}

TEST_F(HistorikkSide, DeletingByAgeAsksFirstAndSendsItsCutoff) {
  last(std::string(FIRE_BESOK).replace(1, 0, " stat: {antall: 60000, bytes: 10},"));
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 4"));
  // Cancelled (its button, or Escape): nothing sent. The question is the page's own box, never the
  // engine's confirm, which the shell answers with Cancel unseen.
  js("document.getElementById('slett-alt').click(); 0");
  EXPECT_EQ(egen_dialog(), "Delete history: ALL?");
  EXPECT_TRUE(svar_egen_dialog(false));
  EXPECT_TRUE(egen_dialog_lukket());
  js("document.getElementById('slett-alt').click(); 0");
  EXPECT_EQ(egen_dialog(), "Delete history: ALL?");
  js("document.querySelector('dialog.tarvo-dialog').dispatchEvent(new Event('cancel', {cancelable: true})); "
     "0");
  EXPECT_TRUE(egen_dialog_lukket());
  tarvo::e2e::vent_ms(200);
  EXPECT_EQ(kall("tom_historikk_eldre"), "");
  EXPECT_TRUE(p->dialoger.empty());

  struct Tilfelle {
    const char* knapp;
    const char* sporsmal;
    long long alder_ms;  // 0 for "everything"
  };
  const Tilfelle tilfeller[] = {
      {"slett-alt", "Delete history: ALL?", 0},
      {"slett-dag", "Delete history: older than 24 hours?", 86400000LL},
      {"slett-uke", "Delete history: older than 7 days?", 7 * 86400000LL},
      {"slett-6mnd", "Delete history: older than 6 months?", 180 * 86400000LL},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.knapp);
    js("__fake.kall = []; __fake.klikk = Date.now(); document.getElementById('" + std::string(c.knapp) +
       "').click(); 0");
    EXPECT_EQ(egen_dialog(), c.sporsmal);
    EXPECT_TRUE(svar_egen_dialog(true));
    ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('historikk_stat'))"));
    // Then the list and the figures again.
    EXPECT_NE(kall("hent_historikk"), "");
    const long long cutoff =
        js("JSON.parse(__fake.kall[0].slice('tom_historikk_eldre '.length)).cutoffMs").toLongLong();
    if (c.alder_ms == 0) {
      EXPECT_EQ(cutoff, 0);
    } else {
      const long long klikk = js("__fake.klikk").toLongLong();
      EXPECT_GE(cutoff, klikk - c.alder_ms);
      EXPECT_LE(cutoff, klikk - c.alder_ms + 5000);
    }
  }
  // A failure is shown.
  js("__fake.feilSletting = 'database is locked'; document.getElementById('slett-uke').click(); 0");
  EXPECT_EQ(egen_dialog(), "Delete history: older than 7 days?");
  EXPECT_TRUE(svar_egen_dialog(true));
  ASSERT_TRUE(
      vent_til("document.querySelector('dialog.tarvo-dialog[open] .tarvo-dialog-tekst') && "
               "document.querySelector('dialog.tarvo-dialog[open] .tarvo-dialog-tekst').textContent"
               ".startsWith('Failed')"));
  EXPECT_EQ(egen_dialog(), "Failed: database is locked");
  EXPECT_TRUE(p->dialoger.empty());
}

}  // namespace
