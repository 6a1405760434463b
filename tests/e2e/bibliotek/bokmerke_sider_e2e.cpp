// The bookmark pages (bokmerker.html, bm-dropdown.html, gruppemeny.html) in the real web engine, as the
// build packs them and the local-origin server serves them, with a stand-in for the program behind the page
// API that answers from a small fixed record of groups, bookmarks and search hits and records every call.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <string>

#include "tests/e2e/fixture/lokal_side.hpp"
#include "tests/e2e/fixture/side_motor.hpp"

namespace {

// window.tarvoShell as the pages see it, backed by window.__fake.
constexpr const char* FAKE_SHELL = R"js(
(function () {
  const f = window.__fake = { kall: [] };
  f.grupper = [{ id: 1, navn: 'Mat', antall: 1 }, { id: 2, navn: 'Tom gruppe', antall: 0 }];
  f.bokmerker = [
    { id: 3, gruppe_id: 1, url: 'https://a.no/', tittel: '', favicon: '', opprettet_ms: 3, har_snapshot: false },
    { id: 2, gruppe_id: 9, url: 'https://b.no/', tittel: 'Borte gruppe', favicon: '', opprettet_ms: 2, har_snapshot: true },
    { id: 1, gruppe_id: null, url: 'https://c.no/', tittel: 'Uten', favicon: '', opprettet_ms: 1, har_snapshot: false },
  ];
  const lytt = () => Promise.resolve(() => {});
  window.tarvoShell = {
    invoke(k, a) {
      a = a || {};
      f.kall.push(k + ' ' + JSON.stringify(a));
      if (k === 'hent_innstillinger') return Promise.resolve({ sprak: 'en' });
      if (k === 'hent_grupper') return Promise.resolve(f.grupper);
      if (k === 'hent_alle_bokmerker') return Promise.resolve(f.bokmerker);
      if (k === 'sok_bokmerker') {
        // A query the test has given an answer (and a delay) gets it; any other finds nothing.
        // An answer that waits for another query ("etter") is held until that query has been asked, then
        // comes `ms` later: the order of the answers does not hang on how fast the machine is. Each answer
        // given is noted (its query, in `levert`) just before the page gets it.
        const svar = (f.sok || {})[a.q];
        const slipp = (f.holdt || {})[a.q];
        if (slipp) { delete f.holdt[a.q]; setTimeout(slipp, 0); }
        if (!svar) return Promise.resolve([]);
        return new Promise((ok, feil) => {
          const svar_naa = () => setTimeout(() => {
            (f.levert = f.levert || []).push(a.q);
            svar.feil ? feil(svar.feil) : ok(svar.treff);
          }, svar.ms);
          if (svar.etter) (f.holdt = f.holdt || {})[svar.etter] = svar_naa;
          else svar_naa();
        });
      }
      if (['aapne_arkiv_fane', 'aapne_bokmerke_ny_fane', 'fjern_bokmerke'].includes(k)) return Promise.resolve(null);
      if (k === 'hent_gruppe_bokmerker') return Promise.resolve(f.bokmerker.filter((b) => b.gruppe_id === a.gruppeId));
      if (k === 'legg_til_bokmerke') return Promise.resolve(f.bokmerker[0]);
      if (['bm_popup_resize', 'bm_varsle_endring', 'bm_lukk_popup', 'omdop_gruppe', 'fjern_gruppe'].includes(k))
        return Promise.resolve(null);
      return Promise.reject('Command ' + k + ' not found');
    },
    listen: lytt,
    listenOwn: lytt,
  };
})();
)js";

class BokmerkeSide : public tarvo::e2e::EgenSideTest<QWebEnginePage> {
 protected:
  void last(const std::string& side) { ASSERT_TRUE(last_med(side, FAKE_SHELL)) << side; }
  // The calls of one command, each as "name {args}".
  std::string kall(const std::string& kommando) {
    return tekst("__fake.kall.filter((k) => k.startsWith('" + kommando + " ')).join('; ')");
  }
};

TEST_F(BokmerkeSide, GruppertVisningMedUtenGruppeSist) {
  last("bokmerker.html");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 3"));
  EXPECT_EQ(tekst("document.getElementById('teller').textContent"), "3 bookmarks");
  // The group order, empty groups skipped; a group id the page does not know, and none, under "Ungrouped".
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.seksjon-hode')).map(h => h.textContent).join('|')"),
            "📁 Mat1|📁 Ungrouped2");
  // An empty title shows the address.
  EXPECT_EQ(tekst("Array.from(document.querySelectorAll('.rad .navn')).map(n => n.textContent).join('|')"),
            "https://a.no/|Borte gruppe|Uten");
  EXPECT_EQ(js("document.querySelectorAll('.rad .arkiv').length").toInt(), 1);
  EXPECT_EQ(kall("hent_alle_bokmerker"), "hent_alle_bokmerker {\"soke\":null}");
}

