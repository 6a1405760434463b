// Bookmarks end to end in the real browser (its start-up, state, router, pages and popups on the Qt
// backend), with a driver thread that plays the user: it makes a bookmark group with the chrome's "+" pill,
// adds the open page from the group's dropdown, sees the pill's count, finds the bookmark on the bookmarks
// page by a word of its title, renames the group and deletes it from the group menu. The page's title holds
// markup; every place that shows it must show it as text. Each check prints one line; the exit code is 0
// when every check held.
//
//   bokmerke_kjoring <page address> <page title>
#include <chrono>
#include <cstdio>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/felles/json.hpp"
#include "tests/e2e/fixture/chrome_mus.hpp"
#include "tests/e2e/fixture/kjoring.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

using namespace std::chrono_literals;
using tarvo::e2e::js_tekst;
using tarvo::e2e::klikk;
using tarvo::e2e::sjekk;

constexpr tarvo::e2e::Eval eval{10s};
constexpr tarvo::e2e::VentPaa vent_paa{{.svar = 10s, .totalt = 30s, .hvile = 100ms}};

bool vent_paa_vindu(const shell::App& app, const std::string& etikett, bool finnes) {
  return tarvo::e2e::vent_til([&] { return app.window(etikett).has_value() == finnes; }, 30s);
}

// A click inside a popup's page, on its element `velger`.
bool klikk_i(const shell::App& app, const std::string& etikett, const std::string& velger) {
  return eval(app, etikett,
              "(function(){var e=document.querySelector(" + js_tekst(velger) +
                  ");if(!e)return false;e.click();return true;})()") == "true";
}

// Types `tekst` into the focused field of a page and presses `tast` there.
bool skriv_og_trykk(const shell::App& app, const std::string& etikett, const std::string& velger,
                    const std::string& tekst, const std::string& tast) {
  return eval(app, etikett,
              "(function(){var e=document.querySelector(" + js_tekst(velger) +
                  ");if(!e)return false;e.value=" + js_tekst(tekst) +
                  ";e.dispatchEvent(new KeyboardEvent('keydown',{key:" + js_tekst(tast) +
                  ",bubbles:true}));return true;})()") == "true";
}

// No element made from the title's markup, and its handler never ran.
const std::string INGEN_MARKUP =
    "document.querySelectorAll('img[src=\"x\"]').length === 0 && window.__xss === undefined";
const std::string PILLER =
    "Array.from(document.querySelectorAll('#bokmerke-pills .bm-pill')).map(p => p.textContent)";

std::vector<tarvo::Gruppe> grupper(const shell::App& app) {
  auto db = app.try_state<tarvo::BokmerkeDb>();
  if (!db) return {};
  return (*db).hent_grupper().value_or(std::vector<tarvo::Gruppe>{});
}

