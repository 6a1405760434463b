// The settings page and the menu page in the real web engine, as the build packs them and the local-origin
// server serves them (policy, nonces, script hashes), with a stand-in for the program behind the page API:
// it keeps one settings record, answers the page's commands from it and sends "sprak-endret" when a save
// changes the language, as the program does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/fixture/lokal_side.hpp"
#include "tests/e2e/fixture/side_motor.hpp"

namespace {

// window.tarvoShell as the pages see it, backed by window.__fake.
constexpr const char* FAKE_SHELL = R"js(
(function () {
  const f = window.__fake = { kall: [], lyttere: {}, feilLagring: null, stat: null, slettet: 0, bekreft: true };
  f.store = __START__;
  const kopi = (v) => JSON.parse(JSON.stringify(v));
  f.send = (ev, payload) => (f.lyttere[ev] || []).forEach((h) => h({ event: ev, payload }));
  const lytt = (ev, h) => { (f.lyttere[ev] = f.lyttere[ev] || []).push(h); return Promise.resolve(() => {}); };
  window.tarvoShell = {
    invoke(k, a) {
      a = a || {};
      f.kall.push(k + ' ' + JSON.stringify(a));
      if (k === 'hent_innstillinger') return Promise.resolve(kopi(f.store));
      if (k === 'lagre_innstillinger') {
        if (f.feilLagring) return Promise.reject(f.feilLagring);
        const gammel = f.store.sprak;
        f.store = kopi(a.nye);
        if (gammel !== f.store.sprak) setTimeout(() => f.send('sprak-endret', f.store.sprak), 0);
        return Promise.resolve(null);
      }
      if (k === 'historikk_stat') {
        return f.stat ? Promise.resolve(f.stat) : Promise.reject('Command historikk_stat not found');
      }
      if (k === 'tom_historikk_eldre') return Promise.resolve(f.slettet);
      if (k === 'meny_handlingvalgt') return Promise.resolve(null);
      if (k === 'hent_grupper') return Promise.resolve([]);
      if (k === 'hent_alle_bokmerker') return Promise.resolve(kopi(f.bokmerker || []));
      if (k === 'hent_state') return new Promise((svar) => { f.svarState = svar; });
      return Promise.reject('Command ' + k + ' not found');
    },
    listen: lytt,
    listenOwn: lytt,
  };
})();
)js";

constexpr const char* STANDARD = R"js({"searxng_url":"http://192.168.1.100:8081","logg_historikk":true,
"sprak":"en","sok_motor":"duckduckgo","sok_egendefinert":"","shield_av":[],"cookie_avvis":true})js";

using Side = tarvo::e2e::OpptakSide;

void vent(int ms) { tarvo::e2e::vent_ms(ms); }

// A text as a JavaScript string literal.
std::string lit(const std::string& s) { return nlohmann::json(s).dump(); }

class SideProve : public tarvo::e2e::EgenSideTest<Side> {
 protected:
  // Loads `side` with the stand-in holding the settings record `start` (a JSON object text).
  void last(const char* side, const std::string& start = STANDARD) {
    std::string kilde = FAKE_SHELL;
    kilde.replace(kilde.find("__START__"), 9, start);
    ASSERT_TRUE(last_med(side, kilde)) << side;
  }
};

