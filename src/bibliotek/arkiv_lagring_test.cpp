#include "src/bibliotek/arkiv_lagring.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include "src/bibliotek/bokmerker_cmd.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

struct Mappe {
  Mappe() {
    std::string mal = (fs::temp_directory_path() / "tarvo-arkiv-lagring-XXXXXX").string();
    sti = ::mkdtemp(mal.data());
  }
  ~Mappe() {
    std::error_code feil;
    fs::remove_all(sti, feil);
  }
  fs::path sti;
};

void skriv(const fs::path& fil, std::string_view tekst) {
  fs::create_directories(fil.parent_path());
  std::ofstream(fil, std::ios::binary) << tekst;
}

std::string les(const fs::path& fil) {
  std::ifstream inn(fil, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(inn)), std::istreambuf_iterator<char>());
}

std::shared_ptr<BokmerkeDb> aapne(const fs::path& app) {
  auto db = BokmerkeDb::aapne(app / "bokmerker.db");
  EXPECT_TRUE(db) << db.error();
  return db ? *db : nullptr;
}

// What the archive holds: every entry under arkiv_bilder with the content of each picture (a marker, which
// a kill right after the rename can leave in the bookmark's folder, is no picture and is not listed).
std::map<std::string, std::string> arkivet(const fs::path& app) {
  std::map<std::string, std::string> ut;
  std::error_code feil;
  if (!fs::exists(app / "arkiv_bilder", feil)) return ut;
  for (const auto& e : fs::recursive_directory_iterator(app / "arkiv_bilder")) {
    const std::string navn = fs::relative(e.path(), app / "arkiv_bilder").string();
    if (e.path().filename() == ARKIV_MERKE) continue;
    ut[navn] = e.is_directory() ? "" : les(e.path());
  }
  return ut;
}

// A snapshot of `antall` pictures and the folder as the program leaves it once that snapshot is stored.
std::string markdown_med(const std::string& slag, int antall) {
  std::string md = slag + " artikkel\n";
  for (int n = 0; n < antall; ++n) md += "![](tarvo-bilde:" + std::to_string(n) + ")\n";
  return md;
}
std::map<std::string, std::string> mappe_med(std::int64_t id, const std::string& slag, int antall) {
  std::map<std::string, std::string> ut;
  if (antall == 0) return ut;
  ut[std::to_string(id)] = "";
  for (int n = 0; n < antall; ++n) {
    ut[std::to_string(id) + "/" + std::to_string(n) + ".jpg"] = slag + " bilde " + std::to_string(n);
  }
  return ut;
}

// A staging folder filled as the downloads fill it.
LagredeBilder mellomlager(const fs::path& app, std::int64_t id, const std::string& slag, int antall) {
  fs::create_directories(app / "arkiv_bilder");
  std::string mal = (app / "arkiv_bilder" / (std::to_string(id) + ".tmp-XXXXXX")).string();
  const fs::path mappe = ::mkdtemp(mal.data());
  for (int n = 0; n < antall; ++n) {
    skriv(mappe / (std::to_string(n) + ".jpg"), slag + " bilde " + std::to_string(n));
  }
  return {markdown_med(slag, antall), mappe};
}

constexpr int FULLFORT = 4;

bool samme_steg(const Steg& a, const Steg& b) { return a.lagring == b.lagring && a.bytte == b.bytte; }

