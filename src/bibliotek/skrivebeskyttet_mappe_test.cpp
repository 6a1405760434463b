// A data folder the user cannot write (a read-only mount, or a folder without write permission): the
// program still lists the bookmarks and the history stored there, says once per database that it opened
// it read-only, and every command that writes answers with the database's own error.
//
// The folder is made read-only for real. Tests often run as root, for whom permissions deny nothing, so
// there the folder is mounted read-only onto itself in a private mount namespace of a child process; for
// another user the child takes the write permission away. The child runs the program on the headless
// shell and reports what the pages got; the test skips only when neither condition can be made.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "src/bibliotek/bokmerker.hpp"
#include "src/bibliotek/historikk.hpp"
#include "src/testing/fane_testkit.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::FaneMiljo;

constexpr int KAN_IKKE_LAGES = 77;

// The program started in `mappe` as its application folder (the setup hook opens both databases there);
// `logg` keeps the two databases' lines of the start.
struct Program {
  explicit Program(const fs::path& mappe) {
    EXPECT_TRUE(m.app().manage(test::lag_test_motor()));
    m.d->set_app_data_dir(mappe.string());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(m.oppsett().has_value());
    std::istringstream alle(::testing::internal::GetCapturedStderr());
    for (std::string linje; std::getline(alle, linje);) {
      if (linje.starts_with("[bokmerker]") || linje.starts_with("[historikk]")) logg.push_back(linje);
    }
  }
  std::string kall(std::string_view kommando, std::string json = "{}") {
    return m.kall("main-chrome", kommando, std::move(json));
  }
  FaneMiljo m;
  nlohmann::json logg = nlohmann::json::array();
};