// The chrome page's start: a tab the program adds and activates while the page waits for its answer arrives
// first by events, then in the answer too; the page draws it once and keeps the address those events gave.
TEST_F(SideProve, ChromeMergesTheStateAnswerWithTabsItAlreadyKnows) {
  last("index.html");
  ASSERT_TRUE(vent_til("__fake.svarState && (__fake.lyttere['aktiv-fane-endret'] || []).length"));
  js("__fake.send('fane-lagt-til', {aktiv: true, id: 2});"
     "__fake.send('aktiv-fane-endret', {id: 2, url: 'https://b.test/', kanGaTilbake: false, kanGaFrem: "
     "false});"
     "__fake.send('fane-oppdatert', {id: 2, tittel: 'B'}); 0");
  ASSERT_TRUE(vent_til("document.getElementById('adresselinje').value === 'https://b.test/'"));
  js("__fake.svarState({faner: [{id: 1, url: 'https://a.test/'}, {id: 2, url: 'https://b.test/'}], aktiv: "
     "2});"
     "0");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('hent_versjon'))"));  // the answer is used
  EXPECT_EQ(tekst("document.getElementById('adresselinje').value"), "https://b.test/");
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.fane')).map((e) => e.id + '=' + "
                  "e.querySelector('.tittel').textContent + (e.classList.contains('aktiv') ? '*' : ''))"
                  ".join(' ')"),
            "fane-1=New tab fane-2=B*");
  // "fane-lagt-til" again for a known tab keeps what the page knows of it.
  js("__fake.send('fane-lagt-til', {aktiv: false, id: 2}); 0");
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.fane')).map((e) => e.id + '=' + "
                  "e.querySelector('.tittel').textContent).join(' ')"),
            "fane-1=New tab fane-2=B");
  // The tab without a title and the context menu's item follow a change of language at once.
  EXPECT_EQ(tekst("document.getElementById('kontekst-flytt-tekst').textContent"), "Move to new window");
  js("__fake.send('sprak-endret', 'no'); 0");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no'"));
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.fane')).map((e) => e.id + '=' + "
                  "e.querySelector('.tittel').textContent).join(' ')"),
            "fane-1=Ny fane fane-2=B");
  EXPECT_EQ(tekst("document.getElementById('kontekst-flytt-tekst').textContent"), "Flytt til nytt vindu");
  EXPECT_EQ(tekst("document.getElementById('ny-fane-knapp').title"), "Ny fane");
}

// On a slow start the user may click into the address bar and type before the chrome's start is done:
// neither the late answer nor the shown tab's activation told once more takes the typed text away; a
// switch to another tab shows that tab's address.
TEST_F(SideProve, ChromeKeepsWhatTheUserTypesWhileItStarts) {
  last("index.html");
  ASSERT_TRUE(vent_til("__fake.svarState && (__fake.lyttere['aktiv-fane-endret'] || []).length"));
  js("const a = document.getElementById('adresselinje'); a.focus(); a.value = 'http://skrevet.test/side';"
     "__fake.svarState({faner: [{id: 1, url: ''}, {id: 2, url: 'https://b.test/'}], aktiv: 1}); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('hent_versjon'))"));  // the answer is used
  EXPECT_EQ(tekst("document.getElementById('adresselinje').value"), "http://skrevet.test/side");
  js("__fake.send('aktiv-fane-endret', {id: 1, url: '', kanGaTilbake: false, kanGaFrem: false}); 0");
  vent(200);
  EXPECT_EQ(tekst("document.getElementById('adresselinje').value"), "http://skrevet.test/side");
  js("__fake.send('aktiv-fane-endret', {id: 2, url: 'https://b.test/', kanGaTilbake: false, kanGaFrem: "
     "false}); 0");
  EXPECT_TRUE(vent_til("document.getElementById('adresselinje').value === 'https://b.test/'"))
      << tekst("document.getElementById('adresselinje').value");
  // Out of the bar, the shown tab's address comes back with its activation.
  js("document.getElementById('adresselinje').blur();"
     "__fake.send('aktiv-fane-endret', {id: 1, url: '', kanGaTilbake: false, kanGaFrem: false}); 0");
  EXPECT_TRUE(vent_til("document.getElementById('adresselinje').value === ''"))
      << tekst("document.getElementById('adresselinje').value");
}

// A text the page's script drew before the settings were read is drawn again in their language: the
// bookmark count comes back before the language does.
TEST_F(SideProve, TextsDrawnBeforeTheLanguageWasReadFollowIt) {
  std::string norsk = STANDARD;
  norsk.replace(norsk.find(R"("sprak":"en")"), 12, R"("sprak":"no")");
  last("bokmerker.html", norsk);
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no'"));
  EXPECT_TRUE(vent_til("document.getElementById('teller').textContent === '0 bokmerker'"))
      << tekst("document.getElementById('teller').textContent");
  // And English stays English.
  last("bokmerker.html");
  ASSERT_TRUE(vent_til("document.getElementById('teller').textContent !== ''"));
  EXPECT_EQ(tekst("document.getElementById('teller').textContent"), "0 bookmarks");
}

