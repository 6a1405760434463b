// The downloads page and the chrome's download indicator in the real web engine, as the build packs them and
// the local-origin server serves them, with a stand-in for the program behind the page API: it answers
// `hent_downloads` from a list the test sets, records every command and lets the test send the download
// events. The indicator's 20-second timer is caught, so the test fires it when it wants.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <string>

#include "tests/e2e/fixture/side_motor.hpp"

namespace {

// Goes into the page as one script. f.send calls the listeners synchronously, so a test can read
// the page straight after an event without waiting. hent_downloads answers with a JSON copy, which
// keeps the page from changing the test's own list through a shared reference. A command outside
// the listed ones is rejected, so a misspelt name does not pass as a success. Kept timers get ids
// from 100001 up, and clearTimeout looks among those first before it turns to the real one.
constexpr const char* FAKE_SHELL = R"js(
(function () {
  const f = window.__fake = { kall: [], lyttere: {}, downloads: [], timere: new Map(), neste: 100000 };
  f.sprak = __SPRAK__;
  f.send = (ev, payload) => (f.lyttere[ev] || []).forEach((h) => h({ event: ev, payload }));
  const lytt = (ev, h) => { (f.lyttere[ev] = f.lyttere[ev] || []).push(h); return Promise.resolve(() => {}); };
  // The indicator's 20-second timer is kept for the test to fire.
  const settTimeout = window.setTimeout.bind(window);
  const fjernTimeout = window.clearTimeout.bind(window);
  window.setTimeout = (fn, ms, ...a) => {
    if (ms !== 20000) return settTimeout(fn, ms, ...a);
    const id = ++f.neste;
    f.timere.set(id, fn);
    return id;
  };
  window.clearTimeout = (id) => (f.timere.has(id) ? f.timere.delete(id) : fjernTimeout(id));
  f.fyrTimere = () => { const fns = Array.from(f.timere.values()); f.timere.clear(); fns.forEach((fn) => fn()); return fns.length; };
  window.tarvoShell = {
    invoke(k, a) {
      a = a || {};
      f.kall.push(k + ' ' + JSON.stringify(a));
      if (k === 'hent_innstillinger') return Promise.resolve({ sprak: f.sprak });
      if (k === 'hent_downloads') return Promise.resolve(JSON.parse(JSON.stringify(f.downloads)));
      if (['pause_download', 'fortsett_download', 'avbryt_download', 'fjern_download', 'apne_download',
           'vis_download_i_explorer', 'apne_downloads_fane'].includes(k)) return Promise.resolve(null);
      return Promise.reject('Command ' + k + ' not found');
    },
    listen: lytt,
    listenOwn: lytt,
  };
})();
)js";

// One record in the wire form; `kan` is whether the engine can resume it (a paused download).
std::string post(int id, const std::string& filnavn, long long total, long long mottatt,
                 const std::string& status, long long start, const std::string& uri = "https://x.no/f",
                 bool kan = false) {
  // The text is joined without escaping. `filnavn` must therefore arrive as a complete JSON string
  // with its own quotes and escapes, while `uri` and `status` get their quotes here and must hold
  // no quote or backslash. The result is pasted into scripts as an object literal as well as into
  // the list. A `total` of -1 stands for an unknown size.
  return "{\"id\":" + std::to_string(id) + ",\"fane_id\":3,\"uri\":\"" + uri + "\",\"filnavn\":" + filnavn +
         ",\"sti\":\"/d/x\",\"mime\":\"application/octet-stream\",\"total_bytes\":" + std::to_string(total) +
         ",\"mottatt_bytes\":" + std::to_string(mottatt) + ",\"status\":\"" + status +
         "\",\"start_tid\":" + std::to_string(start) + ",\"kan_fortsettes\":" + (kan ? "true" : "false") +
         "}";
}
// The same address as the default of `uri`, needed because `kan` comes after it and cannot be
// given alone.
const std::string F = "https://x.no/f";

