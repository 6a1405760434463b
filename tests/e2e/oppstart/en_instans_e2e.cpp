// One browser per application folder, as a user meets it: the browser runs with a saved session of one
// page; a second start on the same folder must not become a second browser over the same files (restoring
// the same session, writing the same history and session), but give the running one a new window and end.
// A socket file left behind by a browser that was killed must not keep the next start from coming up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/bibliotek/bokmerker.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;

// Polls `betingelse` every `hvile` until it holds or `frist` is up; whether it held.
template <class F>
bool vent_til(F betingelse, std::chrono::milliseconds frist, std::chrono::milliseconds hvile) {
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < slutt) {
    if (betingelse()) return true;
    std::this_thread::sleep_for(hvile);
  }
  return false;
}

int vinduer(pid_t pid) { return tarvo::e2e::synlige_vinduer(TARVO_XDOTOOL, pid); }

pid_t start(const std::string& program, const std::vector<std::string>& miljo, const std::string& feil_fil) {
  return tarvo::e2e::start_program(program, miljo, feil_fil);
}

pid_t start(const std::vector<std::string>& miljo, const std::string& feil_fil) {
  return start(TARVO_EN_INSTANS_KJORING, miljo, feil_fil);
}

// Waits for `pid` to end within `frist`; its exit code, or -1 (it is killed when it overran).
int vent_paa_slutt(pid_t pid, std::chrono::seconds frist) {
  int status = 0;
  const auto slutt = std::chrono::steady_clock::now() + frist;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > slutt) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(50ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void drep(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Starts `argv` with `miljo`, its standard output into /dev/null and its standard error into `feil_fil`;
// its process id, or -1.
pid_t start_med(const std::vector<std::string>& argv, const std::vector<std::string>& miljo,
                const std::string& feil_fil) {
  std::vector<char*> a, m;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : miljo) m.push_back(const_cast<char*>(s.c_str()));
  m.push_back(nullptr);
  posix_spawn_file_actions_t handlinger;
  posix_spawn_file_actions_init(&handlinger);
  posix_spawn_file_actions_addopen(&handlinger, 2, feil_fil.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&handlinger, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, a[0], &handlinger, nullptr, a.data(), m.data());
  posix_spawn_file_actions_destroy(&handlinger);
  return r == 0 ? pid : -1;
}

// The lines of a start's standard error that are not the web engine's own chatter (Qt's start-up report
// and the like): what the program itself said.
std::vector<std::string> egne_linjer(const std::string& tekst) {
  std::vector<std::string> linjer;
  std::size_t fra = 0;
  while (fra < tekst.size()) {
    const std::size_t slutt = std::min(tekst.find('\n', fra), tekst.size());
    const std::string linje = tekst.substr(fra, slutt - fra);
    if (linje.starts_with("[")) linjer.push_back(linje);
    fra = slutt + 1;
  }
  return linjer;
}

// A browser started in a fresh home, up with its window: its process, and its window count once settled.
struct Kjorende {
  pid_t pid = -1;
  int vinduer = 0;
};

Kjorende start_og_vent(const std::string& program, const std::vector<std::string>& miljo,
                       const std::string& feil_fil) {
  Kjorende k;
  k.pid = start(program, miljo, feil_fil);
  if (k.pid <= 0) return k;
  if (!vent_til([&] { return vinduer(k.pid) >= 1; }, 60s, 200ms)) {
    drep(k.pid, SIGKILL);
    k.pid = -1;
    return k;
  }
  std::this_thread::sleep_for(1s);
  k.vinduer = vinduer(k.pid);
  return k;
}

// Connects to the socket at `sti` without saying anything; the descriptor, or -1.
int koble_til(const std::string& sti) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sti.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Where the browser on `mappe` listens, as it noted in its lock file; empty when it noted nothing.
std::filesystem::path notert_sokkel(const std::filesystem::path& mappe) {
  const std::string notat = tarvo::e2e::les_fil(mappe / "tarvonett.lock");
  if (!notat.starts_with("socket ")) return {};
  return notat.substr(7, notat.find('\n') - 7);
}

// `miljo` with the data home at `data`.
std::vector<std::string> med_datahjem(std::vector<std::string> miljo, const std::filesystem::path& data) {
  for (std::string& e : miljo) {
    if (e.starts_with("XDG_DATA_HOME=")) e = "XDG_DATA_HOME=" + data.string();
  }
  return miljo;
}

TEST(EnInstans, AndreStartGirDenKjorendeEtNyttVinduOgSlutter) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans");
  ASSERT_TRUE(hjem.ok());
  std::atomic<int> sidekall{0};
  tarvo::e2e::LoopbackServer server([&](httplib::Server& s) {
    s.Get("/side", [&](const httplib::Request&, httplib::Response& svar) {
      ++sidekall;
      svar.set_content("<!doctype html><title>Lagret side</title><p>lagret", "text/html");
    });
  });
  ASSERT_TRUE(server.ok());

  // The saved session: one window with the loopback page.
  const auto mappe = hjem.sti() / "data" / "no.tarvo.browser";
  std::filesystem::create_directories(mappe);
  std::ofstream(mappe / "session.json")
      << "{\"vinduer\":[{\"faner\":[\"" << server.url("/side") << "\"],\"aktiv\":0}]}";

  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);

  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const pid_t forste = start(miljo, feil1);
  ASSERT_GT(forste, 0);
  const bool oppe = vent_til([&] { return vinduer(forste) >= 1 && sidekall == 1; }, 60s, 200ms);
  if (!oppe) drep(forste, SIGKILL);
  ASSERT_TRUE(oppe) << "the first start did not come up with its saved page; its standard error:\n"
                    << tarvo::e2e::les_fil(feil1);
  // The X windows one browser window has (its own and any native ones inside it), once it has settled.
  std::this_thread::sleep_for(1s);
  const int ett_vindu = vinduer(forste);

  // The second start, on the same folder: it ends by itself, with 0, and builds nothing of its own.
  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  const pid_t andre = start(miljo, feil2);
  ASSERT_GT(andre, 0);
  const int kode = vent_paa_slutt(andre, 60s);
  const std::string andre_feil = tarvo::e2e::les_fil(feil2);
  EXPECT_EQ(kode, 0) << andre_feil;
  EXPECT_EQ(andre_feil.find("[adblock]"), std::string::npos) << andre_feil;

  // The first one has a second window; the saved page was not restored a second time.
  const bool to = vent_til([&] { return vinduer(forste) > ett_vindu; }, 30s, 200ms);
  EXPECT_TRUE(to) << "X windows of the first browser: " << vinduer(forste) << ", " << ett_vindu << " before\n"
                  << tarvo::e2e::les_fil(feil1);
  EXPECT_EQ(sidekall.load(), 1);

  // One session file in the folder, the first browser's, once its writes have settled (the new window is
  // saved through a temporary file beside it, renamed over it).
  const auto sessionfiler = [&] {
    int n = 0;
    for (const auto& f : std::filesystem::directory_iterator(mappe)) {
      if (f.path().filename().string().starts_with("session")) ++n;
    }
    return n;
  };
  EXPECT_TRUE(vent_til([&] { return sessionfiler() == 1; }, 10s, 100ms))
      << sessionfiler() << " session files";
  EXPECT_NE(tarvo::e2e::les_fil(mappe / "session.json").find(server.url("/side")), std::string::npos);

  // Killed, it leaves its socket file behind; the next start comes up all the same, as the only one.
  const std::filesystem::path sokkel = notert_sokkel(mappe);
  drep(forste, SIGKILL);
  EXPECT_TRUE(std::filesystem::exists(sokkel)) << sokkel;
  const std::string feil3 = (hjem.sti() / "feil3.txt").string();
  const pid_t tredje = start(miljo, feil3);
  ASSERT_GT(tredje, 0);
  const bool opp_igjen = vent_til([&] { return vinduer(tredje) >= 1; }, 60s, 200ms);
  const bool kjorer = ::waitpid(tredje, nullptr, WNOHANG) == 0;
  drep(tredje, SIGKILL);
  EXPECT_TRUE(opp_igjen && kjorer) << "after a killed browser the next start did not come up:\n"
                                   << tarvo::e2e::les_fil(feil3);
}