TEST_F(SideProve, SettingsLoadsTheRecordIntoTheControlsInItsLanguage) {
  last("settings.html",
       R"({"searxng_url":" http://s.lan:8081/ ","logg_historikk":false,"sprak":"no","sok_motor":"searxng",)"
       R"("sok_egendefinert":"","shield_av":["b.no","a.no","B.no"],"cookie_avvis":false})");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no' && document.querySelector('.motor.valgt')"));
  EXPECT_EQ(tekst("document.title"), "⚙ Settings");
  EXPECT_EQ(tekst("document.querySelector('#sidebar h1').textContent"), "⚙ Innstillinger");
  EXPECT_EQ(tekst("document.querySelector('#panel-sok h2').textContent"), "Søk");
  EXPECT_EQ(tekst("document.querySelector('.motor.valgt').dataset.motor"), "searxng");
  EXPECT_EQ(tekst("document.getElementById('searxng-url').value"), " http://s.lan:8081/ ");
  EXPECT_FALSE(js("document.getElementById('felt-searxng').classList.contains('skjult')").toBool());
  EXPECT_TRUE(js("document.getElementById('felt-egendefinert').classList.contains('skjult')").toBool());
  EXPECT_EQ(tekst("document.querySelector('.sprak.valgt').dataset.sprak"), "no");
  EXPECT_FALSE(js("document.getElementById('logg-historikk').checked").toBool());
  EXPECT_FALSE(js("document.getElementById('cookie-avvis').checked").toBool());
  // The shield list in UTF-16 order, each site as text.
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.shield-side')).map(e => e.textContent).join(' ')"),
            "B.no a.no b.no");
  EXPECT_EQ(tekst("document.querySelector('.shield-rad button').textContent"), "Fjern");
}

TEST_F(SideProve, SaveTakesTheShieldListFreshFromTheProgram) {
  last("settings.html");
  ASSERT_TRUE(vent_til("document.querySelector('.motor.valgt')"));
  // The shield panel switched a site off after the page loaded.
  js("__fake.store.shield_av = ['ny.no']; 0");
  js("document.querySelector('[data-motor=egendefinert]').click();"
     "document.getElementById('sok-egendefinert').value = '  https://s.test/?q=%s ';"
     "document.getElementById('lagre').click(); 0");
  ASSERT_TRUE(vent_til("document.getElementById('status-sok').classList.contains('synlig')"));
  EXPECT_EQ(tekst("document.getElementById('status-sok').textContent"), "Saved ✓");
  EXPECT_EQ(tekst("JSON.stringify(__fake.store)"),
            R"({"searxng_url":"http://192.168.1.100:8081","logg_historikk":true,"sprak":"en",)"
            R"("sok_motor":"egendefinert","sok_egendefinert":"https://s.test/?q=%s","shield_av":["ny.no"],)"
            R"("cookie_avvis":true})");
  // The status fades after 2 s.
  ASSERT_TRUE(vent_til("!document.getElementById('status-sok').classList.contains('synlig')"));

  // Removing a site keeps the others the program holds.
  js("__fake.store.shield_av = ['ny.no', 'x.no', 'ny.no']; 0");
  js("document.querySelector('[data-panel=skjold]').click(); 0");
  js("document.querySelector('[data-motor=duckduckgo]').click(); 0");
  ASSERT_TRUE(js("document.querySelectorAll('.shield-rad').length === 1").toBool());  // the page's copy
  js("document.querySelector('.shield-rad button').click(); 0");
  ASSERT_TRUE(vent_til("__fake.store.shield_av.length === 1"));
  EXPECT_EQ(tekst("JSON.stringify(__fake.store.shield_av)"), R"(["x.no"])");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.shield-side').length === 1"));
  EXPECT_EQ(tekst("document.querySelector('.shield-side').textContent"), "x.no");
}