// Each test loads a page with `last`, waits for it with `vent_til`, then drives it with scripts
// and compares short text summaries of the DOM. The members are protected because TEST_F derives a
// class from this one for each test.
class DownloadSide : public tarvo::e2e::EgenSideTest<QWebEnginePage> {
 protected:
  // Loads `side` with the stand-in; `downloads` is the list `hent_downloads` answers (a JSON array text).
  void last(const char* side, const std::string& downloads = "[]", const std::string& sprak = "en") {
    std::string kilde = FAKE_SHELL;
    // The placeholder is 9 characters long and stands once in the script. If it were renamed
    // there, find would return npos and replace would throw.
    kilde.replace(kilde.find("__SPRAK__"), 9, "'" + sprak + "'");
    kilde += "window.__fake.downloads = " + downloads + ";";
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // because the helper returns void.
    ASSERT_TRUE(last_med(side, kilde)) << side;
  }
  // The row of `id`: "status | buttons | icon | name | classes | bar width".
  std::string rad(int id) {
    // A row that is not there gives "none" instead of a script error. The button part lists the
    // data-handling values in page order, so a comparison checks their order too.
    return tekst(
        "(function(){var r=document.querySelector('#liste .download[data-id=\"" + std::to_string(id) +
        "\"]');if(!r)return 'none';return [r.querySelector('.dl-status').textContent,"
        "Array.from(r.querySelectorAll('button')).map(b=>b.dataset.handling).join(','),"
        "r.querySelector('.dl-ikon').textContent,r.querySelector('.dl-navn').textContent,r.className,"
        "r.querySelector('.dl-fyll').style.width].join(' | ');})()");
  }
  std::string rekkefolge() {
    // Page order is what the user sees, so this checks the sorting as well as which rows exist.
    return tekst("Array.from(document.querySelectorAll('#liste .download')).map(r=>r.dataset.id).join(',')");
  }
  // The filter also lets `hent_downloads` through, so the page's first query heads the list, but
  // it drops `hent_innstillinger`.
  std::string kall() { return tekst("__fake.kall.filter(k => k.includes('_download')).join('; ')"); }
  std::string indikator() {
    // The space is added even when the count is empty, which is why a fresh indicator reads
    // "skjult " with a blank at the end.
    return tekst(
        "document.getElementById('nedlast').className + ' ' + "
        "document.getElementById('nedlast-tall').textContent");
  }
};