// A start while the running browser closes (its windows gone, its folder held until it ends, as at an
// update's restart) waits for it to end and then comes up itself.
TEST(EnInstans, EnStartMensDenForsteLukkerKommerOpp) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans-lukker");
  ASSERT_TRUE(hjem.ok());
  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);
  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const Kjorende forste = start_og_vent(TARVO_EN_INSTANS_SEIN_SLUTT, miljo, feil1);
  ASSERT_GT(forste.pid, 0) << "the first start did not come up:\n" << tarvo::e2e::les_fil(feil1);

  std::ofstream(hjem.sti() / "avslutt") << "";
  const bool lukker = vent_til(
      [&] { return std::filesystem::exists(hjem.sti() / "lukker") && vinduer(forste.pid) == 0; }, 30s, 50ms);
  ASSERT_TRUE(lukker) << "the first did not close its windows:\n" << tarvo::e2e::les_fil(feil1);
  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  const pid_t andre = start(miljo, feil2);
  ASSERT_GT(andre, 0);

  EXPECT_EQ(vent_paa_slutt(forste.pid, 30s), 0) << tarvo::e2e::les_fil(feil1);
  const bool oppe = vent_til([&] { return vinduer(andre) >= 1; }, 60s, 200ms);
  const bool kjorer = ::waitpid(andre, nullptr, WNOHANG) == 0;
  drep(andre, SIGKILL);
  EXPECT_TRUE(oppe && kjorer) << "the second start did not come up after the first ended:\n"
                              << tarvo::e2e::les_fil(feil2);
}