TEST_F(SideProve, TheLanguageChoiceRetranslatesThePage) {
  last("settings.html");
  ASSERT_TRUE(vent_til("document.querySelector('.sprak.valgt')"));
  EXPECT_EQ(tekst("document.querySelector('.shield-tom').textContent"),
            "No sites — shield is on everywhere 🛡");
  js("document.querySelector('.sprak[data-sprak=no]').click(); 0");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no'"));
  EXPECT_EQ(tekst("__fake.store.sprak"), "no");
  EXPECT_EQ(tekst("document.querySelector('#sidebar h1').textContent"), "⚙ Innstillinger");
  EXPECT_EQ(tekst("document.querySelector('#panel-personvern h3').textContent"), "Besøks-historikk");
  EXPECT_EQ(tekst("document.querySelector('.shield-tom').textContent"),
            "Ingen nettsteder — skjoldet er på overalt 🛡");
  EXPECT_EQ(tekst("document.querySelector('.sprak.valgt').dataset.sprak"), "no");
  // Choosing the language already set saves nothing.
  const int lagringer = js("__fake.kall.filter(k => k.startsWith('lagre_innstillinger')).length").toInt();
  js("document.querySelector('.sprak[data-sprak=no]').click(); 0");
  vent(200);
  EXPECT_EQ(js("__fake.kall.filter(k => k.startsWith('lagre_innstillinger')).length").toInt(), lagringer);

  // A switch made elsewhere (the menu) reaches the page too.
  js("__fake.store.sprak = 'en'; __fake.send('sprak-endret', 'en'); 0");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'en'"));
  EXPECT_EQ(tekst("document.querySelector('.sprak.valgt').dataset.sprak"), "en");
  EXPECT_EQ(tekst("document.querySelector('#sidebar h1').textContent"), "⚙ Settings");
}

TEST_F(SideProve, ASwitchWhoseSaveFailsFlipsBack) {
  last("settings.html");
  ASSERT_TRUE(vent_til("document.querySelector('.motor.valgt')"));
  js("__fake.feilLagring = 'disk full'; document.getElementById('cookie-avvis').click(); 0");
  ASSERT_TRUE(vent_til("document.getElementById('cookie-avvis').checked === true"));
  // Shown in the page's own box, not the engine's alert (which the shell would answer unseen).
  EXPECT_EQ(egen_dialog(), "Could not save: disk full");
  EXPECT_TRUE(p->dialoger.empty());
  EXPECT_TRUE(svar_egen_dialog(true));
  EXPECT_TRUE(egen_dialog_lukket());
  EXPECT_TRUE(js("__fake.store.cookie_avvis").toBool());
}

// The program's refusals of a save, as the pages show them: a known reason in the interface's language,
// any other as it came; each refused change on the settings page leaves the control showing what the
// program holds.
TEST_F(SideProve, ARefusedSaveIsToldInThePagesLanguageAndChangesNoControl) {
  const std::string ULEST =
      "innstillinger.json kunne ikke leses ved start (Permission denied), og blir ikke "
      "skrevet over før neste start";
  struct Grunn {
    std::string fra_programmet, en;
  };
  const Grunn grunner[] = {
      {ULEST,
       "innstillinger.json could not be read at start (Permission denied) and is not written over before the "
       "next start"},
      {"kan ikke finne config-mappa", "the application folder cannot be found"},
      {"Read-only file system", "Read-only file system"},
  };
  std::string norsk = STANDARD;
  norsk.replace(norsk.find(R"("sprak":"en")"), 12, R"("sprak":"no")");
  for (const bool paa_norsk : {false, true}) {
    for (const Grunn& g : grunner) {
      SCOPED_TRACE(g.fra_programmet + (paa_norsk ? ", Norwegian" : ", English"));
      const std::string forventet =
          paa_norsk ? "Kunne ikke lagre: " + g.fra_programmet : "Could not save: " + g.en;
      last("settings.html", paa_norsk ? norsk : STANDARD);
      ASSERT_TRUE(vent_til("document.querySelector('.sprak.valgt')"));
      ASSERT_TRUE(
          vent_til(std::string("document.documentElement.lang === '") + (paa_norsk ? "no" : "en") + "'"));
      js("__fake.feilLagring = " + lit(g.fra_programmet) + "; 0");

      // The other language: still the one in force, marked.
      const char* andre = paa_norsk ? "en" : "no";
      const char* eget = paa_norsk ? "no" : "en";
      js(std::string("document.querySelector('.sprak[data-sprak=") + andre + "]').click(); 0");
      EXPECT_EQ(egen_dialog(), forventet);
      EXPECT_TRUE(svar_egen_dialog(true));
      EXPECT_TRUE(egen_dialog_lukket());
      EXPECT_EQ(
          tekst("Array.from(document.querySelectorAll('.sprak.valgt')).map((s) => s.dataset.sprak).join()"),
          eget);
      EXPECT_EQ(tekst("document.documentElement.lang"), eget);

      // Save on the search panel: told the same way, and nothing said to be saved.
      js("document.querySelector('.motor[data-motor=bing]').click(); "
         "document.getElementById('lagre').click(); 0");
      EXPECT_EQ(egen_dialog(), forventet);
      EXPECT_TRUE(svar_egen_dialog(true));
      EXPECT_FALSE(js("document.getElementById('status-sok').classList.contains('synlig')").toBool());
      EXPECT_EQ(tekst("__fake.store.sok_motor"), "duckduckgo");
    }
  }

  // A site's shield exception the program keeps: its row stays, and the page says why.
  last("settings.html", R"({"searxng_url":"","logg_historikk":true,"sprak":"en","sok_motor":"duckduckgo",)"
                        R"("sok_egendefinert":"","shield_av":["vg.no"],"cookie_avvis":true})");
  ASSERT_TRUE(vent_til("document.querySelector('.shield-rad')"));
  js("__fake.feilLagring = " + lit(ULEST) + "; document.querySelector('.shield-rad .knapp').click(); 0");
  EXPECT_EQ(egen_dialog(), "Could not save: " + grunner[0].en);
  EXPECT_TRUE(svar_egen_dialog(true));
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.shield-side')).map((s) => s.textContent).join()"),
            "vg.no");
}