// A run killed at each moment of storing a bookmark's first snapshot and of replacing one: the child process
// stores the snapshot and ends with _exit right after the chosen step, as a kill would end it there (its
// files and the database's committed state stay as they are). The next start's clean-up then shows either
// the snapshot before with all its pictures, or the new one with all of its own, and leaves nothing else.
TEST(ArkivLagring, AKillAtAnyStepLeavesTheOldOrTheNewSnapshotWithAllItsPictures) {
  struct Drap {
    const char* navn;
    std::optional<Steg> etter;  // none: killed while the pictures were still being fetched
    bool ny;                    // the new snapshot is the one to show
  };
  const Drap drap[] = {
      {"while fetching", std::nullopt, false},
      {"after the marker", Steg{LagringsSteg::merket, std::nullopt}, false},
      {"after the store", Steg{LagringsSteg::lagret, std::nullopt}, true},
      {"after the old folder's name was made", Steg{LagringsSteg::bytte, ByttSteg::gammel_reservert}, true},
      {"after the old folder was set aside", Steg{LagringsSteg::bytte, ByttSteg::gammel_flyttet}, true},
      {"after the new folder was renamed in", Steg{LagringsSteg::bytte, ByttSteg::ny_flyttet}, true},
      {"after the old folder was removed", Steg{LagringsSteg::bytte, ByttSteg::gammel_fjernet}, true},
      {"after the last look-up", Steg{LagringsSteg::sjekket, std::nullopt}, true},
  };
  struct Lagring {
    const char* navn;
    int gamle_bilder;  // -1: the bookmark has no snapshot yet
    int nye_bilder;
  };
  const Lagring lagringer[] = {
      {"a first snapshot", -1, 25},
      {"a replacement", 3, 25},
      {"a replacement without pictures", 3, 0},
      {"a replacement of one without pictures", 0, 2},
  };
  for (const Lagring& l : lagringer) {
    for (const Drap& d : drap) {
      const std::string navn = std::string(l.navn) + ", killed " + d.navn;
      Mappe m;
      {
        auto db = aapne(m.sti);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->legg_til(std::nullopt, "https://a.example/", "A", ""));
        if (l.gamle_bilder >= 0) {
          ASSERT_TRUE(db->sett_snapshot(1, markdown_med("gammel", l.gamle_bilder), 1000));
          for (const auto& [sti, innhold] : mappe_med(1, "gammel", l.gamle_bilder)) {
            if (!innhold.empty()) skriv(m.sti / "arkiv_bilder" / sti, innhold);
          }
        }
      }
      const LagredeBilder bilder = mellomlager(m.sti, 1, "ny", l.nye_bilder);
      const pid_t barn = ::fork();
      ASSERT_GE(barn, 0);
      if (barn == 0) {
        if (!d.etter) ::_exit(0);
        auto db = BokmerkeDb::aapne(m.sti / "bokmerker.db");
        if (!db) ::_exit(3);
        (void)lagre_snapshot_i(m.sti, **db, 1, bilder, 2000, [&](Steg s) {
          if (samme_steg(s, *d.etter)) ::_exit(0);
        });
        ::_exit(FULLFORT);  // this store has no such step (no old folder, no pictures)
      }
      int status = 0;
      ASSERT_EQ(::waitpid(barn, &status, 0), barn);
      ASSERT_TRUE(WIFEXITED(status)) << navn;
      ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == FULLFORT) << navn;
      const bool ny = d.ny || WEXITSTATUS(status) == FULLFORT;

      // The next start.
      auto db = aapne(m.sti);
      ASSERT_TRUE(db);
      rydd_arkiv_bilder_i(m.sti, *db);
      const auto snapshot = db->hent_snapshot(1);
      ASSERT_TRUE(snapshot) << navn;
      if (ny) {
        ASSERT_TRUE(*snapshot) << navn;
        EXPECT_EQ((*snapshot)->markdown, markdown_med("ny", l.nye_bilder)) << navn;
        EXPECT_EQ(arkivet(m.sti), mappe_med(1, "ny", l.nye_bilder)) << navn;
      } else if (l.gamle_bilder < 0) {
        EXPECT_FALSE(*snapshot) << navn;
        EXPECT_EQ(arkivet(m.sti), (std::map<std::string, std::string>{})) << navn;
      } else {
        ASSERT_TRUE(*snapshot) << navn;
        EXPECT_EQ((*snapshot)->markdown, markdown_med("gammel", l.gamle_bilder)) << navn;
        EXPECT_EQ(arkivet(m.sti), mappe_med(1, "gammel", l.gamle_bilder)) << navn;
      }
    }
  }
}