// A running browser that does not answer (stopped): each later start ends after its wait with one line
// and exit code 1, and when the browser goes on, it opens no window for the starts that gave up; the next
// start is handed over as usual.
TEST(EnInstans, EnStoppetNettleserGirEnLinjeOgIngenForlatteVinduer) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans-stoppet");
  ASSERT_TRUE(hjem.ok());
  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);
  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const Kjorende forste = start_og_vent(TARVO_EN_INSTANS_KJORING, miljo, feil1);
  ASSERT_GT(forste.pid, 0) << "the first start did not come up:\n" << tarvo::e2e::les_fil(feil1);

  ASSERT_EQ(::kill(forste.pid, SIGSTOP), 0);
  std::vector<pid_t> andre;
  std::vector<std::string> feil;
  for (int i = 0; i < 3; ++i) {
    feil.push_back((hjem.sti() / ("feil-stoppet-" + std::to_string(i) + ".txt")).string());
    andre.push_back(start(miljo, feil.back()));
    ASSERT_GT(andre.back(), 0);
  }
  for (std::size_t i = 0; i < andre.size(); ++i) {
    EXPECT_EQ(vent_paa_slutt(andre[i], 60s), 1) << tarvo::e2e::les_fil(feil[i]);
    const auto linjer = egne_linjer(tarvo::e2e::les_fil(feil[i]));
    ASSERT_EQ(linjer.size(), 1u) << tarvo::e2e::les_fil(feil[i]);
    EXPECT_TRUE(linjer[0].starts_with("[shell] the browser already running on ")) << linjer[0];
    EXPECT_NE(linjer[0].find("did not answer"), std::string::npos) << linjer[0];
  }

  ASSERT_EQ(::kill(forste.pid, SIGCONT), 0);
  std::this_thread::sleep_for(6s);  // time enough to open the windows it was asked for, were it to
  EXPECT_EQ(vinduer(forste.pid), forste.vinduer) << tarvo::e2e::les_fil(feil1);
  EXPECT_EQ(::waitpid(forste.pid, nullptr, WNOHANG), 0) << "the first browser ended";

  const std::string feil_neste = (hjem.sti() / "feil-neste.txt").string();
  EXPECT_EQ(vent_paa_slutt(start(miljo, feil_neste), 60s), 0) << tarvo::e2e::les_fil(feil_neste);
  EXPECT_TRUE(vent_til([&] { return vinduer(forste.pid) > forste.vinduer; }, 30s, 200ms))
      << "the start after it went on opened no window";
  drep(forste.pid, SIGKILL);
}

// Connections to the running browser's socket that say nothing are closed after a few seconds; the
// browser then still takes a later start over.
TEST(EnInstans, LedigeTilkoblingerLukkes) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans-ledige");
  ASSERT_TRUE(hjem.ok());
  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);
  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const Kjorende forste = start_og_vent(TARVO_EN_INSTANS_KJORING, miljo, feil1);
  ASSERT_GT(forste.pid, 0) << "the first start did not come up:\n" << tarvo::e2e::les_fil(feil1);

  const std::string sokkel = notert_sokkel(hjem.sti() / "data" / "no.tarvo.browser").string();
  ASSERT_FALSE(sokkel.empty()) << tarvo::e2e::les_fil(hjem.sti() / "data" / "no.tarvo.browser" /
                                                      "tarvonett.lock");
  std::vector<int> fds;
  for (int i = 0; i < 200; ++i) {
    const int fd = koble_til(sokkel);
    if (fd >= 0) fds.push_back(fd);
  }
  EXPECT_EQ(fds.size(), 200u);
  auto lukket = [](int fd) {
    char buf[16];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  };
  std::size_t apne = fds.size();
  vent_til(
      [&] {
        apne = 0;
        for (const int fd : fds) apne += lukket(fd) ? 0 : 1;
        return apne == 0;
      },
      30s, 200ms);
  EXPECT_EQ(apne, 0u) << "connections still open after 30 s";
  for (const int fd : fds) ::close(fd);

  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  EXPECT_EQ(vent_paa_slutt(start(miljo, feil2), 60s), 0) << tarvo::e2e::les_fil(feil2);
  EXPECT_TRUE(vent_til([&] { return vinduer(forste.pid) > forste.vinduer; }, 30s, 200ms));
  drep(forste.pid, SIGKILL);
}