// The menu's language switch refused: the switch keeps the language in force, and the menu says why until
// clicked, in the language it then shows.
TEST_F(SideProve, TheMenusRefusedLanguageSwitchSaysWhyInTheMenu) {
  last("menu.html");
  ASSERT_TRUE(vent_til("__fake.lyttere['sprak-endret']"));
  js("__fake.feilLagring = " +
     lit("innstillinger.json kunne ikke leses ved start (Permission denied), og blir ikke skrevet over før "
         "neste start") +
     "; document.querySelector('.sprak-valg[data-sprak=no]').click(); 0");
  ASSERT_TRUE(vent_til("!document.getElementById('melding').classList.contains('skjult')"));
  EXPECT_EQ(tekst("document.getElementById('melding').textContent"),
            "Could not save: innstillinger.json could not be read at start (Permission denied) and is not "
            "written over before the next start");
  EXPECT_EQ(tekst("document.documentElement.lang"), "en");
  EXPECT_TRUE(js("document.getElementById('sprak-bryter').classList.contains('en')").toBool());
  EXPECT_TRUE(
      js("document.querySelector('.sprak-valg[data-sprak=en]').classList.contains('aktiv')").toBool());
  js("document.getElementById('melding').click(); 0");
  EXPECT_TRUE(js("document.getElementById('melding').classList.contains('skjult')").toBool());
}