// A bookmark removed while its snapshot is being stored (by the command, which deletes the row and then the
// folder) keeps no folder, wherever in the store the removal falls; the snapshot's text is not stored for
// it either.
TEST(ArkivLagring, ABookmarkRemovedDuringTheStoreKeepsNoFolder) {
  const Steg punkter[] = {
      {LagringsSteg::merket, std::nullopt},
      {LagringsSteg::lagret, std::nullopt},
      {LagringsSteg::bytte, ByttSteg::gammel_reservert},
      {LagringsSteg::bytte, ByttSteg::gammel_flyttet},
      {LagringsSteg::bytte, ByttSteg::ny_flyttet},
  };
  for (const Steg& punkt : punkter) {
    const std::string navn = "removed at step " + std::to_string(static_cast<int>(punkt.lagring)) + "/" +
                             std::to_string(punkt.bytte ? static_cast<int>(*punkt.bytte) : -1);
    Mappe m;
    auto db = aapne(m.sti);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->legg_til(std::nullopt, "https://a.example/", "A", ""));
    ASSERT_TRUE(db->sett_snapshot(1, markdown_med("gammel", 2), 1000));
    for (const auto& [sti, innhold] : mappe_med(1, "gammel", 2)) {
      if (!innhold.empty()) skriv(m.sti / "arkiv_bilder" / sti, innhold);
    }
    const LagredeBilder bilder = mellomlager(m.sti, 1, "ny", 3);
    ASSERT_TRUE(lagre_snapshot_i(m.sti, *db, 1, bilder, 2000, [&](Steg s) {
      if (!samme_steg(s, punkt)) return;
      ASSERT_TRUE(db->fjern(1));
      fjern_arkiv_bilder_i(m.sti, 1);
    })) << navn;
    EXPECT_EQ(arkivet(m.sti), (std::map<std::string, std::string>{})) << navn;
    EXPECT_FALSE(fs::exists(m.sti / "arkiv_bilder" / "1")) << navn;
  }
}

// Two stores of one bookmark at once, the second made in the middle of the first (after the first's text
// is stored, before its swap): the text that stays and the pictures that stay are one store's.
TEST(ArkivLagring, TwoStoresAtOnceLeaveOneStoresTextWithItsOwnPictures) {
  Mappe m;
  auto db = aapne(m.sti);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->legg_til(std::nullopt, "https://a.example/", "A", ""));
  const LagredeBilder forste = mellomlager(m.sti, 1, "forste", 2);
  const LagredeBilder andre = mellomlager(m.sti, 1, "andre", 3);
  std::promise<void> andre_ferdig;
  std::future<void> andre_ferdig_f = andre_ferdig.get_future();
  std::thread andre_lagring;
  ASSERT_TRUE(lagre_snapshot_i(m.sti, *db, 1, forste, 2000, [&](Steg s) {
    if (!samme_steg(s, {LagringsSteg::lagret, std::nullopt})) return;
    andre_lagring = std::thread([&] {
      EXPECT_TRUE(lagre_snapshot_i(m.sti, *db, 1, andre, 3000));
      andre_ferdig.set_value();
    });
    // Room for the second store to run to its end here, in the middle of the first, if nothing stops it.
    (void)andre_ferdig_f.wait_for(std::chrono::milliseconds(500));
  }));
  andre_lagring.join();
  const auto snapshot = db->hent_snapshot(1);
  ASSERT_TRUE(snapshot && *snapshot);
  if ((*snapshot)->markdown == markdown_med("andre", 3)) {
    EXPECT_EQ(arkivet(m.sti), mappe_med(1, "andre", 3));
  } else {
    EXPECT_EQ((*snapshot)->markdown, markdown_med("forste", 2));
    EXPECT_EQ(arkivet(m.sti), mappe_med(1, "forste", 2));
  }
}

// A store that cannot be written keeps the old snapshot and its pictures and leaves no staging folder.
TEST(ArkivLagring, AFailedStoreKeepsTheOldSnapshotAndItsPictures) {
  Mappe m;
  auto db = aapne(m.sti);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->legg_til(std::nullopt, "https://a.example/", "A", ""));
  ASSERT_TRUE(db->sett_snapshot(1, markdown_med("gammel", 2), 1000));
  for (const auto& [sti, innhold] : mappe_med(1, "gammel", 2)) {
    if (!innhold.empty()) skriv(m.sti / "arkiv_bilder" / sti, innhold);
  }
  const LagredeBilder bilder = mellomlager(m.sti, 1, "ny", 3);
  // The marker cannot be written: its name is taken by a folder.
  fs::create_directories(*bilder.mellomlager / ARKIV_MERKE);
  EXPECT_FALSE(lagre_snapshot_i(m.sti, *db, 1, bilder, 2000));
  EXPECT_EQ(arkivet(m.sti), mappe_med(1, "gammel", 2));
  EXPECT_EQ((*db->hent_snapshot(1))->markdown, markdown_med("gammel", 2));
}