TEST_F(DownloadSide, EachRecordShowsItsStateSizeIconAndButtons) {
  // Start times rise with the ids, so newest first means the ids in falling order. The sizes sit
  // on edges: -1 and 0 as totals, 1023 bytes just under 1 KB, and exactly 1 GB.
  const std::string liste =
      "[" + post(1, "\"a.zip\"", 1048576, 262144, "in_progress", 10) + "," +
      post(2, "\"b.bin\"", -1, 500, "in_progress", 20) + "," +
      post(3, "\"c.pdf\"", 1048576, 1048576, "in_progress", 30) + "," +
      post(4, "\"d.mp3\"", 0, 1023, "completed", 40) + "," + post(5, "\"e.png\"", -1, 2048, "completed", 50) +
      "," + post(6, "\"f.exe\"", 1073741824, 1073741824, "completed", 60) + "," +
      post(7, "\"g.tar.gz\"", 100, 10, "interrupted", 70, F, true) + "," +
      post(8, "\"\"", 100, 10, "unknown", 80, F, true) + "," +
      post(9, "\"<b>x</b>&'\\\".MD\"", 100, 10, "in_progress", 90, "https://x.no/<i>") + "]";
  last("downloads.html", liste);
  ASSERT_TRUE(vent_til("document.querySelectorAll('#liste .download').length === 9"));
  EXPECT_EQ(tekst("document.title"), "⬇ Downloads");
  EXPECT_TRUE(js("document.getElementById('tom').classList.contains('skjult')").toBool());
  EXPECT_EQ(rekkefolge(), "9,8,7,6,5,4,3,2,1");  // the latest start first
  EXPECT_EQ(rad(1), "25%  ·  256 KB / 1.0 MB | pause,avbryt,fjern | 📦 | a.zip | download | 25%");
  // With no total there is no percentage and the bar stays at 0%. The 500 bytes round down to 0
  // KB.
  EXPECT_EQ(rad(2), "0 KB downloaded | pause,avbryt,fjern | 📁 | b.bin | download | 0%");
  // All bytes in: finished before the engine says so.
  EXPECT_EQ(rad(3), "Done · 1.0 MB | apne,explorer,fjern | 📕 | c.pdf | download ferdig | 100%");
  // A total of 0 falls back to the bytes received: 1023 / 1024 rounds to 1 KB.
  EXPECT_EQ(rad(4), "Done · 1 KB | apne,explorer,fjern | 🎵 | d.mp3 | download ferdig | 100%");
  // A total of -1 on a completed record shows "?", even though 2048 bytes were received.
  EXPECT_EQ(rad(5), "Done · ? | apne,explorer,fjern | 🖼 | e.png | download ferdig | 100%");
  EXPECT_EQ(rad(6), "Done · 1.00 GB | apne,explorer,fjern | ⚙ | f.exe | download ferdig | 100%");
  EXPECT_EQ(rad(7), "Cancelled | fortsett,fjern | 📦 | g.tar.gz | download feilet | 10%");
  // A status the page has no text for is shown as it is and adds no class. An empty name becomes
  // the fallback text.
  EXPECT_EQ(rad(8), "unknown | fortsett,fjern | 📁 | Unknown file | download | 10%");
  // Texts from the record are text, never markup.
  EXPECT_EQ(rad(9), "10%  ·  0 KB / 0 KB | pause,avbryt,fjern | 📃 | <b>x</b>&'\".MD | download | 10%");
  // Record 9 carries a b tag in its name and an i tag in its address. Either would be counted here
  // if it had been parsed as markup.
  EXPECT_EQ(js("document.querySelectorAll('#liste b, #liste i').length").toInt(), 0);
  EXPECT_EQ(tekst("document.querySelector('[data-id=\"9\"] .dl-kilde').textContent"), "https://x.no/<i>");
  EXPECT_EQ(tekst("document.querySelector('[data-id=\"3\"] [data-handling=apne]').className"), "fremhevet");
  EXPECT_EQ(tekst("document.querySelector('[data-id=\"3\"] [data-handling=explorer]').title"),
            "Show in Explorer");
}

