#include "src/oppsett.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "src/bibliotek/arkiv_bilder.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/historikk.hpp"
#include "src/faner/session.hpp"
#include "src/felles/trygg_fil.hpp"
#include "src/testing/fane_testkit.hpp"
#include "src/testing/uten_overstyring_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;

void skriv(const std::filesystem::path& sti, std::string_view tekst) {
  std::ofstream f(sti, std::ios::binary);
  f << tekst;
}

std::string les(const std::filesystem::path& sti) {
  std::ifstream f(sti, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The files of `mappe` whose names begin with `forstavelse`.
std::vector<std::filesystem::path> filer_med(const std::filesystem::path& mappe,
                                             std::string_view forstavelse) {
  std::vector<std::filesystem::path> ut;
  for (const auto& e : std::filesystem::directory_iterator(mappe)) {
    if (e.path().filename().string().starts_with(forstavelse)) ut.push_back(e.path());
  }
  return ut;
}

// The lines of `logg` that begin with `forstavelse`.
std::vector<std::string> linjer_med(const std::string& logg, std::string_view forstavelse) {
  std::vector<std::string> ut;
  std::istringstream alle(logg);
  for (std::string linje; std::getline(alle, linje);) {
    if (linje.starts_with(forstavelse)) ut.push_back(linje);
  }
  return ut;
}

// The addresses of a window's tabs by id ("" for a new-tab page) and the address of its active tab.
std::vector<std::string> adresser(const VinduState& v) {
  std::vector<std::string> ut;
  for (const auto& [id, url] : v.fane_urler) ut.push_back(url);
  return ut;
}
std::string aktiv_adresse(const VinduState& v) { return v.aktiv ? v.fane_urler.at(*v.aktiv) : "-"; }

TEST(Oppsett, AFreshStartOpensMainWithANewTabPage) {
  struct Case {
    const char* navn;
    std::optional<std::string> session;
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"no windows", R"({"vinduer":[]})"},
      {"refused file", R"({"vinduer":[{"faner":["https://a.no/"],"aktiv":-1}]})"},
  };
  for (const Case& c : cases) {
    FaneMiljo m;
    if (c.session) skriv(m.mappe / "session.json", *c.session);
    ASSERT_TRUE(m.oppsett().has_value()) << c.navn;
    const AppState s = m.tilstand();
    EXPECT_EQ(s.vindu_teller, 1u) << c.navn;
    ASSERT_EQ(s.vinduer.size(), 1u) << c.navn;
    const VinduState& main = s.vinduer.at("main");
    EXPECT_EQ(main.fane_etiketter, (std::map<std::uint32_t, std::string>{{1, "fane-1"}})) << c.navn;
    EXPECT_EQ(main.aktiv, 1u) << c.navn;
    EXPECT_EQ(m.d->webview_info("fane-1")->url, "tarvo://tarvo.localhost/nyfane.html") << c.navn;
    EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
    EXPECT_TRUE(m.tilstand().vinduer.contains("main-2")) << c.navn;
  }
}

TEST(Oppsett, TheWindowIsShownBeforeItsWebViewsAreMade) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const auto logg = m.d->request_log();
  ASSERT_GE(logg.size(), 3u);
  EXPECT_EQ(logg[0], "build main");
  EXPECT_THAT(logg[1], ::testing::StartsWith("view main-chrome in main 0,0 1280x114"));
  EXPECT_THAT(logg[2], ::testing::StartsWith("view fane-1 in main 0,114 1280x706"));
  EXPECT_TRUE(m.d->window_info("main")->visible);
}

TEST(Oppsett, LoadsTheSettingsFile) {
  FaneMiljo m;
  skriv(m.mappe / "innstillinger.json", R"({"sprak":"no","sok_motor":"mojeek"})");
  ASSERT_TRUE(m.oppsett().has_value());
  Innstillinger forventet;
  forventet.sprak = "no";
  forventet.sok_motor = "mojeek";
  EXPECT_EQ(m.kall("main-chrome", "hent_innstillinger"), "ok:" + innstillinger_svar_tekst(forventet));
}

// Waits (bounded) until none of `borte` exists any more.
void vent_til_borte(const std::vector<std::filesystem::path>& borte) {
  namespace fs = std::filesystem;
  bool ferdig = false;
  for (int i = 0; i < 500 && !ferdig; ++i) {
    ferdig = std::none_of(borte.begin(), borte.end(), [](const fs::path& p) { return fs::exists(p); });
    if (!ferdig) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// What a killed run left behind goes at the next start, and nothing else: the temporary settings and
// session files of their exact form, older than the start; the archive's staging folders that the database
// does not name, its old folders set aside and the folders of bookmarks that are gone. The settings file, a
// living bookmark's folder, a temporary file of a write of this run and look-alikes stay.
TEST(Oppsett, LeftoversOfAKilledRunAreRemovedAtTheNextStart) {
  namespace fs = std::filesystem;
  FaneMiljo m;
  {
    // Bookmarks 1 to 8; 3 was removed just before the kill, its folder still there.
    auto db = BokmerkeDb::aapne(m.mappe / "bokmerker.db");
    ASSERT_TRUE(db);
    for (int i = 1; i <= 8; ++i) {
      ASSERT_TRUE((*db)->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
    }
    ASSERT_TRUE((*db)->fjern(3));
  }
  const auto gammel = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto lag_fil = [&](const fs::path& sti, bool eldre) {
    fs::create_directories(sti.parent_path());
    skriv(sti, "x");
    if (eldre) fs::last_write_time(sti, gammel);
  };
  auto lag_mappe = [&](const fs::path& sti) {
    fs::create_directories(sti);
    skriv(sti / "0.jpg", "x");
  };
  const fs::path arkiv = m.mappe / "arkiv_bilder";
  const std::vector<fs::path> borte_filer = {
      m.mappe / "innstillinger.json.tmp-a1B2c3",
      m.mappe / "innstillinger.json.tmp-ZZZZZZ",
      m.mappe / "session.json.tmp-a1B2c3",
  };
  const std::vector<fs::path> borte_mapper = {
      arkiv / "7.tmp-Qw3rty",
      arkiv / "8.old-Qw3rty",
      arkiv / "3",
  };
  for (const fs::path& sti : borte_filer) lag_fil(sti, true);
  for (const fs::path& sti : borte_mapper) lag_mappe(sti);
  const std::vector<fs::path> blir = {
      m.mappe / "innstillinger.json",
      m.mappe / "innstillinger.json.tmp-abc",     // not six characters
      m.mappe / "innstillinger.json.tmp-abc.de",  // not letters and digits
      m.mappe / "session.json.tmp",               // no suffix
      m.mappe / "session.json.tmp-abc",
      m.mappe / "mine.json.tmp-a1B2c3",  // another file's
      arkiv / "7" / "0.jpg",             // a living bookmark's pictures
      arkiv / "x.tmp-Qw3rty" / "0.jpg",  // not a bookmark id
      arkiv / "-2.tmp-000000" / "0.jpg",
      arkiv / "-5" / "0.jpg",
      arkiv / "7.tmp-Qw3rtyu" / "0.jpg",
      arkiv / "8.old" / "0.jpg",
      arkiv / "bilder" / "0.jpg",
  };
  for (const fs::path& sti : blir) lag_fil(sti, true);
  // The settings file itself is a valid one: a refused one is set aside at the start.
  skriv(m.mappe / "innstillinger.json", "{}");
  // Temporary files of writes under way in this run (newer than its start).
  const std::vector<fs::path> nye = {m.mappe / "innstillinger.json.tmp-Nytt11",
                                     m.mappe / "session.json.tmp-Nytt22"};
  // A staging folder holding a file named like a leftover: the folder goes whole, nothing inside is read.
  lag_fil(arkiv / "7.tmp-Qw3rty" / "innstillinger.json.tmp-a1B2c3", true);

  ASSERT_TRUE(m.oppsett().has_value());
  for (const fs::path& sti : nye) lag_fil(sti, false);
  std::vector<fs::path> borte = borte_filer;
  borte.insert(borte.end(), borte_mapper.begin(), borte_mapper.end());
  vent_til_borte(borte);
  for (const fs::path& sti : borte) EXPECT_FALSE(fs::exists(sti)) << sti;
  for (const fs::path& sti : blir) EXPECT_TRUE(fs::exists(sti)) << sti;
  for (const fs::path& sti : nye) EXPECT_TRUE(fs::exists(sti)) << sti;
}

// A bookmark database that did not open cannot tell which picture folders it names: the archive is left
// as it is, while the temporary files still go.
TEST(Oppsett, WithoutTheBookmarkDatabaseTheArchiveIsLeftAlone) {
  namespace fs = std::filesystem;
  FaneMiljo m;
  skriv(m.mappe / "bokmerker.db", std::string(4096, 'x'));  // not a database
  const fs::path arkiv = m.mappe / "arkiv_bilder";
  const fs::path midlertidig = m.mappe / "session.json.tmp-a1B2c3";
  skriv(midlertidig, "x");
  fs::last_write_time(midlertidig, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::vector<fs::path> mapper = {arkiv / "5", arkiv / "5.old-Ab3xYz", arkiv / "5.tmp-Ab3xYz"};
  for (const fs::path& sti : mapper) {
    fs::create_directories(sti);
    skriv(sti / "0.jpg", "x");
  }
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.oppsett().has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("[bokmerker] kunne ikke åpne DB"));
  vent_til_borte({midlertidig});
  m.d->idle();
  EXPECT_FALSE(fs::exists(midlertidig));
  for (const fs::path& sti : mapper) EXPECT_TRUE(fs::exists(sti / "0.jpg")) << sti;
}

TEST(Oppsett, RestoresTheSavedWindowsNumberedByPosition) {
  FaneMiljo m;
  // Saved as "main", "main-10", "main-2": they come back as "main", "main-1", "main-2".
  skriv(m.mappe / "session.json", R"({"vinduer":[{"faner":["https://a.no/","https://b.no/"],"aktiv":1},)"
                                  R"({"faner":["https://c.no/","ftp://feil/","https://d.no/"],"aktiv":2},)"
                                  R"({"faner":[]},)"
                                  R"({"faner":["ftp://x/"],"aktiv":0}]})");
  ASSERT_TRUE(m.oppsett().has_value());
  const AppState s = m.tilstand();
  EXPECT_FALSE(s.gjenoppretter);
  EXPECT_EQ(s.vindu_teller, 4u);
  ASSERT_EQ(s.vinduer.size(), 4u);
  EXPECT_EQ(adresser(s.vinduer.at("main")), (std::vector<std::string>{"https://a.no/", "https://b.no/"}));
  EXPECT_EQ(aktiv_adresse(s.vinduer.at("main")), "https://b.no/");
  // The failed address is passed over; index 2 of two opened tabs falls back to the first.
  EXPECT_EQ(adresser(s.vinduer.at("main-1")), (std::vector<std::string>{"https://c.no/", "https://d.no/"}));
  EXPECT_EQ(aktiv_adresse(s.vinduer.at("main-1")), "https://c.no/");
  // No address (or none that opens): the new-tab page.
  EXPECT_EQ(adresser(s.vinduer.at("main-2")), std::vector<std::string>{""});
  EXPECT_EQ(aktiv_adresse(s.vinduer.at("main-2")), "");
  EXPECT_EQ(adresser(s.vinduer.at("main-3")), std::vector<std::string>{""});
  // The next window follows the restored ones.
  EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
  EXPECT_TRUE(m.tilstand().vinduer.contains("main-5"));
}

TEST(Oppsett, AWindowThatCannotBeBuiltIsLeftOut) {
  FaneMiljo m;
  skriv(
      m.mappe / "session.json",
      R"({"vinduer":[{"faner":["https://a.no/"]},{"faner":["https://b.no/"]},{"faner":["https://c.no/"]}]})");
  // Something else already holds the second window's label.
  shell::WindowSpec annen;
  annen.label = "main-1";
  ASSERT_TRUE(m.app().build_window(annen).has_value());
  ASSERT_TRUE(m.oppsett().has_value());
  const AppState s = m.tilstand();
  EXPECT_EQ(s.vindu_teller, 3u);  // counts every saved window
  EXPECT_TRUE(s.vinduer.contains("main"));
  EXPECT_FALSE(s.vinduer.contains("main-1"));
  EXPECT_EQ(adresser(s.vinduer.at("main-2")), std::vector<std::string>{"https://c.no/"});
}

TEST(Oppsett, ARestoreWhoseEveryWindowFailsStartsAfreshWithMain) {
  struct Case {
    const char* navn;
    std::vector<std::string> nektet;  // creations the engine refuses once each
  };
  const Case cases[] = {
      {"no window can be built", {"main", "main-1"}},
      // The windows come up without their chrome: they are cleared away before "main" is built afresh.
      {"no chrome can be made", {"main-chrome", "main-1-chrome"}},
      {"one window without its chrome, the other not built", {"main-chrome", "main-1"}},
  };
  for (const Case& c : cases) {
    FaneMiljo m;
    skriv(m.mappe / "session.json",
          R"({"vinduer":[{"faner":["https://a.no/"]},{"faner":["https://b.no/"]}]})");
    for (const std::string& etikett : c.nektet) m.d->fail_builds(etikett, 1);
    ASSERT_TRUE(m.oppsett().has_value()) << c.navn;
    const AppState s = m.tilstand();
    EXPECT_FALSE(s.gjenoppretter) << c.navn;
    EXPECT_EQ(s.vindu_teller, 1u) << c.navn;
    ASSERT_EQ(s.vinduer.size(), 1u) << c.navn;
    const VinduState& main = s.vinduer.at("main");
    EXPECT_EQ(adresser(main), std::vector<std::string>{""}) << c.navn;  // the new-tab page
    EXPECT_EQ(main.aktiv, main.fane_etiketter.begin()->first) << c.navn;
    EXPECT_TRUE(m.d->window_info("main").has_value()) << c.navn;
    EXPECT_FALSE(m.d->window_info("main-1").has_value()) << c.navn;
    EXPECT_EQ(m.d->webview_info("main-chrome")->url, "tarvo://tarvo.localhost/index.html") << c.navn;
    // Numbered as after any fresh start; the saved file is left as it was.
    EXPECT_EQ(m.kall("main-chrome", "nytt_vindu"), "ok:null");
    EXPECT_TRUE(m.tilstand().vinduer.contains("main-2")) << c.navn;
    EXPECT_EQ(les_session_fra(m.mappe)->vinduer.size(), 2u) << c.navn;
  }
}

// A settings or session file that the start cannot use is kept beside it under a name of its own, with one
// line each, before anything is written over it: the user's next saves write new files and leave the
// copies as they were. A missing file is no fault.
TEST(Oppsett, DamagedSettingsAndSessionAreSetAsideAndOutliveTheNextSaves) {
  Innstillinger egne;
  egne.sok_motor = "searxng";
  egne.shield_av = {"vg.no", "nrk.no"};
  const std::string innstillinger = innstillinger_fil_tekst(egne);
  const std::string session = R"({"vinduer":[{"faner":["https://a.no/","https://b.no/"],"aktiv":1}]})";
  std::mt19937 rng(29);
  std::string tilfeldig(4096, '\0');
  for (char& c : tilfeldig) c = static_cast<char>(rng());
  // A file a crash left grown with zeros to 50 MB behind its text.
  const auto med_nuller = [](std::string tekst) {
    tekst.resize(50u << 20, '\0');
    return tekst;
  };
  struct Case {
    const char* navn;
    std::optional<std::string> innstillinger, session;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"empty", "", ""},
      {"cut short", innstillinger.substr(0, innstillinger.size() / 2), session.substr(0, session.size() / 2)},
      {"random bytes", tilfeldig, tilfeldig},
      {"50 MB", med_nuller(innstillinger), med_nuller(session)},
      {"a key twice", R"({"sprak": "no", "sprak": "no"})", R"({"vinduer":[],"vinduer":[]})"},
  };
  for (const Case& c : cases) {
    FaneMiljo m;
    if (c.innstillinger) skriv(m.mappe / "innstillinger.json", *c.innstillinger);
    if (c.session) skriv(m.mappe / "session.json", *c.session);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(m.oppsett().has_value()) << c.navn;
    const std::string logg = ::testing::internal::GetCapturedStderr();
    // The defaults are in force and the start is fresh.
    EXPECT_EQ(m.kall("main-chrome", "hent_innstillinger"), "ok:" + innstillinger_svar_tekst(Innstillinger{}))
        << c.navn;
    EXPECT_EQ(m.tilstand().vinduer.size(), 1u) << c.navn;
    const auto innst_kopier = filer_med(m.mappe, "innstillinger.json.skadet-");
    const auto sess_kopier = filer_med(m.mappe, "session.json.skadet-");
    if (!c.innstillinger) {
      EXPECT_TRUE(innst_kopier.empty() && sess_kopier.empty()) << c.navn;
      EXPECT_TRUE(linjer_med(logg, "[innstillinger]").empty()) << logg;
      EXPECT_TRUE(linjer_med(logg, "[session]").empty()) << logg;
      continue;
    }
    ASSERT_EQ(innst_kopier.size(), 1u) << c.navn;
    ASSERT_EQ(sess_kopier.size(), 1u) << c.navn;
    EXPECT_EQ(linjer_med(logg, "[innstillinger]"),
              std::vector<std::string>{
                  "[innstillinger] innstillinger.json kunne ikke leses og er lagt til side som " +
                  innst_kopier[0].string() + "; standardinnstillingene brukes"})
        << c.navn;
    EXPECT_EQ(linjer_med(logg, "[session]"),
              std::vector<std::string>{"[session] session.json kunne ikke leses og er lagt til side som " +
                                       sess_kopier[0].string() + "; starter uten de lagrede vinduene"})
        << c.navn;
    // The user saves the settings and browses: new files, the copies untouched.
    Innstillinger ny;
    ny.sprak = "no";
    EXPECT_EQ(m.kall("main-chrome", "lagre_innstillinger", R"({"nye":)" + innstillinger_svar_tekst(ny) + "}"),
              "ok:null")
        << c.navn;
    EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/"));
    m.d->fire_page_load("fane-1", "https://x.no/", shell::PageLoadEvent::started);  // commits: saved
    m.d->idle();
    EXPECT_EQ(les(m.mappe / "innstillinger.json"), innstillinger_fil_tekst(ny)) << c.navn;
    EXPECT_EQ(les(m.mappe / "session.json"), R"({"vinduer":[{"faner":["https://x.no/"],"aktiv":0}]})")
        << c.navn;
    EXPECT_TRUE(les(innst_kopier[0]) == *c.innstillinger) << c.navn;
    EXPECT_TRUE(les(sess_kopier[0]) == *c.session) << c.navn;
  }
}

// What the start does with each kind of settings and session file, and what the saves of the run do to it
// afterwards: a missing one is no fault; one the program cannot read (no permission, another owner's) is
// left as it is, told once, and never written over in that run, while each save answers why; a damaged
// one, or one too large to be read, is set aside and the saves write new files; a fine one is used.
TEST(Oppsett, EachKindOfSettingsAndSessionFileIsReadKeptOrSetAside) {
  namespace fs = std::filesystem;
  Innstillinger egne;
  egne.sok_motor = "searxng";
  egne.shield_av = {"vg.no", "nrk.no"};
  const std::string innstillinger = innstillinger_fil_tekst(egne);
  const std::string session = R"({"vinduer":[{"faner":["https://a.no/","https://b.no/"],"aktiv":1}]})";
  enum class Slag { mangler, ulest, skadet, for_stor, fin };
  struct Case {
    const char* navn;
    Slag slag;
    // Puts the file with `tekst` at `sti`.
    std::function<void(const fs::path& sti, const std::string& tekst)> lag;
  };
  const auto vanlig = [](const fs::path& sti, const std::string& tekst) { skriv(sti, tekst); };
  std::vector<Case> cases = {
      {"missing", Slag::mangler, [](const fs::path&, const std::string&) {}},
      {"no permission", Slag::ulest,
       [](const fs::path& sti, const std::string& tekst) {
         skriv(sti, tekst);
         ::chmod(sti.c_str(), 0);
       }},
      {"damaged", Slag::skadet,
       [](const fs::path& sti, const std::string& tekst) { skriv(sti, tekst.substr(0, 9)); }},
      // Sparse: the user's text, then a hole up to one byte past the bound.
      {"larger than the bound", Slag::for_stor,
       [](const fs::path& sti, const std::string& tekst) {
         skriv(sti, tekst);
         fs::resize_file(sti, MAKS_LITEN_FIL + 1);
       }},
      {"fine", Slag::fin, vanlig},
  };
  if (::geteuid() == 0) {
    // Only root can hand a file to another user; read by root without its override, as by its owner's
    // neighbour.
    cases.push_back({"another owner's", Slag::ulest, [](const fs::path& sti, const std::string& tekst) {
                       skriv(sti, tekst);
                       ::chmod(sti.c_str(), 0600);
                       ASSERT_EQ(::chown(sti.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.navn);
    FaneMiljo m;
    const fs::path innst_sti = m.mappe / "innstillinger.json";
    const fs::path sess_sti = m.mappe / "session.json";
    c.lag(innst_sti, innstillinger);
    c.lag(sess_sti, session);
    std::string logg, svar;
    {
      // On the harness's main thread, where the start and the saves run.
      std::optional<UtenOverstyring> som_vanlig_bruker;
      bool virker = false;
      m.d->run_on_main([&] { virker = som_vanlig_bruker.emplace().virker(); });
      struct Tilbake {
        FaneMiljo& m;
        std::optional<UtenOverstyring>& u;
        ~Tilbake() {
          m.d->run_on_main([&] { u.reset(); });
        }
      } tilbake{m, som_vanlig_bruker};
      ASSERT_TRUE(virker) << "no way to meet file permissions as an ordinary user here";
      ::testing::internal::CaptureStderr();
      ASSERT_TRUE(m.oppsett().has_value());
      logg = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(m.kall("main-chrome", "hent_innstillinger"),
                "ok:" + innstillinger_svar_tekst(c.slag == Slag::fin ? egne : Innstillinger{}));
      // The window the start opened tells a session file it could not read; nothing else is told there.
      const std::string tilstand = m.kall("main-chrome", "hent_state");
      if (c.slag == Slag::ulest) {
        EXPECT_THAT(tilstand,
                    ::testing::EndsWith(R"(,"varsel":{"kode":"session_ulest","grunn":"session.json )"
                                        R"(kunne ikke leses ved start (Permission denied), og blir )"
                                        R"(ikke skrevet over før neste start"}})"));
      } else {
        EXPECT_THAT(tilstand, ::testing::Not(::testing::HasSubstr("varsel")));
      }
      // The user saves the settings and browses.
      Innstillinger ny;
      ny.sprak = "no";
      svar = m.kall("main-chrome", "lagre_innstillinger", R"({"nye":)" + innstillinger_svar_tekst(ny) + "}");
      EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/"));
      m.d->fire_page_load("fane-1", "https://x.no/", shell::PageLoadEvent::started);
      m.d->idle();
    }
    const auto innst_kopier = filer_med(m.mappe, "innstillinger.json.skadet-");
    const auto sess_kopier = filer_med(m.mappe, "session.json.skadet-");
    const auto innst_linjer = linjer_med(logg, "[innstillinger]");
    const auto sess_linjer = linjer_med(logg, "[session]");
    switch (c.slag) {
      case Slag::mangler:
      case Slag::fin:
        EXPECT_TRUE(innst_linjer.empty() && sess_linjer.empty()) << logg;
        EXPECT_TRUE(innst_kopier.empty() && sess_kopier.empty());
        EXPECT_EQ(svar, "ok:null");
        break;
      case Slag::ulest: {
        // Left where it was, byte for byte, and said once; the save answers why and writes nothing.
        EXPECT_TRUE(innst_kopier.empty() && sess_kopier.empty());
        const std::string hvorfor = "(Permission denied)";
        EXPECT_EQ(innst_linjer,
                  std::vector<std::string>{"[innstillinger] innstillinger.json kunne ikke leses " + hvorfor +
                                           "; standardinnstillingene brukes, og fila blir ikke "
                                           "skrevet over i denne kjøringen"});
        EXPECT_EQ(sess_linjer,
                  std::vector<std::string>{"[session] session.json kunne ikke leses " + hvorfor +
                                           "; starter uten de lagrede vinduene, og fila blir ikke "
                                           "skrevet over i denne kjøringen"});
        EXPECT_EQ(svar, "err:\"innstillinger.json kunne ikke leses ved start " + hvorfor +
                            ", og blir ikke skrevet over før neste start\"");
        EXPECT_EQ(les(innst_sti), innstillinger);
        EXPECT_EQ(les(sess_sti), session);
        EXPECT_THAT(filer_med(m.mappe, "innstillinger.json.tmp-"), ::testing::IsEmpty());
        continue;
      }
      case Slag::skadet:
      case Slag::for_stor: {
        ASSERT_EQ(innst_kopier.size(), 1u);
        ASSERT_EQ(sess_kopier.size(), 1u);
        const std::string hva = c.slag == Slag::skadet ? "kunne ikke leses" : "er større enn 64 MiB";
        EXPECT_EQ(innst_linjer,
                  std::vector<std::string>{"[innstillinger] innstillinger.json " + hva +
                                           " og er lagt til side som " + innst_kopier[0].string() +
                                           "; standardinnstillingene brukes"});
        EXPECT_EQ(sess_linjer,
                  std::vector<std::string>{"[session] session.json " + hva + " og er lagt til side som " +
                                           sess_kopier[0].string() + "; starter uten de lagrede vinduene"});
        const std::uintmax_t storrelse = c.slag == Slag::skadet ? 9 : MAKS_LITEN_FIL + 1;
        EXPECT_EQ(fs::file_size(innst_kopier[0]), storrelse);
        EXPECT_EQ(fs::file_size(sess_kopier[0]), storrelse);
        EXPECT_EQ(svar, "ok:null");
        break;
      }
    }
    // Every save of the run wrote its file (a fine session was restored: its first tab navigated).
    Innstillinger ny;
    ny.sprak = "no";
    EXPECT_EQ(les(innst_sti), innstillinger_fil_tekst(ny));
    EXPECT_EQ(les(sess_sti), c.slag == Slag::fin
                                 ? R"({"vinduer":[{"faner":["https://x.no/","https://b.no/"],"aktiv":1}]})"
                                 : R"({"vinduer":[{"faner":["https://x.no/"],"aktiv":0}]})");
  }
}

// Something of the wrong kind where the program keeps its session or its archive's pictures makes every
// save there fail without a word: each is told once, at the start, and not again at each save.
TEST(Oppsett, AFolderForTheSessionAndAFileForThePicturesAreToldOnce) {
  FaneMiljo m;
  std::filesystem::create_directories(m.mappe / "session.json" / "inni");
  skriv(m.mappe / "arkiv_bilder", "x");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.oppsett().has_value());
  for (const char* url : {"https://a.no/", "https://b.no/", "https://c.no/"}) {
    EXPECT_TRUE(m.d->fire_navigation("fane-1", url));
    m.d->fire_page_load("fane-1", url, shell::PageLoadEvent::started);
    m.d->idle();
  }
  const std::string logg = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(linjer_med(logg, "[session]"),
            std::vector<std::string>{"[session] " + (m.mappe / "session.json").string() +
                                     " er ikke en fil; vinduene og fanene blir ikke lagret"});
  EXPECT_EQ(linjer_med(logg, "[arkiv]"),
            std::vector<std::string>{"[arkiv] " + (m.mappe / "arkiv_bilder").string() +
                                     " er ikke en mappe; arkiverte sider får ikke lagret bildene sine"});
  // Nothing was moved or replaced.
  EXPECT_TRUE(std::filesystem::is_directory(m.mappe / "session.json" / "inni"));
  EXPECT_EQ(les(m.mappe / "arkiv_bilder"), "x");
}

mode_t modus(const std::filesystem::path& sti) {
  struct stat st {};
  return ::stat(sti.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The application folder holds the user's history, bookmarks and open pages: the folder and the folders
// the program makes in it are its owner's only (0700), its files readable and writable by the owner only
// (0600), the databases' log and shared-memory files too; a folder an earlier version made 0755 is
// tightened at the start.
TEST(Oppsett, TheApplicationFolderAndItsFilesAreTheUsersAlone) {
  namespace fs = std::filesystem;
  const mode_t gammel_umask = ::umask(022);
  for (const bool fantes : {false, true}) {
    FaneMiljo m;
    const fs::path app = m.mappe / "data" / "no.tarvo.browser";
    if (fantes) {
      fs::create_directories(app);
      ASSERT_EQ(::chmod(app.c_str(), 0755), 0);
    }
    m.d->set_app_data_dir(app.string());
    ASSERT_TRUE(m.oppsett().has_value());
    // The user makes a group, visits a page, saves the settings; a snapshot stores its pictures.
    EXPECT_EQ(m.kall("main-chrome", "lag_gruppe", R"({"navn":"Turer"})").substr(0, 3), "ok:");
    const auto historikk = finn_historikk_db(m.app());
    ASSERT_NE(historikk, nullptr);
    EXPECT_TRUE(historikk->logg_besok("https://x.no/", "X"));
    EXPECT_EQ(m.kall("main-chrome", "lagre_innstillinger", R"({"nye":)" + innstillinger_svar_tekst({}) + "}"),
              "ok:null");
    EXPECT_TRUE(m.d->fire_navigation("fane-1", "https://x.no/"));
    m.d->fire_page_load("fane-1", "https://x.no/", shell::PageLoadEvent::started);  // commits: saved
    m.d->idle();
    // A snapshot's pictures go into a staging folder that becomes the bookmark's folder by a rename.
    const LagredeBilder bilder = lagre_arkiv_bilder_i(app, 7, "Ingen bilder her.");
    ASSERT_TRUE(bilder.mellomlager.has_value());
    EXPECT_EQ(modus(app), 0700u) << "existed: " << fantes;
    EXPECT_EQ(modus(app / "arkiv_bilder"), 0700u) << "existed: " << fantes;
    EXPECT_EQ(modus(*bilder.mellomlager), 0700u) << "existed: " << fantes;
    forkast_arkiv_bilder(bilder);
    for (const char* fil : {"bokmerker.db", "bokmerker.db-wal", "bokmerker.db-shm", "historikk.db",
                            "historikk.db-wal", "historikk.db-shm", "innstillinger.json", "session.json"}) {
      ASSERT_TRUE(fs::exists(app / fil)) << fil;
      EXPECT_EQ(modus(app / fil), 0600u) << fil << ", existed: " << fantes;
    }
  }
  ::umask(gammel_umask);
}

// A full-text index whose blocks were overwritten answers every search of its words with nothing, as if
// none matched. The start finds it on a worker, rebuilds it with one line, and the words are found again.
TEST(Oppsett, ADamagedSearchIndexIsRebuiltAtTheStartAndFindsItsWordsAgain) {
  FaneMiljo m;
  const std::filesystem::path sti = m.mappe / "bokmerker.db";
  std::int64_t laks = 0, torsk = 0;
  {
    auto db = BokmerkeDb::aapne(sti);
    ASSERT_TRUE(db) << db.error();
    laks = (*db)->legg_til(std::nullopt, "https://laks.example/", "Elvefiske", "").value().id;
    torsk = (*db)->legg_til(std::nullopt, "https://torsk.example/", "Havfiske", "").value().id;
    ASSERT_TRUE((*db)->sett_snapshot(laks, "Laksetrappa i fossen er åpen fra juni.", 1));
    ASSERT_TRUE((*db)->sett_snapshot(torsk, "Skreien kommer til Lofoten i februar.", 2));
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(sti.c_str(), &db), SQLITE_OK);
    // Every block but the structure and the averages records: the index's leaves.
    ASSERT_EQ(sqlite3_exec(
                  db, "UPDATE bokmerker_fts_data SET block = zeroblob(length(block)) WHERE id NOT IN (1, 10)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_GT(sqlite3_changes(db), 0);
    sqlite3_close(db);
  }
  {
    // The fault: an empty answer, no error.
    auto db = BokmerkeDb::aapne(sti);
    ASSERT_TRUE(db) << db.error();
    const auto svar = (*db)->sok("laksetrappa");
    ASSERT_TRUE(svar) << svar.error();
    EXPECT_TRUE(svar->empty());
  }
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(m.oppsett().has_value());
  const std::string logg = ::testing::internal::GetCapturedStderr();
  const auto linjer = linjer_med(logg, "[bokmerker] søkeindeksen");
  ASSERT_EQ(linjer.size(), 1u) << logg;
  EXPECT_THAT(linjer[0], ::testing::StartsWith("[bokmerker] søkeindeksen var skadet ("));
  EXPECT_THAT(linjer[0], ::testing::EndsWith(") og er bygd opp på nytt"));
  for (const auto& [q, id] : {std::pair{"laksetrappa", laks}, std::pair{"skreien", torsk}}) {
    const std::string svar = m.kall("main-chrome", "sok_bokmerker", std::string(R"({"q":")") + q + R"("})");
    ASSERT_EQ(svar.substr(0, 3), "ok:") << svar;
    const auto treff = nlohmann::json::parse(svar.substr(3));
    ASSERT_EQ(treff.size(), 1u) << q << ": " << svar;
    EXPECT_EQ(treff[0]["bokmerke"]["id"], id) << q;
    EXPECT_FALSE(treff[0]["utdrag"].is_null()) << q;
  }
  // Sound now: the next check finds nothing to say.
  EXPECT_EQ(m.app().state<BokmerkeDb>()->sjekk_fulltekst().utfall, BokmerkeDb::FulltekstSjekk::Utfall::hel);
}

TEST(Oppsett, AFreshMainThatCannotBeOpenedFailsTheSetup) {
  FaneMiljo m;
  m.d->fail_builds("main-chrome", 1, "no chrome today");
  const auto r = m.oppsett();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "no chrome today");
}

}  // namespace
}  // namespace tarvo