// The start's clean-up removes only the program's own leftovers: staging folders the database does not
// name, old folders set aside, and the folders of bookmarks that are gone. Look-alikes stay.
TEST(ArkivLagring, TheStartsCleanUpRemovesOnlyTheProgramsLeftovers) {
  Mappe m;
  auto db = aapne(m.sti);
  ASSERT_TRUE(db);
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(db->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
  }
  // Bookmarks 5 and 6 were removed (one on its own, one with its group) just before a kill.
  ASSERT_TRUE(db->fjern(5));
  ASSERT_TRUE(db->fjern(6));
  const fs::path rot = m.sti / "arkiv_bilder";
  const std::vector<std::string> borte = {
      "5",
      "6",              // bookmarks that are gone
      "12.old-Ab3xYz",  // an old folder set aside
      "12.tmp-Qw3rty",  // a staging folder without a marker
      "9.tmp-Qw3rty",   // a staging folder whose marker names another snapshot
      "5.tmp-Zx9Yw8",   // a staging folder of a bookmark that is gone
      "99.old-aaaaaa",
  };
  const std::vector<std::string> blir = {
      "12",          // a living bookmark's folder
      "12.old",      // not the form a swap leaves
      "12.old-abc",  // not six letters or digits
      "12.old-Ab3xYz7",
      "12.old-Ab3.yz",
      "12.gammel-Ab3xYz",
      "13",             // an id the database never gave: another database's bookmark
      "13.tmp-Qw3rty",  // the same, in a staging folder
      "007",            // not an id as the program writes it
      "+7",
      "-0",
      "-5",  // no id the database gives
      "-2.tmp-000000",
      "0",
      "99999999999999999999",  // past 64 bits
      "bilder",                // not numeric
      "x.tmp-Qw3rty",
  };
  for (const auto& n : borte) skriv(rot / n / "0.jpg", "x");
  for (const auto& n : blir) skriv(rot / n / "0.jpg", "x");
  skriv(rot / "9.tmp-Qw3rty" / ARKIV_MERKE, arkiv_merke("en annen", 5));
  // A file named like a leftover folder is no folder of the program's.
  skriv(rot / "7.old-Ab3xYz", "x");
  // The next start opens the file the run before made.
  db.reset();
  db = aapne(m.sti);
  ASSERT_TRUE(db);
  rydd_arkiv_bilder_i(m.sti, *db);
  for (const auto& n : borte) EXPECT_FALSE(fs::exists(rot / n)) << n;
  for (const auto& n : blir) EXPECT_TRUE(fs::exists(rot / n / "0.jpg")) << n;
  EXPECT_TRUE(fs::exists(rot / "7.old-Ab3xYz"));
}

// A clean-up stopped (the program quits) leaves the folders whole for the next one, which removes them (the
// stop in the middle of a clean-up is in the end-to-end test of a quit with many leftovers).
TEST(ArkivLagring, AStoppedCleanUpLeavesTheRestForTheNext) {
  Mappe m;
  const fs::path rot = m.sti / "arkiv_bilder";
  // The folders of 200 bookmarks that are gone, three pictures each; the database shows them removed.
  {
    auto laget = aapne(m.sti);
    ASSERT_TRUE(laget);
    for (int id = 1; id <= 200; ++id) {
      ASSERT_TRUE(laget->legg_til(std::nullopt, "https://" + std::to_string(id) + ".example/", "", ""));
      ASSERT_TRUE(laget->fjern(id));
      for (int b = 0; b < 3; ++b) skriv(rot / std::to_string(id) / (std::to_string(b) + ".jpg"), "x");
    }
  }
  auto db = aapne(m.sti);
  ASSERT_TRUE(db);
  const auto igjen = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(rot)) {
      // A folder is there whole or not at all.
      std::size_t bilder = 0;
      for ([[maybe_unused]] const auto& b : fs::directory_iterator(e.path())) ++bilder;
      EXPECT_EQ(bilder, 3u) << e.path();
      ++n;
    }
    return n;
  };
  std::stop_source stopp;
  stopp.request_stop();
  rydd_arkiv_bilder_i(m.sti, *db, stopp.get_token());
  EXPECT_EQ(igjen(), 200u);
  rydd_arkiv_bilder_i(m.sti, *db);
  EXPECT_EQ(igjen(), 0u);
}