// Makes `mappe` unwritable for this process and checks that it is: a read-only bind mount onto itself in a
// mount namespace of its own (root), or no write permission (other users).
bool gjor_skrivebeskyttet(const fs::path& mappe) {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount(mappe.c_str(), mappe.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    if (::mount(nullptr, mappe.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return false;
  } else if (::chmod(mappe.c_str(), 0555) != 0) {
    return false;
  }
  const fs::path prove = mappe / "skrivbar";
  if (std::FILE* f = std::fopen(prove.c_str(), "w")) {
    std::fclose(f);
    fs::remove(prove);
    return false;
  }
  return true;
}

TEST(SkrivebeskyttetMappe, BibliotekOgHistorikkListesOgSkrivingSvarerMedDatabasensFeil) {
  std::string mal = (fs::temp_directory_path() / "tarvo-skrivebeskyttet-XXXXXX").string();
  const fs::path mappe = ::mkdtemp(mal.data());
  {
    // A library and a history written the ordinary way, then the program ends (both files closed, their
    // logs folded in and removed).
    Program p(mappe);
    ASSERT_EQ(p.kall("lag_gruppe", R"({"navn":"Reise"})").substr(0, 3), "ok:");
    ASSERT_EQ(p.kall("legg_til_bokmerke",
                     R"({"gruppeId":1,"url":"https://fjord.example/","tittel":"Fjorden","favicon":""})")
                  .substr(0, 3),
              "ok:");
    auto historikk = finn_historikk_db(p.m.app());
    ASSERT_NE(historikk, nullptr);
    ASSERT_TRUE(historikk->logg_besok("https://besokt.example/", "Besøkt"));
  }
  ASSERT_FALSE(fs::exists(mappe / "bokmerker.db-wal"));

  int ror[2];
  ASSERT_EQ(::pipe(ror), 0);
  const pid_t barn = ::fork();
  ASSERT_GE(barn, 0);
  if (barn == 0) {
    ::close(ror[0]);
    if (!gjor_skrivebeskyttet(mappe)) ::_exit(KAN_IKKE_LAGES);
    nlohmann::json svar;
    {
      Program p(mappe);
      svar["logg"] = p.logg;
      for (const char* k : {"hent_grupper", "hent_alle_bokmerker", "hent_historikk", "historikk_stat"})
        svar[k] = p.kall(k);
      svar["er_bokmerket"] = p.kall("er_bokmerket", R"({"url":"https://fjord.example/"})");
      svar["hent_gruppe_bokmerker"] = p.kall("hent_gruppe_bokmerker", R"({"gruppeId":1})");
      svar["lag_gruppe"] = p.kall("lag_gruppe", R"({"navn":"Ny"})");
      svar["omdop_gruppe"] = p.kall("omdop_gruppe", R"({"id":1,"navn":"Annet"})");
      svar["legg_til_bokmerke"] = p.kall(
          "legg_til_bokmerke", R"({"gruppeId":1,"url":"https://ny.example/","tittel":"Ny","favicon":""})");
      svar["fjern_bokmerke"] = p.kall("fjern_bokmerke", R"({"id":1})");
      svar["fjern_historikk"] = p.kall("fjern_historikk", R"({"id":1})");
      svar["tom_historikk_eldre"] = p.kall("tom_historikk_eldre", R"({"cutoffMs":0})");
      svar["etterpaa"] = p.kall("hent_alle_bokmerker");
      svar["historikk_etterpaa"] = p.kall("hent_historikk");
    }
    const std::string tekst = svar.dump();
    (void)!::write(ror[1], tekst.data(), tekst.size());
    ::close(ror[1]);
    ::_exit(0);
  }
  ::close(ror[1]);
  std::string tekst;
  char buf[4096];
  for (ssize_t n; (n = ::read(ror[0], buf, sizeof buf)) > 0;) tekst.append(buf, static_cast<std::size_t>(n));
  ::close(ror[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(barn, &status, 0), barn);
  ::chmod(mappe.c_str(), 0755);
  const bool hoppet = WIFEXITED(status) && WEXITSTATUS(status) == KAN_IKKE_LAGES;
  if (!hoppet) {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  // The files are as they were: nothing was written, nothing left beside them.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(mappe / "bokmerker.db-wal"));
  EXPECT_FALSE(fs::exists(mappe / "historikk.db-wal"));
  fs::remove_all(mappe, ec);
  if (hoppet) GTEST_SKIP() << "no read-only folder can be made here";

  const auto svar = nlohmann::json::parse(tekst);
  const std::string bm_sti = (mappe / "bokmerker.db").string();
  const std::string h_sti = (mappe / "historikk.db").string();
  EXPECT_EQ(svar["logg"],
            nlohmann::json::parse(R"([")" "[historikk] DB åpnet skrivebeskyttet: " + h_sti + R"(",")" +
                                  "[bokmerker] DB åpnet skrivebeskyttet: " + bm_sti + R"("])"))
      << svar["logg"].dump();
  // Every listing works.
  const auto liste = [&](const char* k) { return nlohmann::json::parse(svar[k].get<std::string>().substr(3)); };
  ASSERT_EQ(svar["hent_grupper"].get<std::string>().substr(0, 3), "ok:") << svar["hent_grupper"];
  EXPECT_EQ(liste("hent_grupper"), nlohmann::json::parse(R"([{"id":1,"navn":"Reise","antall":1}])"));
  ASSERT_EQ(svar["hent_alle_bokmerker"].get<std::string>().substr(0, 3), "ok:") << svar["hent_alle_bokmerker"];
  ASSERT_EQ(liste("hent_alle_bokmerker").size(), 1u);
  EXPECT_EQ(liste("hent_alle_bokmerker")[0]["url"], "https://fjord.example/");
  EXPECT_EQ(liste("hent_gruppe_bokmerker").size(), 1u);
  EXPECT_EQ(svar["er_bokmerket"], "ok:true");
  ASSERT_EQ(svar["hent_historikk"].get<std::string>().substr(0, 3), "ok:") << svar["hent_historikk"];
  ASSERT_EQ(liste("hent_historikk").size(), 1u);
  EXPECT_EQ(liste("hent_historikk")[0]["url"], "https://besokt.example/");
  EXPECT_EQ(liste("historikk_stat")["antall"], 1);
  // Every write answers with the database's error and changes nothing.
  const std::string skrivefeil = R"(err:"attempt to write a readonly database")";
  for (const char* k : {"lag_gruppe", "omdop_gruppe", "legg_til_bokmerke", "fjern_bokmerke", "fjern_historikk",
                        "tom_historikk_eldre"}) {
    EXPECT_EQ(svar[k], skrivefeil) << k;
  }
  EXPECT_EQ(svar["etterpaa"], svar["hent_alle_bokmerker"]);
  EXPECT_EQ(svar["historikk_etterpaa"], svar["hent_historikk"]);
}

}  // namespace
}  // namespace tarvo
