// The user's settings file, when the browser cannot use it, in the real browser under Xvfb: one it cannot
// read (no permission, or another owner's) is left as it was, byte for byte, through a run in which the
// user saves the settings, and the start says so in one line; one of a gigabyte (sparse) is set aside unread
// while the chrome answers soon and the process's memory stays far below the file's size. Over an unreadable
// file the pages where the user changes a setting say why nothing changed, and nothing does; an unreadable
// session file is told in the window.
//
// Root reads every file, and CI runs as root: there the browser runs without the two capabilities that
// override file permissions (setpriv drops them from its bounding and inheritable sets, so the program
// started has them in none of its sets), as an ordinary user meets the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/felles/innstillinger.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `argv` with `miljo`, its standard error into `feil_fil`; its exit code, or -1 (killed after `frist`).
int kjor(const std::vector<std::string>& argv, const std::vector<std::string>& miljo,
         const std::string& feil_fil, std::chrono::seconds frist = 180s) {
  std::vector<char*> a, m;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : miljo) m.push_back(const_cast<char*>(s.c_str()));
  m.push_back(nullptr);
  posix_spawn_file_actions_t handlinger;
  posix_spawn_file_actions_init(&handlinger);
  posix_spawn_file_actions_addopen(&handlinger, 2, feil_fil.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, a[0], &handlinger, nullptr, a.data(), m.data());
  posix_spawn_file_actions_destroy(&handlinger);
  if (r != 0) return -1;
  int status = 0;
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > slutt) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(100ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of `tekst` that begin with `forstavelse`.
std::vector<std::string> linjer_med(const std::string& tekst, const std::string& forstavelse) {
  std::vector<std::string> ut;
  std::size_t fra = 0;
  while (fra < tekst.size()) {
    const std::size_t slutt = std::min(tekst.find('\n', fra), tekst.size());
    if (tekst.compare(fra, forstavelse.size(), forstavelse) == 0)
      ut.push_back(tekst.substr(fra, slutt - fra));
    fra = slutt + 1;
  }
  return ut;
}

std::vector<fs::path> kopier(const fs::path& mappe) {
  std::vector<fs::path> ut;
  for (const auto& e : fs::directory_iterator(mappe)) {
    if (e.path().filename().string().starts_with("innstillinger.json.skadet-")) ut.push_back(e.path());
  }
  return ut;
}

const std::vector<std::string> UTEN_OVERSTYRING = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                                   "--bounding-set=-dac_override,-dac_read_search", "--"};

// The user's own settings, as the settings page saved them.
std::string egne_innstillinger() {
  tarvo::Innstillinger egne;
  egne.sok_motor = "egendefinert";
  egne.sok_egendefinert = "https://sok.example/?q=%s";
  egne.shield_av = {"vg.no", "nrk.no", "finn.no"};
  return tarvo::innstillinger_fil_tekst(egne);
}

// What goes before the browser's command so that it meets file permissions as an ordinary user: nothing for
// an ordinary user, setpriv for root; none when root cannot be made to (`hvorfor` then says why).
std::optional<std::vector<std::string>> som_vanlig_bruker(std::string& hvorfor) {
  if (::geteuid() != 0) return std::vector<std::string>{};
  const tarvo::e2e::TempHjem proeve("tarvo-innst-proeve");
  if (!proeve.ok()) {
    hvorfor = "no trial folder";
    return std::nullopt;
  }
  const fs::path stengt = proeve.sti() / "stengt";
  std::ofstream(stengt) << "x";
  ::chmod(stengt.c_str(), 0);
  std::vector<std::string> les = UTEN_OVERSTYRING;
  les.insert(les.end(), {"cat", stengt.string()});
  const std::string ut = (proeve.sti() / "ut.txt").string();
  const int kode = kjor(les, tarvo::e2e::brukermiljo(proeve), ut, 30s);
  if (kode == 0 || tarvo::e2e::les_fil(ut).find("Permission denied") == std::string::npos) {
    hvorfor =
        "running as root, and setpriv cannot take the capabilities that override file permissions "
        "away here (exit " +
        std::to_string(kode) + ": " + tarvo::e2e::les_fil(ut) + "); no way to make a file unreadable";
    return std::nullopt;
  }
  return UTEN_OVERSTYRING;
}