void forer(const shell::App& app, const std::string& adresse, const std::string& tittel) {
  sjekk(app.try_state<tarvo::BokmerkeDb>() != nullptr, "the bookmark database is open");
  sjekk(vent_paa(app, "main-chrome", PILLER, "[\"+\"]") == "[\"+\"]", "no groups: the bar holds only +");

  // Escape in the name field saves nothing and brings "+" back.
  sjekk(klikk(app, "#bokmerke-pills .bm-ny"), "click on +");
  sjekk(vent_paa(app, "main-chrome", "document.activeElement.className", "\"bm-ny-input\"") ==
            "\"bm-ny-input\"",
        "the name field has the focus");
  sjekk(skriv_og_trykk(app, "main-chrome", ".bm-ny-input", "Ikke", "Escape"), "type a name, Escape");
  sjekk(vent_paa(app, "main-chrome", PILLER, "[\"+\"]") == "[\"+\"]" && grupper(app).empty(),
        "Escape saved nothing");

  // A new group from "+": a name field, Enter saves.
  sjekk(klikk(app, "#bokmerke-pills .bm-ny"), "click on +");
  sjekk(vent_paa(app, "main-chrome", "document.activeElement.className", "\"bm-ny-input\"") ==
            "\"bm-ny-input\"",
        "the name field has the focus");
  sjekk(skriv_og_trykk(app, "main-chrome", ".bm-ny-input", "Fisk <b>", "Enter"), "type the name, Enter");
  const std::string med_gruppe = js_tekst(nlohmann::json({"📁 Fisk <b>", "+"}).dump());
  sjekk(vent_paa(app, "main-chrome", "JSON.stringify(" + PILLER + ")", med_gruppe) == med_gruppe,
        "the new pill shows its name as text, without a count");
  const auto g = grupper(app);
  sjekk(g.size() == 1 && g[0].navn == "Fisk <b>" && g[0].antall == 0, "the group is stored");

  // On the new-tab page the dropdown offers no add entry: only web pages can be bookmarked.
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]"), "click on the pill on the new-tab page");
  sjekk(vent_paa_vindu(app, "bm-popup", true), "the dropdown opened");
  sjekk(vent_paa(app, "bm-popup", "document.querySelectorAll('.tom').length", "1") == "1" &&
            eval(app, "bm-popup", "document.querySelectorAll('.legg-til').length") == "0",
        "no add entry for the new-tab page");
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]"), "click on the pill again");
  sjekk(vent_paa_vindu(app, "bm-popup", false), "the dropdown closed");

  // The page with markup in its title, opened from the address bar.
  eval(app, "main-chrome",
       "(function(){var a=document.getElementById('adresselinje');a.value=" + js_tekst(adresse) +
           ";document.getElementById('adresse-form').requestSubmit();return true;})()");
  sjekk(vent_paa(app, "fane-1", "document.title", js_tekst(tittel)) == js_tekst(tittel), "the page loaded");
  sjekk(vent_paa(app, "main-chrome", "document.querySelector('#fane-1 .tittel').textContent",
                 js_tekst(tittel)) == js_tekst(tittel),
        "the tab strip shows the title as text");

  // The group's dropdown, and the open page added from it.
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]"), "click on the group's pill");
  sjekk(vent_paa_vindu(app, "bm-popup", true), "the dropdown opened");
  const std::string tom = vent_paa(app, "bm-popup", "(document.querySelector('.tom')||{}).textContent",
                                   js_tekst("Tom — bruk ＋ over"));
  sjekk(tom == js_tekst("Tom — bruk ＋ over"), "the empty group says so: " + tom);
  const std::string legg_til = "＋ Legg til «" + std::string(tittel.substr(0, 34)) + "»";
  sjekk(eval(app, "bm-popup", "document.querySelector('.legg-til').textContent") == js_tekst(legg_til),
        "the add entry holds the title's first 34 characters as text");
  sjekk(klikk_i(app, "bm-popup", ".legg-til"), "click on the add entry");
  const std::string rad =
      vent_paa(app, "bm-popup", "(document.querySelector('.rad:not(.legg-til) .navn')||{}).textContent",
               js_tekst(tittel));
  sjekk(rad == js_tekst(tittel), "the dropdown lists the bookmark by its title as text: " + rad);
  sjekk(eval(app, "bm-popup", INGEN_MARKUP) == "true", "no markup of the title in the dropdown");
  const std::string med_antall = js_tekst(nlohmann::json({"📁 Fisk <b>1", "+"}).dump());
  sjekk(vent_paa(app, "main-chrome", "JSON.stringify(" + PILLER + ")", med_antall) == med_antall,
        "the pill's count went up");
  sjekk(eval(app, "main-chrome", "document.querySelector('.bm-pill .bm-ant').textContent") == "\"1\"",
        "the count is the pill's badge");
  // A second click on the pill closes the dropdown.
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]"), "click on the pill again");
  sjekk(vent_paa_vindu(app, "bm-popup", false), "the dropdown closed");

  // The bookmarks page finds it by a word of its title.
  sjekk(tarvo::e2e::kall(app, "main-chrome", "window.tarvoShell.invoke('aapne_bokmerker_fane', {})") ==
            nlohmann::json({{"ok", nullptr}}),
        "open the bookmarks page");
  sjekk(vent_paa(app, "main-bokmerker", "document.querySelectorAll('.rad').length", "1") == "1",
        "the bookmarks page lists the bookmark under its group");
  sjekk(eval(app, "main-bokmerker", "document.querySelector('.seksjon-hode').firstChild.textContent") ==
            js_tekst("📁 Fisk <b>"),
        "the group header shows the name as text");
  eval(app, "main-bokmerker",
       "(function(){var s=document.getElementById('sok');s.value='ørret';"
       "s.dispatchEvent(new Event('input'));return true;})()");
  sjekk(vent_paa(app, "main-bokmerker", "document.querySelector('#teller').textContent", "\"1 results\"") ==
            "\"1 results\"",
        "the search finds one bookmark");
  sjekk(eval(app, "main-bokmerker", "document.querySelector('.rad .navn').textContent") == js_tekst(tittel),
        "the hit shows the title as text");
  sjekk(
      eval(app, "main-bokmerker", "document.querySelector('.rad .adresse').textContent") == js_tekst(adresse),
      "and its address");
  sjekk(eval(app, "main-bokmerker", INGEN_MARKUP) == "true", "no markup of the title on the bookmarks page");
  eval(app, "main-bokmerker",
       "(function(){var s=document.getElementById('sok');s.value='laks';"
       "s.dispatchEvent(new Event('input'));return true;})()");
  sjekk(vent_paa(app, "main-bokmerker", "document.querySelector('#teller').textContent", "\"0 results\"") ==
            "\"0 results\"",
        "a word that is not there finds nothing");

  // A snapshot whose text holds markup, as an archived page's text may: its excerpt shows the markup as
  // text, and only the search's highlight becomes an element.
  {
    auto db = app.try_state<tarvo::BokmerkeDb>();
    const auto alle =
        db ? db->hent_alle(std::nullopt) : std::expected<std::vector<tarvo::Bokmerke>, std::string>{};
    sjekk(alle && alle->size() == 1, "one bookmark stored");
    if (alle && alle->size() == 1) {
      sjekk(db->sett_snapshot(
                  (*alle)[0].id,
                  "Innhold med <img src=x onerror=\"window.__xss=2\"> og <b>laksetrapp</b> ved elva", 1)
                .has_value(),
            "a snapshot stored");
    }
  }
  eval(app, "main-bokmerker",
       "(function(){var s=document.getElementById('sok');s.value='laksetr';"
       "s.dispatchEvent(new Event('input'));return true;})()");
  sjekk(vent_paa(app, "main-bokmerker", "document.querySelector('#teller').textContent", "\"1 results\"") ==
            "\"1 results\"",
        "a word of the snapshot finds the bookmark");
  sjekk(eval(app, "main-bokmerker",
             "Array.from(document.querySelectorAll('.utdrag mark')).map(m => m.textContent).join('|')") ==
            "\"laksetrapp\"",
        "the matched word is highlighted");
  sjekk(eval(app, "main-bokmerker",
             "document.querySelectorAll('.utdrag *:not(mark)').length === 0 && "
             "document.querySelector('.utdrag').textContent.includes('<b>')") == "true",
        "the snapshot's markup shows as text in the excerpt");
  sjekk(eval(app, "main-bokmerker", INGEN_MARKUP) == "true", "no markup of the snapshot on the page");
  sjekk(eval(app, "main-bokmerker", "document.querySelectorAll('.rad .arkiv').length") == "1",
        "the row offers the archived version");

  // Rename from the group menu (a right click on the pill).
  sjekk(eval(app, "main-chrome",
             "(function(){var b=document.getElementById('adresselinje');b.blur();return 1;})()") == "1",
        "leave the address bar");
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]", Qt::RightButton), "right click on the pill");
  sjekk(vent_paa_vindu(app, "bm-gruppemeny", true), "the group menu opened");
  sjekk(vent_paa(app, "bm-gruppemeny", "document.getElementById('hode').textContent",
                 js_tekst("📁 Fisk <b>")) == js_tekst("📁 Fisk <b>"),
        "the menu's header shows the name as text");
  sjekk(eval(app, "bm-gruppemeny", "document.getElementById('slett-tekst').textContent") ==
            js_tekst("Slett gruppe (1)"),
        "the delete row holds the count");
  sjekk(klikk_i(app, "bm-gruppemeny", "#omdop"), "choose rename");
  sjekk(skriv_og_trykk(app, "bm-gruppemeny", "#navn-felt", "  Laks  ", "Enter"), "type a new name, Enter");
  sjekk(vent_paa_vindu(app, "bm-gruppemeny", false), "the menu closed itself");
  const std::string omdopt = js_tekst(nlohmann::json({"📁 Laks1", "+"}).dump());
  sjekk(vent_paa(app, "main-chrome", "JSON.stringify(" + PILLER + ")", omdopt) == omdopt,
        "the pill shows the new name");

  // Delete: the first click asks, the second deletes.
  sjekk(klikk(app, "#bokmerke-pills .bm-pill[data-gid]", Qt::RightButton), "right click on the pill again");
  sjekk(vent_paa_vindu(app, "bm-gruppemeny", true), "the group menu opened again");
  sjekk(vent_paa(app, "bm-gruppemeny", "document.getElementById('hode').textContent", js_tekst("📁 Laks")) ==
            js_tekst("📁 Laks"),
        "with the new name");
  sjekk(klikk_i(app, "bm-gruppemeny", "#slett"), "first click on delete");
  sjekk(eval(app, "bm-gruppemeny", "document.getElementById('slett-tekst').textContent") ==
            js_tekst("Bekreft: slett 1"),
        "it asks first");
  sjekk(grupper(app).size() == 1, "nothing deleted yet");
  sjekk(klikk_i(app, "bm-gruppemeny", "#slett"), "second click on delete");
  sjekk(vent_paa_vindu(app, "bm-gruppemeny", false), "the menu closed itself");
  sjekk(vent_paa(app, "main-chrome", PILLER, "[\"+\"]") == "[\"+\"]", "the pill is gone");
  sjekk(grupper(app).empty(), "the group is deleted");
  auto db = app.try_state<tarvo::BokmerkeDb>();
  sjekk(db && db->hent_alle(std::nullopt).value_or(std::vector<tarvo::Bokmerke>{{}}).empty(),
        "its bookmark went with it");
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = tarvo::e2e::argumenter(argc, argv, 2, "bokmerke_kjoring <address> <title>");
  if (!arg) return 2;
  return tarvo::e2e::kjor_programmet_med_forer(
      [arg = *arg](const shell::App& a) { forer(a, arg[0], arg[1]); });
}