// A data folder that cannot be written still admits one browser, whether a lock file is there or not, and
// after a run on it that was killed (its lock file, its note and its socket file left behind): the second
// start on it ends at once with one line and the first keeps running alone.
TEST(EnInstans, EnSkrivebeskyttetMappeSlipperInnEn) {
  enum class Rest { laasefil, ingen, drept };
  for (const Rest rest : {Rest::laasefil, Rest::ingen, Rest::drept}) {
    SCOPED_TRACE(rest == Rest::laasefil ? "with a lock file"
                 : rest == Rest::ingen  ? "without a lock file"
                                        : "after a killed run");
    const tarvo::e2e::TempHjem hjem("tarvo-en-instans-skrivebeskyttet");
    ASSERT_TRUE(hjem.ok());
    const auto mappe = hjem.sti() / "data" / "no.tarvo.browser";
    std::filesystem::create_directories(mappe);
    const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);
    if (rest == Rest::laasefil) std::ofstream(mappe / "tarvonett.lock") << "";
    if (rest == Rest::drept) {
      const std::string feil0 = (hjem.sti() / "feil0.txt").string();
      const Kjorende drept = start_og_vent(TARVO_EN_INSTANS_KJORING, miljo, feil0);
      ASSERT_GT(drept.pid, 0) << tarvo::e2e::les_fil(feil0);
      const auto sokkel = notert_sokkel(mappe);
      drep(drept.pid, SIGKILL);
      ASSERT_TRUE(std::filesystem::exists(sokkel)) << "the killed run left no socket file: " << sokkel;
    }
    // As root a read-only bind mount in a mount namespace of the start's own (it holds for root too);
    // otherwise the folder without write permission.
    auto skrivebeskyttet = [&](const std::string& program) -> std::vector<std::string> {
      if (::geteuid() != 0) return {program};
      return {"unshare",
              "--mount",
              "--propagation",
              "private",
              "sh",
              "-c",
              "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$1\"",
              mappe.string(),
              program};
    };
    if (::geteuid() != 0) {
      std::filesystem::permissions(mappe,
                                   std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
    const std::string feil1 = (hjem.sti() / "feil1.txt").string();
    const pid_t forste = start_med(skrivebeskyttet(TARVO_EN_INSTANS_KJORING), miljo, feil1);
    ASSERT_GT(forste, 0);
    const bool oppe = vent_til([&] { return vinduer(forste) >= 1; }, 60s, 200ms);
    if (!oppe) drep(forste, SIGKILL);
    ASSERT_TRUE(oppe) << "the first start did not come up on the read-only folder:\n"
                      << tarvo::e2e::les_fil(feil1);
    std::this_thread::sleep_for(1s);
    const int ett = vinduer(forste);

    const std::string feil2 = (hjem.sti() / "feil2.txt").string();
    const auto startet = std::chrono::steady_clock::now();
    const pid_t andre = start_med(skrivebeskyttet(TARVO_EN_INSTANS_KJORING), miljo, feil2);
    ASSERT_GT(andre, 0);
    EXPECT_EQ(vent_paa_slutt(andre, 60s), 1) << tarvo::e2e::les_fil(feil2);
    const double sekunder = std::chrono::duration<double>(std::chrono::steady_clock::now() - startet).count();
    std::printf("[ figure ] the second start on the read-only folder ended after %.2f s\n", sekunder);
    // At once, not after the 30 s a start waits for an answer: a bound far below that wait and far above
    // what starting the program costs on a loaded machine (several seconds here at times).
    EXPECT_LT(sekunder, 15.0);
    const auto linjer = egne_linjer(tarvo::e2e::les_fil(feil2));
    ASSERT_EQ(linjer.size(), 1u) << tarvo::e2e::les_fil(feil2);
    EXPECT_NE(linjer[0].find("cannot be written"), std::string::npos) << linjer[0];
    // The first said at once that it cannot be reached, and why.
    const auto forstes = egne_linjer(tarvo::e2e::les_fil(feil1));
    EXPECT_EQ(std::count_if(forstes.begin(), forstes.end(),
                            [](const std::string& l) {
                              return l.starts_with("[shell] later starts cannot reach this one: ") &&
                                     l.find("cannot be written") != std::string::npos;
                            }),
              1)
        << tarvo::e2e::les_fil(feil1);
    EXPECT_EQ(vinduer(forste), ett);
    EXPECT_EQ(::waitpid(forste, nullptr, WNOHANG), 0) << "the first browser ended";
    drep(forste, SIGKILL);
    std::filesystem::permissions(mappe, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
}

// A data folder whose path is long (here the socket beside it would have a path of 140 bytes, past the 108
// a local socket's address can hold): the second start reaches the running browser, which opens a window.
TEST(EnInstans, EnLangDatamappeGirStartenVidere) {
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans-lang");
  ASSERT_TRUE(hjem.ok());
  const std::string hale = "/no.tarvo.browser/tarvonett.sock";
  const std::size_t plass = 140 - hale.size() - (hjem.sti().string().size() + 1);
  const std::filesystem::path data = hjem.sti() / std::string(plass, 'd');
  ASSERT_EQ((data / "no.tarvo.browser" / "tarvonett.sock").string().size(), 140u);
  const std::vector<std::string> miljo = med_datahjem(tarvo::e2e::brukermiljo(hjem), data);

  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const Kjorende forste = start_og_vent(TARVO_EN_INSTANS_KJORING, miljo, feil1);
  ASSERT_GT(forste.pid, 0) << "the first start did not come up:\n" << tarvo::e2e::les_fil(feil1);
  EXPECT_TRUE(std::filesystem::exists(data / "no.tarvo.browser" / "tarvonett.lock"));

  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  const auto startet = std::chrono::steady_clock::now();
  EXPECT_EQ(vent_paa_slutt(start(miljo, feil2), 60s), 0) << tarvo::e2e::les_fil(feil2);
  std::printf("[ figure ] the second start on the long folder ended after %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - startet).count());
  EXPECT_TRUE(egne_linjer(tarvo::e2e::les_fil(feil2)).empty()) << tarvo::e2e::les_fil(feil2);
  EXPECT_TRUE(vent_til([&] { return vinduer(forste.pid) > forste.vinduer; }, 30s, 200ms))
      << "the running browser opened no window:\n"
      << tarvo::e2e::les_fil(feil1);
  EXPECT_EQ(tarvo::e2e::les_fil(feil1).find("cannot listen"), std::string::npos)
      << tarvo::e2e::les_fil(feil1);
  drep(forste.pid, SIGKILL);
}

// A browser quits while its start's clean-up still removes thousands of leftover picture folders: a start
// meanwhile waits until that process has ended and only then runs (never two browsers on one folder), the
// quit cuts the clean-up short rather than holding the folder for it, and the next start removes the rest.
//
// That the clean-up is still running when the quit comes is built, not left to the disk's speed: the quit
// is sent as soon as the first folder is seen to go, and the leftovers are many times what the clean-up
// removes within the time a quit takes to stop it, both measured here first on this file system and this
// machine as they are now: a run of the browser quit the same way gives the time from a folder seen to go
// to the end of its loop, and removing a sample of folders of the same shape gives the time per folder.
TEST(EnInstans, EnStartMensDenForsteAvslutterMedMangeResterKjorerAldriVedSiden) {
  namespace fs = std::filesystem;
  using Klokke = std::chrono::steady_clock;
  const auto sekunder = [](Klokke::duration d) { return std::chrono::duration<double>(d).count(); };
  const tarvo::e2e::TempHjem hjem("tarvo-en-instans-rester");
  ASSERT_TRUE(hjem.ok());
  const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
  const fs::path bilder = mappe / "arkiv_bilder";
  const fs::path avslutt = hjem.sti() / "avslutt";
  const fs::path loekka_slutt = hjem.sti() / "loekka-slutt";
  fs::create_directories(bilder);
  const auto lag_mappe = [](const fs::path& m) {
    fs::create_directories(m);
    for (int b = 0; b < 4; ++b) std::ofstream(m / (std::to_string(b) + ".jpg")) << "x";
  };
  const auto igjen = [&] {
    std::error_code e;
    std::size_t n = 0;
    for (fs::directory_iterator it(bilder, e), slutt; !e && it != slutt; it.increment(e)) ++n;
    return n;
  };
  const std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem);

  // The clean-up goes through the archive's folders in the order a listing of it gives (old folders set
  // aside first, then those of bookmarks that are gone), so the first few old folders of that listing are
  // the first to go; a whole count, now and then, catches a file system that lists in another order.
  struct Vakt {
    std::vector<fs::path> forste;
    std::size_t antall = 0;
  };
  const auto vakt_over = [&] {
    Vakt v;
    std::error_code e;
    for (fs::directory_iterator it(bilder, e), slutt; !e && it != slutt; it.increment(e)) {
      ++v.antall;
      if (v.forste.size() < 32 && it->path().filename().string().find(".old-") != std::string::npos)
        v.forste.push_back(it->path());
    }
    return v;
  };
  // Waits until a folder of `v` has gone; when it saw that, or none when it did not within `frist`.
  const auto vent_paa_forste_borte = [&](const Vakt& v,
                                         std::chrono::seconds frist) -> std::optional<Klokke::time_point> {
    const auto slutt = Klokke::now() + frist;
    auto neste_telling = Klokke::now();
    while (Klokke::now() < slutt) {
      for (const fs::path& m : v.forste) {
        std::error_code e;
        if (!fs::exists(m, e) && !e) return Klokke::now();
      }
      if (Klokke::now() >= neste_telling) {
        if (igjen() < v.antall) return Klokke::now();
        neste_telling = Klokke::now() + 250ms;
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  };
  const auto vent_paa_fil = [&](const fs::path& f,
                                std::chrono::seconds frist) -> std::optional<Klokke::time_point> {
    const auto slutt = Klokke::now() + frist;
    while (Klokke::now() < slutt) {
      if (fs::exists(f)) return Klokke::now();
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  };

  // A library whose bookmarks are all gone: the database shows each of them made and removed, so the
  // clean-up takes their picture folders for orphans.
  constexpr int BOKMERKER = 300;
  {
    auto db = tarvo::BokmerkeDb::aapne(mappe / "bokmerker.db");
    ASSERT_TRUE(db) << db.error();
    for (int id = 1; id <= BOKMERKER; ++id) {
      ASSERT_TRUE((*db)->legg_til(std::nullopt, "https://" + std::to_string(id) + ".example/", "", ""));
      ASSERT_TRUE((*db)->fjern(id));
    }
  }

  // The time per folder: a sample of the same shape beside the archive, each folder removed as the
  // clean-up removes it (for a second at most on a slow disk; the rest of the sample goes untimed).
  constexpr int PROEVE = 2000;
  const fs::path proeve = hjem.sti() / "proeve";
  const auto laget = Klokke::now();
  for (int k = 1; k <= PROEVE; ++k) lag_mappe(proeve / std::to_string(k));
  const double lag_per_mappe = sekunder(Klokke::now() - laget) / PROEVE;
  const auto fjernet = Klokke::now();
  int fjernede = 0;
  while (fjernede < PROEVE && Klokke::now() - fjernet < 1s) {
    std::error_code e;
    fs::remove_all(proeve / std::to_string(++fjernede), e);
  }
  const double fjern_per_mappe = sekunder(Klokke::now() - fjernet) / fjernede;
  fs::remove_all(proeve);

  // The time a quit takes to stop the clean-up: a run of the browser with a few hundred old folders, quit
  // as soon as one of them is seen to go, until its loop has ended (the clean-up stops right after).
  for (int k = 1; k <= 300; ++k) lag_mappe(bilder / (std::to_string(k) + ".old-proeve"));
  double forsinkelse = 0;
  {
    const Vakt v = vakt_over();
    const std::string feil0 = (hjem.sti() / "feil0.txt").string();
    const pid_t pid = start(miljo, feil0);
    ASSERT_GT(pid, 0);
    const auto sett = vent_paa_forste_borte(v, 60s);
    if (sett) std::ofstream(avslutt) << "";
    const auto slutt = sett ? vent_paa_fil(loekka_slutt, 60s) : std::nullopt;
    const int kode = vent_paa_slutt(pid, 60s);
    ASSERT_TRUE(sett && slutt) << "the measuring run's clean-up or quit was not seen:\n"
                               << tarvo::e2e::les_fil(feil0);
    ASSERT_EQ(kode, 0) << tarvo::e2e::les_fil(feil0);
    forsinkelse = sekunder(*slutt - *sett);
    fs::remove(loekka_slutt);
  }
  // What the measuring run left of its sample goes, so that the count below is the case's own.
  std::vector<fs::path> rest;
  for (const auto& f : fs::directory_iterator(bilder)) rest.push_back(f.path());
  for (const fs::path& f : rest) fs::remove_all(f);

  // Leftovers the clean-up would need twenty times that to remove; within what this case can make and
  // remove again in reasonable time (at most about a minute's removal at the speed measured).
  constexpr std::size_t MINST = 3500, HOYST = 150000;
  const std::size_t behov = static_cast<std::size_t>(20 * forsinkelse / fjern_per_mappe) + 1;
  const std::size_t hoyst = std::max(MINST, std::min(HOYST, static_cast<std::size_t>(60 / fjern_per_mappe)));
  const std::size_t gamle = std::clamp(behov, MINST, hoyst);
  std::printf(
      "[ figure ] %.0f us to make and %.0f us to remove a folder; a quit stopped the clean-up %.3f s "
      "after a folder was seen to go: %zu folders for 20 times that (%zu needed)\n",
      lag_per_mappe * 1e6, fjern_per_mappe * 1e6, forsinkelse, gamle, behov);
  // The folders the gone bookmarks left, and the bulk: old folders set aside by swaps that never finished.
  for (int id = 1; id <= BOKMERKER; ++id) lag_mappe(bilder / std::to_string(id));
  for (std::size_t k = 1; k <= gamle; ++k) lag_mappe(bilder / (std::to_string(k) + ".old-gammel"));
  const std::size_t alle = gamle + BOKMERKER;

  // The first quits as soon as its clean-up is seen under way; once its loop has ended (it can no longer
  // take a start over), a second start comes at once.
  const Vakt vakt = vakt_over();
  ASSERT_EQ(vakt.antall, alle);
  const std::string feil1 = (hjem.sti() / "feil1.txt").string();
  const pid_t forste = start(miljo, feil1);
  ASSERT_GT(forste, 0);
  const auto sett = vent_paa_forste_borte(vakt, 60s);
  if (sett) std::ofstream(avslutt) << "";
  const auto loekka = sett ? vent_paa_fil(loekka_slutt, 60s) : std::nullopt;
  if (!loekka) drep(forste, SIGKILL);
  ASSERT_TRUE(sett) << "the first start's clean-up was not seen under way:\n" << tarvo::e2e::les_fil(feil1);
  ASSERT_TRUE(loekka) << "the first did not end its loop on the quit:\n" << tarvo::e2e::les_fil(feil1);
  const std::string feil2 = (hjem.sti() / "feil2.txt").string();
  const pid_t andre = start(miljo, feil2);
  ASSERT_GT(andre, 0);
  // The case's own footing, not the program's: the clean-up still had work when the quit came.
  const std::size_t ved_avslutning = igjen();
  if (ved_avslutning == 0) {
    drep(forste, SIGKILL);
    drep(andre, SIGKILL);
    FAIL() << "the clean-up was done before the first's loop ended, " << sekunder(*loekka - *sett)
           << " s after it was seen under way (in the measuring run " << forsinkelse
           << " s); the case needs more leftovers";
  }
  int status = 0;
  bool forste_slutt = false, ved_siden = false;
  std::size_t ved_slutt = 0;
  const auto frist = *loekka + 60s;
  while (Klokke::now() < frist) {
    // Looked at before the first is asked whether it has ended: a second start that runs while this
    // look finds the first still there ran beside it.
    const bool andre_kjorer = tarvo::e2e::les_fil(feil2).find("[adblock]") != std::string::npos;
    if (::waitpid(forste, &status, WNOHANG) == forste) {
      forste_slutt = true;
      ved_slutt = igjen();
      break;
    }
    if (andre_kjorer) ved_siden = true;
    std::this_thread::sleep_for(20ms);
  }
  const double slutt_s = sekunder(Klokke::now() - *loekka);
  if (!forste_slutt) drep(forste, SIGKILL);
  ASSERT_TRUE(forste_slutt) << "the first did not end within 60 s of its loop:\n"
                            << tarvo::e2e::les_fil(feil1);
  std::printf(
      "[ figure ] its loop ended %.3f s after the clean-up was seen under way, with %zu of %zu "
      "leftover folders; the process ended %.2f s later with %zu left\n",
      sekunder(*loekka - *sett), ved_avslutning, alle, slutt_s, ved_slutt);
  EXPECT_FALSE(ved_siden) << "the second start ran while the first had not ended:\n"
                          << tarvo::e2e::les_fil(feil2);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tarvo::e2e::les_fil(feil1);
  // Cut short, not finished: the quit did not wait for the clean-up.
  EXPECT_GT(ved_slutt, 0u);

  // The second comes up on its own and its clean-up removes the rest: however slow the disk is now, as long
  // as folders keep going (half a minute without one gone is a clean-up that stopped).
  const bool oppe = vent_til([&] { return vinduer(andre) >= 1; }, 60s, 200ms);
  bool tomt = false;
  if (oppe) {
    std::size_t sist = igjen();
    auto sist_borte = Klokke::now();
    const auto grense = sist_borte + 300s;
    while (sist > 0 && Klokke::now() < grense && Klokke::now() - sist_borte < 30s) {
      std::this_thread::sleep_for(200ms);
      if (const std::size_t n = igjen(); n < sist) {
        sist = n;
        sist_borte = Klokke::now();
      }
    }
    tomt = sist == 0;
  }
  const bool kjorer = ::waitpid(andre, nullptr, WNOHANG) == 0;
  const std::size_t til_slutt = igjen();
  drep(andre, SIGKILL);
  EXPECT_TRUE(oppe && kjorer) << "the second start did not come up after the first ended:\n"
                              << tarvo::e2e::les_fil(feil2);
  EXPECT_TRUE(tomt) << til_slutt << " leftover folders still there:\n" << tarvo::e2e::les_fil(feil2);
}

// Without XDG_RUNTIME_DIR the socket's only fixed place is {tmp}/tarvonett-{uid}. Whatever another user
// puts there before the browser starts (a folder of theirs, a file, a link to a folder of this user's), the
// second start still gives the running browser a new window and ends with 0, and nothing is written
// through what was planted.
TEST(EnInstans, EtPlantetNavnITempMappenStopperIkkeAndreStart) {
  namespace fs = std::filesystem;
  struct Tilfelle {
    const char* navn;
    std::function<bool(const fs::path& fast, const fs::path& annet)> plant;
  };
  const Tilfelle tilfeller[] = {
      {"another user's folder",
       [](const fs::path& fast, const fs::path&) {
         return ::mkdir(fast.c_str(), 0777) == 0 && ::chmod(fast.c_str(), 0777) == 0 &&
                ::chown(fast.c_str(), 65534, 65534) == 0;
       }},
      {"a file",
       [](const fs::path& fast, const fs::path&) { return static_cast<bool>(std::ofstream(fast) << "x"); }},
      {"a link to a private folder of the user's",
       [](const fs::path& fast, const fs::path& annet) {
         return ::mkdir(annet.c_str(), 0700) == 0 && ::symlink(annet.c_str(), fast.c_str()) == 0;
       }},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.navn);
    const tarvo::e2e::TempHjem hjem("tarvo-en-instans-tmp");
    ASSERT_TRUE(hjem.ok());
    const fs::path tmp = hjem.sti() / "tmp";
    fs::create_directories(tmp);
    const fs::path fast = tmp / ("tarvonett-" + std::to_string(::geteuid()));
    const fs::path annet = hjem.sti() / "annet";
    ASSERT_TRUE(t.plant(fast, annet)) << std::strerror(errno);
    const auto plantet = [&] {
      std::error_code e;
      std::string ut = std::to_string(static_cast<int>(fs::symlink_status(fast, e).type()));
      for (const fs::path& p : {fast, annet}) {
        for (fs::recursive_directory_iterator it(p, e), slutt; !e && it != slutt; it.increment(e))
          ut += " " + it->path().string();
      }
      return ut;
    };
    const std::string for_start = plantet();
    // No XDG_RUNTIME_DIR (the user's environment has no XDG_ variable of the test's), the temp folder ours.
    std::vector<std::string> miljo = tarvo::e2e::brukermiljo(hjem, {"TMPDIR="});
    miljo.push_back("TMPDIR=" + tmp.string());
    ASSERT_EQ(std::count_if(miljo.begin(), miljo.end(),
                            [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); }),
              0);

    const std::string feil1 = (hjem.sti() / "feil1.txt").string();
    const Kjorende forste = start_og_vent(TARVO_EN_INSTANS_KJORING, miljo, feil1);
    ASSERT_GT(forste.pid, 0) << "the first start did not come up:\n" << tarvo::e2e::les_fil(feil1);
    const fs::path mappe = hjem.sti() / "data" / "no.tarvo.browser";
    const fs::path sokkel = notert_sokkel(mappe);
    EXPECT_EQ(sokkel.parent_path().parent_path(), tmp) << sokkel;
    EXPECT_NE(sokkel.parent_path(), fast);

    const std::string feil2 = (hjem.sti() / "feil2.txt").string();
    EXPECT_EQ(vent_paa_slutt(start(miljo, feil2), 60s), 0) << tarvo::e2e::les_fil(feil2);
    EXPECT_TRUE(vent_til([&] { return vinduer(forste.pid) > forste.vinduer; }, 30s, 200ms))
        << "the running browser opened no window:\n"
        << tarvo::e2e::les_fil(feil1);
    EXPECT_EQ(tarvo::e2e::les_fil(feil1).find("cannot listen"), std::string::npos)
        << tarvo::e2e::les_fil(feil1);
    EXPECT_EQ(plantet(), for_start) << "something was written through what was planted";
    drep(forste.pid, SIGKILL);
  }
}

}  // namespace