TEST_F(BokmerkeSide, TreTastetrykkGirEttSokOgTomtFeltGirGruppene) {
  // Keystrokes in one go: a page that is not shown has its timers slowed, so spaced ones could not be
  // trusted to fall within the 180 ms.
  last("bokmerker.html");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 3"));
  js("(function(){const s=document.getElementById('sok');"
     "const tast=(v)=>{s.value=v;s.dispatchEvent(new Event('input'));};"
     "tast('f');tast('fi');tast(' fis ');return 0;})()");
  ASSERT_TRUE(vent_til("document.getElementById('teller').textContent === '0 results'"));
  tarvo::e2e::vent_ms(400);
  EXPECT_EQ(kall("sok_bokmerker"), "sok_bokmerker {\"q\":\"fis\"}");
  EXPECT_EQ(tekst("document.querySelector('.tom').textContent"),
            "🔍No matches in bookmarks or archived content.");
  js("(function(){const s=document.getElementById('sok');s.value='  ';s.dispatchEvent(new Event('input'));"
     "return 0;})()");
  ASSERT_TRUE(vent_til("document.getElementById('teller').textContent === '3 bookmarks'"));
  EXPECT_EQ(js("document.querySelectorAll('.rad').length").toInt(), 3);
}

// Answers that arrive out of order: the older query's slow answer (and, as the program gives it, the
// error of a search that a newer one stopped) never replaces the answer to the text in the field.
TEST_F(BokmerkeSide, BareSvaretPaaDetNyesteSoketTegnes) {
  last("bokmerker.html");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 3"));
  // Every text the counter shows, in order.
  js("__fake.tellere = []; new MutationObserver(() => __fake.tellere.push(document.getElementById('teller')"
     ".textContent)).observe(document.getElementById('teller'), { childList: true, characterData: true, "
     "subtree: true }); 0");
  struct Tilfelle {
    const char* hva;
    const char* eldre_svar;  // the older query's answer, 700 ms after the newer query was asked
  };
  for (const Tilfelle& t :
       {Tilfelle{"a slow list",
                 "{ treff: [{ bokmerke: __fake.bokmerker[1], utdrag: 'x' },"
                 " { bokmerke: __fake.bokmerker[2], utdrag: null }], ms: 700, etter: 'ny' }"},
        Tilfelle{"interrupted", "{ feil: 'interrupted', ms: 700, etter: 'ny' }"}}) {
    SCOPED_TRACE(t.hva);
    js(std::string("(function(){__fake.sok = { gammel: ") + t.eldre_svar +
       ", ny: { treff: [{ bokmerke: __fake.bokmerker[0], utdrag: 'ny <mark>treff</mark>' }], ms: 0 } };"
       "__fake.tellere = []; __fake.levert = [];"
       "const s=document.getElementById('sok');s.value='gammel';s.dispatchEvent(new Event('input'));"
       "setTimeout(() => { s.value='ny'; s.dispatchEvent(new Event('input')); }, 300);"
       "return 0;})()");
    ASSERT_TRUE(vent_til("document.getElementById('teller').textContent === '1 results'"));
    // Past the older answer's arrival: the page has had it (its handling runs as it is given, before
    // anything the test asks next).
    ASSERT_TRUE(vent_til("__fake.levert.includes('gammel')"));
    EXPECT_EQ(tekst("__fake.tellere.join('|')"), "1 results");
    EXPECT_EQ(
        tekst("Array.from(document.querySelectorAll('.rad .adresse')).map(a => a.textContent).join('|')"),
        "https://a.no/");
    EXPECT_EQ(tekst("document.querySelector('.rad .utdrag mark').textContent"), "treff");
    // Back to the groups for the next case.
    js("(function(){const s=document.getElementById('sok');s.value='';s.dispatchEvent(new Event('input'));"
       "return 0;})()");
    ASSERT_TRUE(vent_til("document.getElementById('teller').textContent === '3 bookmarks'"));
  }
  EXPECT_EQ(kall("sok_bokmerker"),
            "sok_bokmerker {\"q\":\"gammel\"}; sok_bokmerker {\"q\":\"ny\"}; "
            "sok_bokmerker {\"q\":\"gammel\"}; sok_bokmerker {\"q\":\"ny\"}");
}