// Each state the page shows offers only the actions the program can carry out for it. "interrupted" stands
// for a paused, a broken-off and a cancelled download alike ("Cancelled"); the record tells which can go on.
TEST_F(DownloadSide, EachStateOffersOnlyTheActionsThatWorkForIt) {
  struct Tilfelle {
    const char* hva;
    std::string post;
    const char* knapper;
  };
  // The ids must run from 1 in table order, because the loop below counts them up instead of
  // reading them from the records.
  const Tilfelle tabell[] = {
      {"running", post(1, "\"a\"", 100, 25, "in_progress", 1), "pause,avbryt,fjern"},
      {"running, size unknown", post(2, "\"a\"", -1, 25, "in_progress", 2), "pause,avbryt,fjern"},
      {"paused", post(3, "\"a\"", 100, 25, "interrupted", 3, F, true), "fortsett,fjern"},
      {"cancelled, or failed for good", post(4, "\"a\"", 100, 25, "interrupted", 4), "fjern"},
      {"broken off, the engine can try again", post(5, "\"a\"", 2000000, 500000, "interrupted", 5, F, true),
       "fortsett,fjern"},
      {"completed", post(6, "\"a\"", 100, 100, "completed", 6), "apne,explorer,fjern"},
      {"all bytes in, completion not yet told", post(7, "\"a\"", 100, 100, "in_progress", 7),
       "apne,explorer,fjern"},
      {"a state the page does not know, stopped for good", post(8, "\"a\"", 100, 25, "unknown", 8), "fjern"},
      {"a state the page does not know, resumable", post(9, "\"a\"", 100, 25, "unknown", 9, F, true),
       "fortsett,fjern"},
  };
  std::string liste = "[";
  // The list starts as "[", so a length above 1 means a record is already in it and a comma is
  // due.
  for (const Tilfelle& t : tabell) liste += (liste.size() > 1 ? "," : "") + t.post;
  last("downloads.html", liste + "]");
  ASSERT_TRUE(vent_til("document.querySelectorAll('#liste .download').length === 9"));
  int id = 0;
  for (const Tilfelle& t : tabell) {
    ++id;
    const std::string r = rad(id);
    // Cuts out the second field of the row. For "Cancelled | fortsett,fjern | ..." the first
    // separator is at 9, the field starts at 12, the next separator is at 26, and 26 - 9 - 3 gives
    // the 14 characters of the button list.
    const std::string knapper =
        r.substr(r.find(" | ") + 3, r.find(" | ", r.find(" | ") + 3) - r.find(" | ") - 3);
    // EXPECT lets the loop go on, so one run reports every state that is wrong.
    EXPECT_EQ(knapper, t.knapper) << t.hva << ": " << r;
  }
  // A paused download that is then cancelled loses its resume button with the report; resumed, it runs.
  js("__fake.send('download-oppdatert', " + post(4, "\"a\"", 100, 25, "interrupted", 4, F, true) + "); 0");
  EXPECT_EQ(rad(4), "Cancelled | fortsett,fjern | 📁 | a | download feilet | 25%");
  js("__fake.send('download-oppdatert', " + post(4, "\"a\"", 100, 25, "interrupted", 4) + "); 0");
  EXPECT_EQ(rad(4), "Cancelled | fjern | 📁 | a | download feilet | 25%");
  js("__fake.send('download-oppdatert', " + post(3, "\"a\"", 100, 30, "in_progress", 3) + "); 0");
  EXPECT_EQ(rad(3), "30%  ·  0 KB / 0 KB | pause,avbryt,fjern | 📁 | a | download | 30%");
}

TEST_F(DownloadSide, EventsAddReplaceAndRemoveRows) {
  last("downloads.html");
  // The empty text appears once the empty list has been drawn, so this also shows that the page is
  // ready for events.
  ASSERT_TRUE(vent_til("!document.getElementById('tom').classList.contains('skjult')"));
  EXPECT_EQ(tekst("document.getElementById('tom').textContent.replace(/\\s+/g, ' ').trim()"),
            "📭 No downloads yet. Files you download will appear here.");
  js("__fake.send('download-startet', " + post(1, "\"a.zip\"", 1000, 0, "in_progress", 10) + ");" +
     "__fake.send('download-startet', " + post(2, "\"b.zip\"", 1000, 0, "in_progress", 20) + "); 0");
  // Record 1 was announced first, yet 2 stands on top: the start time decides, not the order of
  // arrival.
  EXPECT_EQ(rekkefolge(), "2,1");
  EXPECT_TRUE(js("document.getElementById('tom').classList.contains('skjult')").toBool());
  // A progress report replaces its own row only; the other row is the same element as before.
  js("document.querySelector('[data-id=\"2\"]').__merket = true;"
     "__fake.send('download-oppdatert', " +
     post(1, "\"a.zip\"", 1000, 500, "in_progress", 10) + "); 0");
  // 500 bytes round to 0 KB and 1000 bytes to 1 KB, while the percentage comes from the exact
  // counts.
  EXPECT_EQ(rad(1), "50%  ·  0 KB / 1 KB | pause,avbryt,fjern | 📦 | a.zip | download | 50%");
  // The mark is a property on the element itself, so it would be gone if the row had been built
  // again.
  EXPECT_TRUE(js("document.querySelector('[data-id=\"2\"]').__merket === true").toBool());
  js("__fake.send('download-fjernet', {id: 2}); 0");
  EXPECT_EQ(rekkefolge(), "1");
}