TEST(Innstillingsfil, EnFilSomIkkeKanLesesSkrivesIkkeOverOgLoggenSierDet) {
  // How this test makes the browser meet a file as an ordinary user; none, and the case cannot be shown.
  std::string hvorfor;
  const auto som_bruker = som_vanlig_bruker(hvorfor);
  if (!som_bruker) GTEST_SKIP() << hvorfor;
  const std::vector<std::string> forstavelse = *som_bruker;
  struct Case {
    const char* navn;
    bool bare_root;
    void (*lag)(const fs::path&);
  };
  const Case cases[] = {
      {"no permission", false, [](const fs::path& sti) { ::chmod(sti.c_str(), 0); }},
      {"another owner's", true,
       [](const fs::path& sti) {
         ::chmod(sti.c_str(), 0600);
         ASSERT_EQ(::chown(sti.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.navn);
    if (c.bare_root && ::geteuid() != 0) continue;  // only root can give a file away
    const tarvo::e2e::TempHjem hjem("tarvo-innst-ulest");
    ASSERT_TRUE(hjem.ok());
    const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
    fs::create_directories(mappe);
    const fs::path fil = mappe / "innstillinger.json";
    const std::string egne = egne_innstillinger();
    std::ofstream(fil, std::ios::binary) << egne;
    c.lag(fil);
    struct stat foer {};
    ASSERT_EQ(::stat(fil.c_str(), &foer), 0);

    std::vector<std::string> argv = forstavelse;
    argv.insert(argv.end(), {TARVO_INNSTILLINGSFIL_KJORING, "ulest"});
    const std::string feil_fil = (hjem.sti() / "stderr.txt").string();
    EXPECT_EQ(kjor(argv, tarvo::e2e::brukermiljo(hjem), feil_fil), 0) << tarvo::e2e::les_fil(feil_fil);
    const std::string logg = tarvo::e2e::les_fil(feil_fil);

    // The same file, untouched: its bytes, its owner and mode, its inode (nothing renamed over it).
    struct stat etter {};
    ASSERT_EQ(::stat(fil.c_str(), &etter), 0);
    EXPECT_EQ(etter.st_ino, foer.st_ino);
    EXPECT_EQ(etter.st_uid, foer.st_uid);
    EXPECT_EQ(etter.st_mode, foer.st_mode);
    EXPECT_EQ(tarvo::e2e::les_fil(fil), egne);
    EXPECT_TRUE(kopier(mappe).empty());
    // Said once, with the reason and what follows.
    const auto linjer = linjer_med(logg, "[innstillinger]");
    ASSERT_EQ(linjer.size(), 1u) << logg;
    EXPECT_EQ(
        linjer[0],
        "[innstillinger] innstillinger.json kunne ikke leses (Permission denied); standardinnstillingene "
        "brukes, og fila blir ikke skrevet over i denne kjøringen");
  }
}

// The browser over an unreadable file in the user's application folder (`fil`: "innstillinger.json" or
// "session.json", holding `innhold`), run as `innstillingsfil_kjoring argumenter...` with `miljo_tillegg`
// added to its environment; its log. The file is left as it was.
std::string kjor_over_ulest_fil(const std::string& fil, const std::string& innhold,
                                const std::vector<std::string>& argumenter,
                                const std::vector<std::string>& miljo_tillegg = {}) {
  std::string hvorfor;
  const auto som_bruker = som_vanlig_bruker(hvorfor);
  if (!som_bruker) {
    ADD_FAILURE() << hvorfor;
    return "";
  }
  const tarvo::e2e::TempHjem hjem("tarvo-innst-nekt");
  EXPECT_TRUE(hjem.ok());
  const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
  fs::create_directories(mappe);
  const fs::path sti = mappe / fil;
  std::ofstream(sti, std::ios::binary) << innhold;
  ::chmod(sti.c_str(), 0);

  std::vector<std::string> argv = *som_bruker;
  argv.push_back(TARVO_INNSTILLINGSFIL_KJORING);
  argv.insert(argv.end(), argumenter.begin(), argumenter.end());
  std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem, {"QTWEBENGINE_CHROMIUM_FLAGS="});
  miljo.insert(miljo.end(), miljo_tillegg.begin(), miljo_tillegg.end());
  const std::string feil_fil = (hjem.sti() / "stderr.txt").string();
  EXPECT_EQ(kjor(argv, miljo, feil_fil), 0) << tarvo::e2e::les_fil(feil_fil);
  ::chmod(sti.c_str(), 0600);
  EXPECT_EQ(tarvo::e2e::les_fil(sti), innhold);
  return tarvo::e2e::les_fil(feil_fil);
}

// The shield panel's switch over an unreadable settings file: the panel says why, the switch and the
// program keep the shield on, and the next load of the page is blocked as before: the ad host is never
// asked for. The page comes through the loopback server as the web engine's proxy, so a script the shield
// let through would reach it and nothing else.
TEST(Innstillingsfil, SkjoldbryterenOverEnUlestFilSierHvorforOgSkjoldetBlirPaa) {
  std::mutex laas;
  std::multiset<std::string> verter;
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& svar) {
      const std::string vert = req.get_header_value("Host");
      {
        std::lock_guard<std::mutex> vakt(laas);
        verter.insert(vert);
      }
      if (vert == "nyheter.test" && req.path.find("/side.html") != std::string::npos) {
        svar.set_content(R"html(<!doctype html><html><head><meta charset="utf-8"><title>Side</title>
<script src="http://adnxs.com/ttj?id=1" onerror="window.__annonseFeilet = true"></script>
</head><body>Nyheter</body></html>)html",
                         "text/html; charset=utf-8");
      } else if (vert == "nyheter.test") {
        svar.status = 404;
      } else {
        svar.set_content("window.__annonse = true;", "application/javascript");
      }
    });
  });
  ASSERT_TRUE(server.ok());
  const std::string logg = kjor_over_ulest_fil(
      "innstillinger.json", egne_innstillinger(), {"skjold", "http://nyheter.test/side.html"},
      {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --proxy-server=127.0.0.1:" + std::to_string(server.port())});
  std::lock_guard<std::mutex> vakt(laas);
  EXPECT_EQ(verter.count("adnxs.com"), 0u) << logg;
  EXPECT_GE(verter.count("nyheter.test"), 2u) << logg;
}

// Norsk on the settings page over an unreadable settings file: English stays marked and in force, and the
// page says why in English.
TEST(Innstillingsfil, NorskOverEnUlestFilBlirIkkeMerketOgSidenSierHvorfor) {
  (void)kjor_over_ulest_fil("innstillinger.json", egne_innstillinger(), {"sprak"});
}

// A session file that cannot be read: the window tells it once, besides the one log line.
TEST(Innstillingsfil, EnUlestSessionFilFortellesEnGangIVinduet) {
  const std::string logg = kjor_over_ulest_fil(
      "session.json", R"({"vinduer":[{"faner":["http://127.0.0.1:9/a"],"aktiv":0}]})", {"session"});
  EXPECT_EQ(linjer_med(logg, "[session]"),
            std::vector<std::string>{"[session] session.json kunne ikke leses (Permission denied); starter "
                                     "uten de lagrede vinduene, og fila blir ikke skrevet over i denne "
                                     "kjøringen"})
      << logg;
}

TEST(Innstillingsfil, EnGigabyteStorFilLeggesTilSideUlestOgChromeSvarerRaskt) {
  const tarvo::e2e::TempHjem hjem("tarvo-innst-stor");
  ASSERT_TRUE(hjem.ok());
  const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
  fs::create_directories(mappe);
  const fs::path fil = mappe / "innstillinger.json";
  std::ofstream(fil, std::ios::binary) << egne_innstillinger();
  constexpr std::uintmax_t GIGABYTE = std::uintmax_t{1} << 30;
  fs::resize_file(fil, GIGABYTE);

  const std::string feil_fil = (hjem.sti() / "stderr.txt").string();
  EXPECT_EQ(kjor({TARVO_INNSTILLINGSFIL_KJORING, "stor"}, tarvo::e2e::brukermiljo(hjem), feil_fil), 0)
      << tarvo::e2e::les_fil(feil_fil);
  const std::string logg = tarvo::e2e::les_fil(feil_fil);
  const auto satt_til_side = kopier(mappe);
  ASSERT_EQ(satt_til_side.size(), 1u) << logg;
  EXPECT_EQ(fs::file_size(satt_til_side[0]), GIGABYTE);
  EXPECT_FALSE(fs::exists(fil));
  EXPECT_EQ(linjer_med(logg, "[innstillinger]"),
            std::vector<std::string>{
                "[innstillinger] innstillinger.json er større enn 64 MiB og er lagt til side som " +
                satt_til_side[0].string() + "; standardinnstillingene brukes"})
      << logg;
}

}  // namespace