// The program's own notice for the window (an unreadable session) in the chrome: shown whatever tab is
// active, behind a tab's own notice while that tab is active, gone for good once dismissed; in the
// interface's language.
TEST_F(SideProve, TheChromeShowsTheWindowsNoticeOnceUntilDismissed) {
  last("index.html");
  ASSERT_TRUE(vent_til("__fake.svarState && (__fake.lyttere['side-melding'] || []).length"));
  js("__fake.svarState({faner: [{id: 1, url: 'http://a.test/'}, {id: 2, url: 'http://b.test/'}], aktiv: 1,"
     " varsel: {kode: 'session_ulest', grunn: " +
     lit("session.json kunne ikke leses ved start (Permission denied), og blir ikke skrevet over før neste "
         "start") +
     "}}); 0");
  const std::string boks =
      "document.getElementById('side-melding').classList.contains('skjult') ? 'skjult' : "
      "document.getElementById('side-melding-kilde').textContent + "
      "document.getElementById('side-melding-tekst').textContent";
  const std::string en =
      "Tarvonett: The saved windows and tabs were not restored: session.json could not be read at start "
      "(Permission denied) and is not written over before the next start";
  ASSERT_TRUE(vent_til(boks + " !== 'skjult'"));
  EXPECT_EQ(tekst(boks), en);
  // A tab's own notice comes first while its tab is active; the window's is there again beside it.
  js("__fake.send('side-melding', {id: 1, kilde: 'a.test', tekst: 'Hei', type: 'alert'}); 0");
  EXPECT_EQ(tekst(boks), "Message from a.test: Hei");
  js("__fake.send('aktiv-fane-endret', {id: 2}); 0");
  ASSERT_TRUE(vent_til(boks + " === " + lit(en)));
  js("__fake.send('sprak-endret', 'no'); 0");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no'"));
  EXPECT_EQ(
      tekst(boks),
      "Tarvonett: De lagrede vinduene og fanene ble ikke gjenopprettet: session.json kunne ikke leses ved "
      "start (Permission denied), og blir ikke skrevet over før neste start");
  js("document.getElementById('side-melding-lukk').click(); 0");
  EXPECT_EQ(tekst(boks), "skjult");
  // Tab 1's own notice is still its own.
  js("__fake.send('aktiv-fane-endret', {id: 1}); 0");
  ASSERT_TRUE(vent_til(boks + " !== 'skjult'"));
  EXPECT_EQ(tekst(boks), "Melding fra a.test: Hei");
  js("document.getElementById('side-melding-lukk').click(); 0");
  js("__fake.send('aktiv-fane-endret', {id: 2}); 0");
  vent(200);
  EXPECT_EQ(tekst(boks), "skjult");
}

// The address bar shows an address's percent-encoded UTF-8 path and query as the user reads them, and keeps
// encoded what would change the address when sent again or hide what it is; Enter on the text as shown
// navigates to the encoded address itself.
TEST_F(SideProve, TheAddressBarShowsEncodedPathsAsTheyAreRead) {
  last("index.html");
  ASSERT_TRUE(vent_til("__fake.svarState && (__fake.lyttere['fane-oppdatert'] || []).length"));
  js("__fake.svarState({faner: [{id: 1, url: ''}], aktiv: 1}); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('hent_versjon'))"));
  struct Tilfelle {
    const char* url;
    const char* vist;
  };
  const Tilfelle tilfeller[] = {
      {"https://a.no/troms%C3%B8", "https://a.no/tromsø"},
      {"https://a.no/s%c3%b8k?q=bl%C3%A5b%C3%A6r#%C3%A6", "https://a.no/søk?q=blåbær#%C3%A6"},
      {"https://xn--bcher-kva.example/%F0%9F%98%80", "https://xn--bcher-kva.example/😀"},
      // ASCII escapes: a space and the characters that carry the address's structure.
      {"https://a.no/a%20b%2Fc%3Fd%23e%25f%26g%3Dh%2B", "https://a.no/a%20b%2Fc%3Fd%23e%25f%26g%3Dh%2B"},
      // No valid UTF-8: cut short, a bad follower, an overlong form, a surrogate, beyond U+10FFFF.
      {"https://a.no/%C3?x=%C3%28&y=%C0%AF&z=%ED%A0%80&w=%F4%90%80%80",
       "https://a.no/%C3?x=%C3%28&y=%C0%AF&z=%ED%A0%80&w=%F4%90%80%80"},
      // White space and invisible characters stay encoded; their neighbours are decoded.
      {"https://a.no/%E2%80%AE%C3%B8%C2%A0%E3%80%80%E2%80%8B%C2%85x",
       "https://a.no/%E2%80%AEø%C2%A0%E3%80%80%E2%80%8B%C2%85x"},
      {"http://a.no/%C3%A6%C3%B8%C3%A5", "http://a.no/æøå"},
      {"", ""},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.url);
    const std::string url = c.url;
    js("__fake.send('fane-oppdatert', {id: 1, url: " + lit(url) + "}); 0");
    ASSERT_TRUE(vent_til("document.getElementById('adresselinje').value === " + lit(c.vist)));
    js("__fake.send('aktiv-fane-endret', {id: 1, url: " + lit(url) +
       ", kanGaTilbake: false, kanGaFrem: false}); 0");
    EXPECT_EQ(tekst("document.getElementById('adresselinje').value"), c.vist);
    if (url.empty()) continue;
    js("__fake.kall = []; document.getElementById('adresse-form').requestSubmit(); 0");
    ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('naviger '))"));
    EXPECT_EQ(tekst("__fake.kall.find((k) => k.startsWith('naviger '))"),
              "naviger " + nlohmann::json({{"input", url}}).dump());
  }
  // Text the user typed is sent as typed.
  js("__fake.kall = []; document.getElementById('adresselinje').value = 'a.no/blåbær';"
     "document.getElementById('adresse-form').requestSubmit(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some((k) => k.startsWith('naviger '))"));
  EXPECT_EQ(tekst("__fake.kall.find((k) => k.startsWith('naviger '))"), R"(naviger {"input":"a.no/blåbær"})");
}