TEST_F(DownloadSide, ButtonsCallTheirCommandsAndClearCompletedKeepsTheRest) {
  // Record 4 has all its bytes but still says "in_progress". The page treats it as finished, so
  // clearing must take it along with record 1.
  const std::string liste = "[" + post(1, "\"a.zip\"", 100, 100, "completed", 10) + "," +
                            post(2, "\"b.zip\"", 100, 50, "in_progress", 20) + "," +
                            post(3, "\"c.zip\"", 100, 50, "interrupted", 30, F, true) + "," +
                            post(4, "\"d.zip\"", 100, 100, "in_progress", 40) + "]";
  last("downloads.html", liste);
  ASSERT_TRUE(vent_til("document.querySelectorAll('#liste .download').length === 4"));
  for (const auto& [id, handling] : std::initializer_list<std::pair<int, const char*>>{
           {1, "apne"}, {1, "explorer"}, {2, "pause"}, {2, "avbryt"}, {3, "fortsett"}}) {
    js("document.querySelector('[data-id=\"" + std::to_string(id) + "\"] [data-handling=" + handling +
       "]').click(); 0");
  }
  // Five clicks and two queries from loading make seven calls. The list below shows six, since
  // `kall` leaves one query out.
  ASSERT_TRUE(vent_til("__fake.kall.length >= 7"));
  EXPECT_EQ(kall(),
            "hent_downloads {}; apne_download {\"id\":1}; vis_download_i_explorer {\"id\":1}; "
            "pause_download {\"id\":2}; avbryt_download {\"id\":2}; fortsett_download {\"id\":3}");
  EXPECT_EQ(rekkefolge(), "4,3,2,1");  // those change nothing on the page themselves

  js("document.querySelector('[data-id=\"3\"] [data-handling=fjern]').click(); 0");
  ASSERT_TRUE(vent_til("document.querySelectorAll('#liste .download').length === 3"));
  // The log is emptied first, so that only the calls made by clearing are compared.
  js("__fake.kall = []; document.getElementById('rydd-knapp').click(); 0");
  ASSERT_TRUE(vent_til("document.querySelectorAll('#liste .download').length === 1"));
  EXPECT_EQ(kall(), "fjern_download {\"id\":1}; fjern_download {\"id\":4}");
  EXPECT_EQ(rekkefolge(), "2");  // the running one stays
}

TEST_F(DownloadSide, NorwegianTextsAndARedrawOnLanguageChange) {
  const std::string liste = "[" + post(1, "\"a.zip\"", 100, 100, "completed", 10) + "," +
                            post(2, "\"\"", 0, 2048, "in_progress", 20) + "," +
                            post(3, "\"c.zip\"", 100, 50, "interrupted", 30, F, true) + "]";
  last("downloads.html", liste, "no");
  ASSERT_TRUE(
      vent_til("document.documentElement.lang === 'no' && document.querySelectorAll('.download').length"));
  // The page language and the presence of rows do not prove that the rows are drawn in Norwegian,
  // so the text itself is awaited.
  ASSERT_TRUE(vent_til("document.querySelector('[data-id=\"3\"] .dl-status').textContent === 'Avbrutt'"))
      << rad(3);
  EXPECT_EQ(rad(1), "Ferdig · 0 KB | apne,explorer,fjern | 📦 | a.zip | download ferdig | 100%");
  // While a download runs, a total of 0 is shown like an unknown size: only the bytes received,
  // with the bar at 0%.
  EXPECT_EQ(rad(2), "2 KB lastet ned | pause,avbryt,fjern | 📁 | Ukjent fil | download | 0%");
  EXPECT_EQ(tekst("document.getElementById('rydd-knapp').textContent"), "Fjern ferdige");
  EXPECT_EQ(tekst("document.querySelector('[data-id=\"3\"] [data-handling=fortsett]').title"), "Fortsett");
  js("__fake.send('sprak-endret', 'en'); 0");
  ASSERT_TRUE(vent_til("document.querySelector('[data-id=\"3\"] .dl-status').textContent === 'Cancelled'"));
  // The fallback name changes language too, so it is chosen when the row is drawn and not kept
  // from the first time.
  EXPECT_EQ(tekst("document.querySelector('[data-id=\"2\"] .dl-navn').textContent"), "Unknown file");
}