// A folder goes only when the database shows its bookmark once existed and is gone: a start on a database
// made anew (the file moved away or lost), on an older copy, or on one put back, keeps every picture of a
// bookmark it does not know, and the database put back finds its snapshots whole.
TEST(ArkivLagring, AFolderGoesOnlyWhenTheDatabaseShowsItsBookmarkIsGone) {
  const std::string md = markdown_med("lagret", 2);
  // The library: bookmarks 1 to 6, each with a snapshot of two pictures; 6 was removed (the highest id:
  // SQLite still counts it as given). Bookmark 3 has a store interrupted after its text was stored.
  const auto bibliotek = [&](const fs::path& app) {
    auto db = aapne(app);
    ASSERT_TRUE(db);
    for (int i = 1; i <= 6; ++i) {
      ASSERT_TRUE(db->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
      ASSERT_TRUE(db->sett_snapshot(i, md, 1000 + i));
      for (const auto& [sti, innhold] : mappe_med(i, "lagret", 2))
        if (!innhold.empty()) skriv(app / "arkiv_bilder" / sti, innhold);
    }
    ASSERT_TRUE(db->fjern(6));
    ASSERT_TRUE(db->sett_snapshot(3, markdown_med("ny", 1), 2000));
    skriv(app / "arkiv_bilder" / "3.tmp-Ab3xYz" / "0.jpg", "ny bilde 0");
    skriv(app / "arkiv_bilder" / "3.tmp-Ab3xYz" / ARKIV_MERKE, arkiv_merke(markdown_med("ny", 1), 2000));
  };
  std::map<std::string, std::string> alle;
  for (int i = 1; i <= 5; ++i) alle.merge(mappe_med(i, "lagret", 2));
  std::map<std::string, std::string> med_mellomlager = alle;
  med_mellomlager["3.tmp-Ab3xYz"] = "";
  med_mellomlager["3.tmp-Ab3xYz/0.jpg"] = "ny bilde 0";
  const auto med_6 = [](std::map<std::string, std::string> a) {
    a.merge(mappe_med(6, "lagret", 2));
    return a;
  };

  // The file moved away: the start makes a new, empty database and keeps every folder as it was.
  {
    Mappe m;
    bibliotek(m.sti);
    fs::rename(m.sti / "bokmerker.db", m.sti / "bokmerker.db.flyttet");
    {
      auto db = aapne(m.sti);
      ASSERT_TRUE(db);
      EXPECT_TRUE(db->ny_fil());
      rydd_arkiv_bilder_i(m.sti, *db);
    }
    EXPECT_EQ(arkivet(m.sti), med_6(med_mellomlager));
    // Put back: its snapshots find their pictures (the interrupted store is finished, 6 goes).
    for (const char* fil : {"bokmerker.db", "bokmerker.db-wal", "bokmerker.db-shm"}) fs::remove(m.sti / fil);
    fs::rename(m.sti / "bokmerker.db.flyttet", m.sti / "bokmerker.db");
    auto db = aapne(m.sti);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->ny_fil());
    rydd_arkiv_bilder_i(m.sti, *db);
    auto forventet = alle;
    std::erase_if(forventet, [](const auto& p) { return p.first.starts_with("3"); });
    forventet["3"] = "";
    forventet["3/0.jpg"] = "ny bilde 0";
    EXPECT_EQ(arkivet(m.sti), forventet);
  }
  // An empty file in its place (a sync tool's stand-in): it never gave an id, so nothing is known gone.
  {
    Mappe m;
    bibliotek(m.sti);
    for (const char* fil : {"bokmerker.db-wal", "bokmerker.db-shm"}) fs::remove(m.sti / fil);
    std::ofstream(m.sti / "bokmerker.db", std::ios::trunc).flush();
    auto db = aapne(m.sti);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->ny_fil());
    rydd_arkiv_bilder_i(m.sti, *db);
    EXPECT_EQ(arkivet(m.sti), med_6(med_mellomlager));
  }
  // An older copy that knew bookmarks 1 and 2 only: the folders of 3 to 6 are another database's and stay;
  // a bookmark the copy knew was removed goes.
  {
    Mappe m;
    bibliotek(m.sti);
    const fs::path eldre = m.sti / "eldre";
    fs::create_directories(eldre);
    {
      auto db = aapne(eldre);
      ASSERT_TRUE(db);
      for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(db->legg_til(std::nullopt, "https://" + std::to_string(i) + ".example/", "", ""));
        ASSERT_TRUE(db->sett_snapshot(i, md, 1000 + i));
      }
      ASSERT_TRUE(db->fjern(1));
    }
    for (const char* fil : {"bokmerker.db", "bokmerker.db-wal", "bokmerker.db-shm"}) fs::remove(m.sti / fil);
    fs::rename(eldre / "bokmerker.db", m.sti / "bokmerker.db");
    auto db = aapne(m.sti);
    ASSERT_TRUE(db);
    rydd_arkiv_bilder_i(m.sti, *db);
    auto forventet = med_6(med_mellomlager);
    std::erase_if(forventet, [](const auto& p) { return p.first == "1" || p.first.starts_with("1/"); });
    EXPECT_EQ(arkivet(m.sti), forventet);
  }
}