// A row's three places to click: the archive button, the remove button (then the page loads again), and
// anywhere else on the row; each calls its own command alone, with the row's bookmark.
TEST_F(BokmerkeSide, HvertKlikkPaaEnRadKallerSinEgenKommando) {
  last("bokmerker.html");
  ASSERT_TRUE(vent_til("document.querySelectorAll('.rad').length === 3"));
  struct Tilfelle {
    const char* velger;
    const char* kall;
  };
  const Tilfelle tilfeller[] = {
      {".rad[data-id='2'] .arkiv", "aapne_arkiv_fane {\"bokmerkeId\":2}"},
      {".rad[data-id='3'] .navn", "aapne_bokmerke_ny_fane {\"url\":\"https://a.no/\"}"},
      {".rad[data-id='1']", "aapne_bokmerke_ny_fane {\"url\":\"https://c.no/\"}"},
      {".rad[data-id='1'] .fjern",
       "fjern_bokmerke {\"id\":1}; hent_grupper {}; hent_alle_bokmerker {\"soke\":null}"},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.velger);
    js("__fake.kall = []; 0");
    js(std::string("document.querySelector(\"") + t.velger + "\").click(); 0");
    tarvo::e2e::vent_ms(200);
    EXPECT_EQ(tekst("__fake.kall.join('; ')"), t.kall);
  }
}

TEST_F(BokmerkeSide, DropdownKutterTittelenOgTilpasserHoyden) {
  const std::string lang = "Abcdefghijklmnopqrstuvwxyz0123456789 til slutt";
  last("bm-dropdown.html?gid=1&navn=Mat&url=https%3A%2F%2Fx.no%2F&tittel=" +
       QUrl::toPercentEncoding(QString::fromStdString(lang)).toStdString() + "&favicon=");
  ASSERT_TRUE(vent_til(
      "document.querySelector('.legg-til') && __fake.kall.some(k => k.startsWith('bm_popup_resize'))"));
  EXPECT_EQ(tekst("document.querySelector('.legg-til').textContent"),
            "＋ Legg til «" + lang.substr(0, 34) + "»");
  EXPECT_EQ(tekst("document.querySelector('.rad:not(.legg-til) .navn').textContent"), "https://a.no/");
  // The height the content needs (the list, up to its 440-pixel cap, in the box's 6-pixel padding, and 2
  // more), whatever height the window has now: the program may give it less, and then the list scrolls.
  const double hoyde = js("Math.min(document.getElementById('liste').scrollHeight, 440) + 12 + 2").toDouble();
  EXPECT_EQ(kall("bm_popup_resize"),
            "bm_popup_resize {\"hoyde\":" + QString::number(hoyde).toStdString() + "}");
  // Adding stores the page's whole title, tells the chrome, and draws again.
  js("document.querySelector('.legg-til').click(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.filter(k => k.startsWith('hent_gruppe_bokmerker')).length === 2"));
  EXPECT_EQ(kall("legg_til_bokmerke"),
            "legg_til_bokmerke {\"gruppeId\":1,\"url\":\"https://x.no/\",\"tittel\":\"" + lang +
                "\",\"favicon\":\"\"}");
  EXPECT_EQ(kall("bm_varsle_endring"), "bm_varsle_endring {}");
}

TEST_F(BokmerkeSide, GruppemenyUtenEndretNavnOmdoperIkke) {
  last("gruppemeny.html?gid=2&navn=Tom%20gruppe&antall=0");
  ASSERT_TRUE(vent_til("document.getElementById('slett-tekst').textContent === 'Slett gruppe'"));
  EXPECT_EQ(tekst("document.getElementById('hode').textContent"), "📁 Tom gruppe");
  js("document.getElementById('slett').click(); 0");
  EXPECT_EQ(tekst("document.getElementById('slett-tekst').textContent"), "Bekreft sletting");
  EXPECT_EQ(kall("fjern_gruppe"), "");
  js("document.getElementById('omdop').click(); 0");
  ASSERT_TRUE(vent_til("document.activeElement && document.activeElement.id === 'navn-felt'"));
  EXPECT_EQ(js("document.getElementById('navn-felt').maxLength").toInt(), 24);
  EXPECT_EQ(tekst("document.getElementById('navn-felt').value"), "Tom gruppe");
  js("(function(){const f=document.getElementById('navn-felt');f.value='  Tom gruppe ';"
     "f.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));"
     "f.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));return 0;})()");
  ASSERT_TRUE(vent_til("__fake.kall.some(k => k.startsWith('bm_lukk_popup'))"));
  EXPECT_EQ(kall("omdop_gruppe"), "");
  EXPECT_EQ(tekst("__fake.kall.filter(k => k.startsWith('bm_')).join('; ')"),
            "bm_varsle_endring {}; bm_lukk_popup {}");
}

TEST_F(BokmerkeSide, GruppemenySletterVedAndreKlikk) {
  last("gruppemeny.html?gid=1&navn=Mat&antall=3");
  ASSERT_TRUE(vent_til("document.getElementById('slett-tekst').textContent === 'Slett gruppe (3)'"));
  js("document.getElementById('slett').click(); 0");
  EXPECT_EQ(tekst("document.getElementById('slett-tekst').textContent"), "Bekreft: slett 3");
  js("document.getElementById('slett').click(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.some(k => k.startsWith('bm_lukk_popup'))"));
  EXPECT_EQ(kall("fjern_gruppe"), "fjern_gruppe {\"id\":1}");
}

}  // namespace