TEST_F(DownloadSide, TheIndicatorCountsRunningDownloadsAndForgetsOnlyFinishedOnes) {
  last("index.html");
  // An event sent before the page listens would be lost without an error, as `send` then finds no
  // listeners.
  ASSERT_TRUE(vent_til("__fake.lyttere['download-oppdatert']"));
  EXPECT_EQ(indikator(), "skjult ");
  // `d` is pasted in as script text, so it can be a record from `post` or a plain object literal.
  auto send = [&](const std::string& ev, const std::string& d) {
    js("__fake.send('" + ev + "', " + d + "); 0");
  };
  send("download-startet", post(1, "\"a\"", 100, 0, "in_progress", 1));
  EXPECT_EQ(indikator(), "synlig aktiv 1");
  EXPECT_EQ(tekst("document.getElementById('nedlast').title"),
            "1 active download — click to open Downloads (Ctrl+J)");
  send("download-startet", post(2, "\"b\"", -1, 0, "in_progress", 2));
  EXPECT_EQ(indikator(), "synlig aktiv 2");
  EXPECT_EQ(tekst("document.getElementById('nedlast').title"),
            "2 active downloads — click to open Downloads (Ctrl+J)");
  // One finishes while the other runs; a paused one counts as neither.
  send("download-oppdatert", post(1, "\"a\"", 100, 100, "in_progress", 1));
  // Record 1 has 100 of 100 bytes and counts as finished although its status is still
  // "in_progress", which leaves only record 2.
  EXPECT_EQ(indikator(), "synlig aktiv 1");
  send("download-oppdatert", post(2, "\"b\"", -1, 10, "interrupted", 2));
  // Nothing runs any more, and the finished record 1 is enough for the check mark.
  EXPECT_EQ(indikator(), "synlig ferdig ✓");
  EXPECT_EQ(tekst("document.getElementById('nedlast').title"),
            "Download complete — click to open Downloads (Ctrl+J)");
  // A download that starts before the timer fires is not forgotten with the finished one.
  send("download-startet", post(3, "\"c\"", 100, 0, "in_progress", 3));
  EXPECT_EQ(indikator(), "synlig aktiv 1");
  // The return value is the number of timers fired. One means that the start of record 3 left a
  // timer pending.
  EXPECT_EQ(js("__fake.fyrTimere()").toInt(), 1);
  EXPECT_EQ(indikator(), "synlig aktiv 1");
  send("download-oppdatert", post(3, "\"c\"", 100, 100, "completed", 3));
  EXPECT_EQ(indikator(), "synlig ferdig ✓");
  // Now only the finished one and the paused one: the finished one goes, the indicator hides.
  EXPECT_EQ(js("__fake.fyrTimere()").toInt(), 1);
  // Hiding changes only the class. The check mark stays in the hidden text, so the expected value
  // still has it.
  EXPECT_EQ(indikator(), "skjult ✓");
  send("download-fjernet", "{id: 2}");
  EXPECT_EQ(indikator(), "skjult ✓");
  // A click opens the downloads tab.
  js("document.getElementById('nedlast').click(); 0");
  ASSERT_TRUE(vent_til("__fake.kall.includes('apne_downloads_fane {}')"));
}

}  // namespace