TEST_F(SideProve, UnknownStoredChoicesMarkNothingAndSaveTheDefaults) {
  last("settings.html",
       R"({"sprak":"de","sok_motor":"Google","shield_av":[],"logg_historikk":true,"cookie_avvis":true,)"
       R"("searxng_url":"","sok_egendefinert":""})");
  ASSERT_TRUE(vent_til("__fake.kall.length >= 2"));
  vent(100);
  EXPECT_EQ(js("document.querySelectorAll('.motor.valgt, .sprak.valgt').length").toInt(), 0);
  EXPECT_EQ(tekst("document.documentElement.lang"), "en");
  js("document.getElementById('logg-historikk').click(); 0");
  ASSERT_TRUE(vent_til("__fake.store.logg_historikk === false"));
  EXPECT_EQ(tekst("__fake.store.sprak + ' ' + __fake.store.sok_motor"), "en duckduckgo");
}

TEST_F(SideProve, HistoryFiguresAndCleanUp) {
  last("settings.html");
  ASSERT_TRUE(vent_til("document.querySelector('.motor.valgt')"));
  // Until the history database answers, the figures stay as they were.
  js("document.querySelector('[data-panel=personvern]').click(); 0");
  vent(200);
  EXPECT_EQ(tekst("document.getElementById('stat-antall').textContent"), "—");

  js("__fake.stat = {antall: 12345, bytes: 2097152, eldste_ms: Date.UTC(2024, 2, 3, 12)};"
     "document.querySelector('[data-panel=sok]').click();"
     "document.querySelector('[data-panel=personvern]').click(); 0");
  ASSERT_TRUE(vent_til("document.getElementById('stat-eldste').textContent !== '—'"));
  EXPECT_EQ(tekst("document.getElementById('stat-antall').textContent"), tekst("(12345).toLocaleString()"));
  EXPECT_EQ(tekst("document.getElementById('stat-storrelse').textContent"), "2.0 MB");
  EXPECT_EQ(tekst("document.getElementById('stat-eldste').textContent"), "3 Mar 2024");
  js("__fake.stat = {antall: 0, bytes: 512000, eldste_ms: null};"
     "document.querySelector('[data-panel=personvern]').click(); 0");
  ASSERT_TRUE(vent_til("document.getElementById('stat-eldste').textContent === '—'"));
  EXPECT_EQ(tekst("document.getElementById('stat-storrelse').textContent"), "500 KB");

  // "Delete last week" removes what is older than 7 days; "Delete all history" sends 0.
  js("__fake.slettet = 3; document.querySelector('.rydd[data-dager=\"7\"]').click(); 0");
  // The question is the page's own box; nothing is sent until it is answered.
  EXPECT_EQ(egen_dialog(), "Delete history: older than 7 days?");
  EXPECT_EQ(js("__fake.kall.filter(k => k.startsWith('tom_')).length").toInt(), 0);
  EXPECT_TRUE(svar_egen_dialog(true));
  ASSERT_TRUE(vent_til("document.getElementById('status-historikk').classList.contains('synlig')"));
  EXPECT_EQ(tekst("document.getElementById('status-historikk').textContent"), "Deleted 3 entries ✓");
  EXPECT_TRUE(p->dialoger.empty());
  const double sendt =
      js("JSON.parse(__fake.kall.find(k => k.startsWith('tom_')).slice(20)).cutoffMs").toDouble();
  const double forventet = js("Date.now() - 7 * 86400000").toDouble();
  EXPECT_NEAR(sendt, forventet, 5000);

  js("document.querySelector('.rydd[data-dager=alt]').click(); 0");
  EXPECT_EQ(egen_dialog(), "Delete history: ALL?");
  EXPECT_TRUE(svar_egen_dialog(false));
  EXPECT_TRUE(egen_dialog_lukket());
  vent(200);
  EXPECT_EQ(js("__fake.kall.filter(k => k.startsWith('tom_')).length").toInt(), 1);
  js("document.querySelector('.rydd[data-dager=alt]').click(); 0");
  EXPECT_EQ(egen_dialog(), "Delete history: ALL?");
  EXPECT_TRUE(svar_egen_dialog(true));
  ASSERT_TRUE(vent_til("__fake.kall.filter(k => k.startsWith('tom_')).length === 2"));
  EXPECT_EQ(tekst("__fake.kall.filter(k => k.startsWith('tom_'))[1]"),
            R"(tom_historikk_eldre {"cutoffMs":0})");
}