TEST(ArkivLagring, ArchiveNamesAreReadOnlyInTheProgramsForms) {
  struct Case {
    const char* navn;
    std::optional<std::pair<ArkivNavn::Slag, std::int64_t>> forventet;
  } cases[] = {
      {"12", std::pair{ArkivNavn::Slag::mappe, 12}},
      {"1", std::pair{ArkivNavn::Slag::mappe, 1}},
      {"9223372036854775807", std::pair{ArkivNavn::Slag::mappe, INT64_MAX}},
      {"12.tmp-a1B2c3", std::pair{ArkivNavn::Slag::mellomlager, 12}},
      {"2.old-000000", std::pair{ArkivNavn::Slag::gammel, 2}},
      // The database gives ids from 1 up, written without sign or leading zero.
      {"-3", std::nullopt},
      {"-5", std::nullopt},
      {"0", std::nullopt},
      {"-0", std::nullopt},
      {"+5", std::nullopt},
      {"05", std::nullopt},
      {"-2.old-000000", std::nullopt},
      {"+2.tmp-a1B2c3", std::nullopt},
      {"-9223372036854775808", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"012", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12.tmp-", std::nullopt},
      {"12.tmp-a1B2c", std::nullopt},
      {"12.tmp-a1B2c_", std::nullopt},
      {".tmp-a1B2c3", std::nullopt},
      {"12.TMP-a1B2c3", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto navn = les_arkiv_navn(c.navn);
    ASSERT_EQ(navn.has_value(), c.forventet.has_value()) << c.navn;
    if (!navn) continue;
    EXPECT_EQ(navn->slag, c.forventet->first) << c.navn;
    EXPECT_EQ(navn->id, c.forventet->second) << c.navn;
  }
}

// A store waits while the start's clean-up runs, and goes on when it ends: when the clean-up is done, when
// it throws, when its task is dropped unrun, and only once every copy of its hold has gone.
TEST(ArkivRydding, AStoreWaitsForTheCleanUpWhicheverWayItEnds) {
  struct Slutt {
    const char* navn;
    std::function<void(ArkivRydding::Gang)> slutt;
  };
  const Slutt slutter[] = {
      {"done", [](ArkivRydding::Gang gang) { gang.reset(); }},
      {"thrown out of",
       [](ArkivRydding::Gang gang) {
         try {
           const auto task = [gang = std::move(gang)] { throw std::runtime_error("full disk"); };
           task();
         } catch (const std::runtime_error&) {
         }
       }},
      {"dropped unrun",
       [](ArkivRydding::Gang gang) {
         std::function<void()> task = [gang = std::move(gang)] {};
         task = nullptr;
       }},
      {"copied, then both copies gone",
       [](ArkivRydding::Gang gang) {
         ArkivRydding::Gang kopi = gang;
         gang.reset();
         std::thread([kopi = std::move(kopi)]() mutable {
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
           kopi.reset();
         }).join();
       }},
  };
  for (const Slutt& s : slutter) {
    ArkivRydding rydding;
    rydding.vent();  // nothing running: no wait
    ArkivRydding::Gang gang = rydding.begynn();
    std::atomic<bool> videre{false};
    std::thread lagring([&] {
      rydding.vent();
      videre = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(videre) << s.navn;
    s.slutt(std::move(gang));
    lagring.join();
    EXPECT_TRUE(videre) << s.navn;
  }
}

}  // namespace
}  // namespace tarvo