// Escape in the main menu or the shield panel asks, once, for the command of the button that opened it,
// which closes the open popup and opens nothing; other keys ask for nothing.
TEST_F(SideProve, EscapeClosesTheMenuAndTheShieldPanel) {
  struct Tilfelle {
    const char* side;
    const char* kall;
  };
  const Tilfelle tilfeller[] = {
      {"menu.html", R"(aapne_meny_popup {"xLokal":0,"yLokal":0})"},
      {"skjold.html?id=4", R"(aapne_skjold_panel {"xLokal":0,"yLokal":0,"faneId":4})"},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.side);
    last(c.side);
    ASSERT_TRUE(vent_til("document.readyState === 'complete'"));
    const std::string kommando = std::string(c.kall).substr(0, std::string(c.kall).find(' '));
    const std::string antall = "__fake.kall.filter(k => k.startsWith('" + kommando + " ')).length";
    js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); 0");
    vent(100);
    EXPECT_EQ(js(antall).toInt(), 0);
    js("for (let i = 0; i < 2; ++i) document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape',"
       " bubbles: true})); 0");
    ASSERT_TRUE(vent_til(antall + " >= 1"));
    vent(100);
    EXPECT_EQ(js(antall).toInt(), 1);
    EXPECT_EQ(tekst("__fake.kall.find(k => k.startsWith('" + kommando + " '))"), c.kall);
  }
}

TEST_F(SideProve, MenuItemsReportTheirActionAndTheSwitchSavesTheLanguage) {
  last("menu.html");
  ASSERT_TRUE(vent_til("__fake.lyttere['sprak-endret']"));
  EXPECT_EQ(tekst("document.title"), "Menu");
  js("document.querySelector('[data-action=historikk]').click(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some(k => k.startsWith('meny_handlingvalgt'))"));
  EXPECT_EQ(tekst("__fake.kall.find(k => k.startsWith('meny_handlingvalgt'))"),
            R"(meny_handlingvalgt {"action":"historikk"})");

  // The active option does nothing; the other saves the record with the new language.
  js("document.querySelector('.sprak-valg[data-sprak=en]').click(); 0");
  vent(200);
  EXPECT_FALSE(js("__fake.kall.some(k => k.startsWith('lagre_innstillinger'))").toBool());
  js("document.querySelector('.sprak-valg[data-sprak=no]').click(); 0");
  ASSERT_TRUE(vent_til("document.documentElement.lang === 'no'"));
  EXPECT_EQ(tekst("__fake.store.sprak"), "no");
  EXPECT_EQ(tekst("document.querySelector('[data-action=historikk] .tekst').textContent"), "Historikk");
  EXPECT_FALSE(js("document.getElementById('sprak-bryter').classList.contains('en')").toBool());
  EXPECT_TRUE(
      js("document.querySelector('.sprak-valg[data-sprak=no]').classList.contains('aktiv')").toBool());
  // A language click is no item click.
  EXPECT_EQ(js("__fake.kall.filter(k => k.startsWith('meny_handlingvalgt')).length").toInt(), 1);
}

}  // namespace
