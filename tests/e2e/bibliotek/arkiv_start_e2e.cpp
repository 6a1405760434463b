// The archive's pictures across starts, in the whole program (bygg_app without filter lists, its setup hook,
// the packed Context, the Qt backend) under Xvfb, each start in a child process of its own over one home:
// - a start without bokmerker.db (moved away, lost to a sync tool) keeps every picture folder, and the
//   database put back finds its snapshots whole on the archive page;
// - a library made anew in place of a lost one (deleted, emptied, only its log left) gives no bookmark the
//   id of a folder the lost one left: none shows or removes its pictures;
// - a folder whose name no bookmark id has ("-5", "+5", "05", "0") survives the start, while the folder of a
//   removed bookmark goes;
// - on a large library, a bookmark added while the start's check of the search index runs answers at once,
//   and the chrome with it (the figures are printed).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "shell/shell.hpp"
#include "src/bibliotek/arkiv_lagring.hpp"
#include "src/bibliotek/bokmerker.hpp"
#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"
#include "tests/e2e/fixture/nettleser.hpp"
#include "tests/e2e/fixture/vent.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tarvo::e2e::eval;
using tarvo::e2e::js_tekst;
using tarvo::e2e::kall;
using tarvo::e2e::vent_paa;

constexpr auto kProsessFrist = 120s;
const std::string kChrome = "main-chrome";
const tarvo::e2e::Frister kLang{.svar = 10s, .totalt = 30s, .hvile = 100ms};

fs::path app_mappe(const tarvo::e2e::TempHjem& hjem) { return hjem.sti() / "data" / "no.tarvo.browser"; }

// One start of the browser over `hjem`, in a child process.
void start(const tarvo::e2e::TempHjem& hjem, const std::function<void(const shell::App&)>& forer) {
  tarvo::e2e::i_egen_prosess(kProsessFrist, [&] { tarvo::e2e::kjor_nettleseren_i(hjem, forer); });
}

bool vent_paa_chrome(const shell::App& app) {
  const std::string vist = vent_paa(app, kChrome, "!!document.getElementById('fane-1')", "true", kLang);
  EXPECT_EQ(vist, "true") << "the chrome page shows the first tab";
  return vist == "true";
}

// Until the start's clean-up of the archive has ended (it holds the snapshot stores back meanwhile).
void vent_paa_ryddingen(const shell::App& app) {
  const auto rydding = app.try_state<tarvo::ArkivRydding>();
  ASSERT_TRUE(rydding) << "the start had no database to write, so no clean-up";
  rydding->vent();
}

json invoke(const shell::App& app, const std::string& kommando, const json& args) {
  return kall(app, kChrome, "window.tarvoShell.invoke(" + js_tekst(kommando) + ", " + args.dump() + ")",
              kLang);
}

std::string jpeg(int bredde, int hoyde, QColor farge) {
  QImage b(bredde, hoyde, QImage::Format_RGB32);
  b.fill(farge);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(b);
  return data.toStdString();
}

void skriv(const fs::path& fil, const std::string& bytes) {
  fs::create_directories(fil.parent_path());
  std::ofstream(fil, std::ios::binary) << bytes;
}

// A file's size and a hash of its bytes: what a failure prints of it.
std::string innhold(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file under arkiv_bilder, as `innhold` gives it.
std::map<std::string, std::string> arkivet(const fs::path& app) {
  std::map<std::string, std::string> ut;
  std::error_code feil;
  for (fs::recursive_directory_iterator it(app / "arkiv_bilder", feil), slutt; !feil && it != slutt;
       it.increment(feil)) {
    if (it->is_regular_file())
      ut[fs::relative(it->path(), app / "arkiv_bilder").string()] = innhold(tarvo::e2e::les_fil(it->path()));
  }
  return ut;
}

std::string markdown(int i) {
  return "# Side " + std::to_string(i) +
         "\n\nEn lagret artikkel med to bilder.\n\n![Bilde 0](tarvo-bilde:0)\n\n![Bilde 1](tarvo-bilde:1)\n";
}

// Bookmarks 1 to 3 with a snapshot of two pictures each, and bookmark 4 removed (its folder left, as a kill
// between the row's deletion and the folder's would leave it).
void lag_bibliotek(const fs::path& app) {
  fs::create_directories(app);
  auto db = tarvo::BokmerkeDb::aapne(app / "bokmerker.db");
  ASSERT_TRUE(db) << db.error();
  for (int i = 1; i <= 4; ++i) {
    const auto b = (*db)->legg_til(std::nullopt, "https://side" + std::to_string(i) + ".example/",
                                   "Side " + std::to_string(i), "");
    ASSERT_TRUE(b) << b.error();
    ASSERT_EQ(b->id, i);
    ASSERT_TRUE((*db)->sett_snapshot(i, markdown(i), 1'700'000'000'000 + i));
    for (int n = 0; n < 2; ++n) {
      skriv(app / "arkiv_bilder" / std::to_string(i) / (std::to_string(n) + ".jpg"),
            jpeg(40 + n, 30, QColor(40 * i, 20 * n, 200)));
    }
  }
  ASSERT_TRUE((*db)->fjern(4));
}

TEST(ArkivStart, UtenDatabasenBeholdesBildeneOgDatabasenFinnerDemIgjen) {
  const tarvo::e2e::TempHjem hjem("tarvo-arkiv-start");
  ASSERT_TRUE(hjem.ok());
  const fs::path app = app_mappe(hjem);
  lag_bibliotek(app);
  if (HasFatalFailure()) return;
  const auto for_start = arkivet(app);
  ASSERT_EQ(for_start.size(), 8u);
  // The database moved away (closed: no log beside it).
  fs::rename(app / "bokmerker.db", hjem.sti() / "bokmerker.db.flyttet");

  // A start without it: a new, empty library, and every picture where it was.
  start(hjem, [&](const shell::App& a) {
    if (!vent_paa_chrome(a)) return;
    vent_paa_ryddingen(a);
    EXPECT_EQ(invoke(a, "hent_alle_bokmerker", json::object()), json({{"ok", json::array()}}));
  });
  EXPECT_EQ(arkivet(app), for_start) << "the start without its database removed pictures";

  // The database put back: each snapshot on the archive page with both its pictures.
  for (const char* fil : {"bokmerker.db", "bokmerker.db-wal", "bokmerker.db-shm"}) fs::remove(app / fil);
  fs::rename(hjem.sti() / "bokmerker.db.flyttet", app / "bokmerker.db");
  start(hjem, [&](const shell::App& a) {
    if (!vent_paa_chrome(a)) return;
    vent_paa_ryddingen(a);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(invoke(a, "aapne_arkiv_fane", {{"bokmerkeId", i}}), json({{"ok", nullptr}}));
      const std::string fane = "main-arkiv-" + std::to_string(i);
      EXPECT_EQ(vent_paa(a, fane, "document.title", js_tekst("Side " + std::to_string(i) + " — Tarvo-arkiv"),
                         kLang),
                js_tekst("Side " + std::to_string(i) + " — Tarvo-arkiv"));
      EXPECT_EQ(vent_paa(a, fane,
                         "Array.from(document.querySelectorAll('article img')).filter((b) => b.complete &&"
                         " b.naturalWidth >= 40 && b.src.indexOf('data:image/jpeg;base64,') === 0).length",
                         "2", kLang),
                "2")
          << "snapshot " << i << " lacks its pictures";
    }
  });
  // The library's own folders as they were; the removed bookmark's has gone now that its database is back.
  auto forventet = for_start;
  std::erase_if(forventet, [](const auto& p) { return p.first.starts_with("4/"); });
  EXPECT_EQ(arkivet(app), forventet);
}

TEST(ArkivStart, EnMappeUtenEtBokmerkesNavnOverleverStarten) {
  const tarvo::e2e::TempHjem hjem("tarvo-arkiv-start");
  ASSERT_TRUE(hjem.ok());
  const fs::path app = app_mappe(hjem);
  lag_bibliotek(app);
  if (HasFatalFailure()) return;
  // Names no bookmark id has (the database gives ids from 1 up, in decimal without sign or leading zero).
  const std::vector<std::string> fremmede = {"-5", "+5", "05", "0", "-0", "99999999999999999999"};
  for (const auto& navn : fremmede) skriv(app / "arkiv_bilder" / navn / "0.jpg", "brukerens egen fil");
  start(hjem, [&](const shell::App& a) {
    if (!vent_paa_chrome(a)) return;
    vent_paa_ryddingen(a);
  });
  const auto etter = arkivet(app);
  for (const auto& navn : fremmede) EXPECT_TRUE(etter.contains(navn + "/0.jpg")) << navn;
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(etter.contains(std::to_string(i) + "/1.jpg")) << i;
  EXPECT_FALSE(fs::exists(app / "arkiv_bilder" / "4")) << "the removed bookmark's folder stayed";
}

// A file layer under SQLite in the process of a start (the program's connections and the test's), which
// passes everything to the default layer and can hold a connection of bokmerker.db in the middle of its
// work: while `stengt`, a worker thread that holds the database's write lock waits before each read. It
// tells how many such holders wait there, and how many times a connection has found the write lock taken
// (each time a write of the program waits for it, its busy handler runs once).
class Port {
 public:
  static Port& den() {
    static Port p;
    return p;
  }
  // Made the default layer; before the program opens any database.
  void installer() {
    ekte_ = sqlite3_vfs_find(nullptr);
    vfs_ = *ekte_;
    vfs_.zName = "tarvo-e2e-port";
    vfs_.szOsFile = static_cast<int>(sizeof(Fil)) + ekte_->szOsFile;
    vfs_.xOpen = &Port::aapne;
    sqlite3_vfs_register(&vfs_, 1);
  }
  void steng() {
    std::lock_guard vakt(m_);
    stengt_ = true;
  }
  void aapne() {
    {
      std::lock_guard vakt(m_);
      stengt_ = false;
    }
    cv_.notify_all();
  }
  int ventende() {
    std::lock_guard vakt(m_);
    return ventende_;
  }
  int funnet_tatt() {
    std::lock_guard vakt(m_);
    return funnet_tatt_;
  }

 private:
  struct Fil {
    sqlite3_file base;
    bool bokmerker;
    sqlite3_file* ekte() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static Fil* fil(sqlite3_file* f) { return reinterpret_cast<Fil*>(f); }

  static int aapne(sqlite3_vfs*, const char* navn, sqlite3_file* f, int flagg, int* ut_flagg) {
    Port& p = den();
    Fil* ff = fil(f);
    const int rc = p.ekte_->xOpen(p.ekte_, navn, ff->ekte(), flagg, ut_flagg);
    const std::string sti = navn != nullptr ? navn : "";
    ff->bokmerker = sti.ends_with("bokmerker.db") || sti.ends_with("bokmerker.db-wal");
    ff->base.pMethods = ff->ekte()->pMethods != nullptr ? &p.metoder_ : nullptr;
    if (ff->ekte()->pMethods != nullptr)
      std::call_once(p.fylt_, [&] { p.fyll_metoder(ff->ekte()->pMethods); });
    return rc;
  }

  // The write lock of a database in WAL mode is the shared-memory lock at offset 0.
  static int shm_laas(sqlite3_file* f, int offset, int antall, int flagg) {
    Port& p = den();
    const int rc = fil(f)->ekte()->pMethods->xShmLock(fil(f)->ekte(), offset, antall, flagg);
    if (!fil(f)->bokmerker || offset != 0 || (flagg & SQLITE_SHM_EXCLUSIVE) == 0) return rc;
    std::lock_guard vakt(p.m_);
    if ((flagg & SQLITE_SHM_LOCK) != 0 && rc == SQLITE_OK) p.holder_ = std::this_thread::get_id();
    if ((flagg & SQLITE_SHM_LOCK) != 0 && rc == SQLITE_BUSY) ++p.funnet_tatt_;
    if ((flagg & SQLITE_SHM_UNLOCK) != 0 && p.holder_ == std::this_thread::get_id()) p.holder_ = {};
    return rc;
  }

  // The program's main thread is never held: it answers the pages.
  static int les(sqlite3_file* f, void* buffer, int antall, sqlite3_int64 offset) {
    Port& p = den();
    if (fil(f)->bokmerker && ::gettid() != ::getpid()) {
      std::unique_lock vakt(p.m_);
      if (p.stengt_ && p.holder_ == std::this_thread::get_id()) {
        ++p.ventende_;
        p.cv_.wait(vakt, [&] { return !p.stengt_; });
        --p.ventende_;
      }
    }
    return fil(f)->ekte()->pMethods->xRead(fil(f)->ekte(), buffer, antall, offset);
  }

  void fyll_metoder(const sqlite3_io_methods* e) {
    metoder_ = *e;
    metoder_.xClose = [](sqlite3_file* f) { return fil(f)->ekte()->pMethods->xClose(fil(f)->ekte()); };
    metoder_.xRead = &Port::les;
    metoder_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return fil(f)->ekte()->pMethods->xWrite(fil(f)->ekte(), b, n, o);
    };
    metoder_.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
      return fil(f)->ekte()->pMethods->xTruncate(fil(f)->ekte(), n);
    };
    metoder_.xSync = [](sqlite3_file* f, int fl) {
      return fil(f)->ekte()->pMethods->xSync(fil(f)->ekte(), fl);
    };
    metoder_.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
      return fil(f)->ekte()->pMethods->xFileSize(fil(f)->ekte(), n);
    };
    metoder_.xLock = [](sqlite3_file* f, int l) {
      return fil(f)->ekte()->pMethods->xLock(fil(f)->ekte(), l);
    };
    metoder_.xUnlock = [](sqlite3_file* f, int l) {
      return fil(f)->ekte()->pMethods->xUnlock(fil(f)->ekte(), l);
    };
    metoder_.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return fil(f)->ekte()->pMethods->xCheckReservedLock(fil(f)->ekte(), r);
    };
    metoder_.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return fil(f)->ekte()->pMethods->xFileControl(fil(f)->ekte(), op, a);
    };
    metoder_.xSectorSize = [](sqlite3_file* f) {
      return fil(f)->ekte()->pMethods->xSectorSize(fil(f)->ekte());
    };
    metoder_.xDeviceCharacteristics = [](sqlite3_file* f) {
      return fil(f)->ekte()->pMethods->xDeviceCharacteristics(fil(f)->ekte());
    };
    if (e->iVersion >= 2) {
      metoder_.xShmMap = [](sqlite3_file* f, int i, int n, int b, void volatile** pp) {
        return fil(f)->ekte()->pMethods->xShmMap(fil(f)->ekte(), i, n, b, pp);
      };
      metoder_.xShmLock = &Port::shm_laas;
      metoder_.xShmBarrier = [](sqlite3_file* f) { fil(f)->ekte()->pMethods->xShmBarrier(fil(f)->ekte()); };
      metoder_.xShmUnmap = [](sqlite3_file* f, int d) {
        return fil(f)->ekte()->pMethods->xShmUnmap(fil(f)->ekte(), d);
      };
    }
    if (e->iVersion >= 3) {
      metoder_.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** pp) {
        return fil(f)->ekte()->pMethods->xFetch(fil(f)->ekte(), o, n, pp);
      };
      metoder_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return fil(f)->ekte()->pMethods->xUnfetch(fil(f)->ekte(), o, p);
      };
    }
  }

  sqlite3_vfs* ekte_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods metoder_{};
  std::once_flag fylt_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stengt_ = false;
  std::thread::id holder_;
  int ventende_ = 0;
  int funnet_tatt_ = 0;
};

constexpr int kStoreAntall = 4000;
constexpr std::size_t kSnapshotBytes = 16 * 1024;

// A large library written by a connection of the test's own in one transaction: kStoreAntall bookmarks with
// snapshots of 16 KB of words from a vocabulary of 20,000, and their full-text rows.
void lag_stort_bibliotek(const fs::path& app) {
  fs::create_directories(app);
  auto db = tarvo::BokmerkeDb::aapne(app / "bokmerker.db");
  ASSERT_TRUE(db) << db.error();
  bool ok = true;
  ASSERT_TRUE((*db)->med_tilkobling([&](sqlite3* c) {
    std::mt19937 rng(7);
    std::vector<std::string> ord(20000);
    for (auto& o : ord) {
      const int lengde = 3 + static_cast<int>(rng() % 8);
      for (int k = 0; k < lengde; ++k) o += static_cast<char>('a' + rng() % 26);
    }
    ok = sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO bokmerker (url, tittel, opprettet_ms, endret_ms, snapshot, snapshot_ms) "
                       "VALUES (?1, ?2, ?3, ?3, ?4, 1)",
                       -1, &s, nullptr);
    for (int i = 1; i <= kStoreAntall && ok; ++i) {
      std::string tekst;
      tekst.reserve(kSnapshotBytes + 16);
      while (tekst.size() < kSnapshotBytes) tekst += ord[rng() % ord.size()] + " ";
      const std::string url = "https://side" + std::to_string(i) + ".example/";
      const std::string tittel = "Artikkel " + std::to_string(i);
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, tittel.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 3, 1'700'000'000'000 + i);
      sqlite3_bind_text(s, 4, tekst.c_str(), static_cast<int>(tekst.size()), SQLITE_TRANSIENT);
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    ok =
        ok &&
        sqlite3_exec(
            c, "INSERT INTO bokmerker_fts(bm_id, tittel, innhold) SELECT id, tittel, snapshot FROM bokmerker",
            nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }));
  ASSERT_TRUE(ok) << "the library was not written";
}

// The start checks the search index on a worker; on a large library that reads for seconds, holding the
// file's write lock (FTS5 runs its check as a write). A bookmark added meanwhile from the chrome answers at
// once, and the chrome's state with it; the check gives way and is done later.
//
// The check is held in its read (the file layer above) until the add has reached the file and found it
// taken, so the add comes while the check runs on any machine; let go, the check gives way to it. That it
// gave way shows in the check's second run, which only a check that gave way gets: a check the add waited
// for to its end is never tried again.
TEST(ArkivStart, EtBokmerkeUnderSjekkenAvEtStortBibliotekSvarerMedEnGang) {
  const tarvo::e2e::TempHjem hjem("tarvo-arkiv-start");
  ASSERT_TRUE(hjem.ok());
  const fs::path app = app_mappe(hjem);
  const auto for_bygging = std::chrono::steady_clock::now();
  lag_stort_bibliotek(app);
  if (HasFatalFailure()) return;
  const double bygd_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - for_bygging).count();
  // How long the check takes on this library, for the figures.
  double sjekk_s = 0;
  {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open((app / "bokmerker.db").c_str(), &c), SQLITE_OK);
    const auto for_ = std::chrono::steady_clock::now();
    EXPECT_EQ(sqlite3_exec(c, "INSERT INTO bokmerker_fts(bokmerker_fts) VALUES('integrity-check')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(c);
    sjekk_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - for_).count();
    sqlite3_close(c);
  }
  std::printf(
      "[ figures ] library of %d snapshots, %.0f MB, written in %.1f s; the index check takes %.2f s\n",
      kStoreAntall, static_cast<double>(fs::file_size(app / "bokmerker.db")) / 1e6, bygd_s, sjekk_s);

  const auto forer = [&](const shell::App& a) {
    Port& port = Port::den();
    if (!vent_paa_chrome(a)) {
      port.aapne();
      return;
    }
    if (!tarvo::e2e::vent_til([&] { return port.ventende() == 1; }, 60s, 5ms)) {
      port.aapne();
      FAIL() << "the start's check was not seen holding the write lock";
    }
    // Let go once the add has found the file taken (its busy handler then tells the check to give way).
    const int tatt_for = port.funnet_tatt();
    bool kom = false;
    std::thread slipp([&] {
      kom = tarvo::e2e::vent_til([&] { return port.funnet_tatt() > tatt_for; }, 60s, 1ms);
      port.aapne();
    });
    const json svar =
        kall(a, kChrome,
             "(async () => { const b = await window.tarvoShell.invoke('legg_til_bokmerke', {gruppeId: null,"
             " url: 'https://ny.example/', tittel: 'Ny', favicon: ''}); const t = performance.now(); await "
             "window.tarvoShell.invoke('hent_state', {}); return {id: b.id, hent_state: performance.now() - "
             "t}; })()",
             {.svar = 10s, .totalt = 90s, .hvile = 100ms});
    slipp.join();
    EXPECT_TRUE(kom) << "the add did not reach the file while the check held it";
    ASSERT_TRUE(svar.contains("ok")) << svar.dump();
    EXPECT_EQ(svar["ok"].value("id", 0), kStoreAntall + 1);
    std::printf("[ figures ] after the add, hent_state answered after %.1f ms\n",
                svar["ok"].value("hent_state", -1.0));
    // The check gave way to the add and is tried again after its pause: the write lock is held once more
    // (a connection of the test's own cannot take it then).
    sqlite3* proeve = nullptr;
    ASSERT_EQ(sqlite3_open_v2((app / "bokmerker.db").c_str(), &proeve, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const auto laas_holdt = [&] {
      if (sqlite3_exec(proeve, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY) return true;
      (void)sqlite3_exec(proeve, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    };
    EXPECT_TRUE(tarvo::e2e::vent_til(laas_holdt, 60s, 5ms)) << "the check did not give way to the add";
    sqlite3_close(proeve);
  };
  // In the child, before the program opens its databases: the check is held from its first read.
  tarvo::e2e::i_egen_prosess(kProsessFrist + 120s, [&] {
    Port::den().installer();
    Port::den().steng();
    tarvo::e2e::kjor_nettleseren_i(hjem, forer);
  });
}

// A lost database (deleted, emptied, or only its log and shared-memory files left): the library the start
// makes in its place gives its first bookmark no id of a folder the lost one left. The new bookmark shows
// no picture of the old library, and removing it leaves every old folder.
TEST(ArkivStart, EtNyttBibliotekViserEllerFjernerIngenAvDetTaptesBilder) {
  struct Tilfelle {
    const char* navn;
    std::function<void(const fs::path& app, const fs::path& logger)> mist;
  };
  const Tilfelle tilfeller[] = {
      {"deleted", [](const fs::path& app, const fs::path&) { fs::remove(app / "bokmerker.db"); }},
      {"zero bytes", [](const fs::path& app,
                        const fs::path&) { std::ofstream(app / "bokmerker.db", std::ios::trunc).flush(); }},
      {"only -wal and -shm left",
       [](const fs::path& app, const fs::path& logger) {
         fs::remove(app / "bokmerker.db");
         for (const char* fil : {"bokmerker.db-wal", "bokmerker.db-shm"})
           fs::copy_file(logger / fil, app / fil);
       }},
  };
  for (const Tilfelle& t : tilfeller) {
    SCOPED_TRACE(t.navn);
    const tarvo::e2e::TempHjem hjem("tarvo-arkiv-start");
    ASSERT_TRUE(hjem.ok());
    const fs::path app = app_mappe(hjem);
    lag_bibliotek(app);
    if (HasFatalFailure()) return;
    // The log and shared-memory files of a connection that was writing, as a kill leaves them.
    const fs::path logger = hjem.sti() / "logger";
    {
      sqlite3* c = nullptr;
      ASSERT_EQ(sqlite3_open((app / "bokmerker.db").c_str(), &c), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(c, "UPDATE bokmerker SET tittel = tittel || '.'", nullptr, nullptr, nullptr),
                SQLITE_OK);
      fs::create_directories(logger);
      for (const char* fil : {"bokmerker.db-wal", "bokmerker.db-shm"})
        ASSERT_TRUE(fs::copy_file(app / fil, logger / fil)) << fil;
      sqlite3_close(c);
    }
    const auto for_start = arkivet(app);
    ASSERT_EQ(for_start.size(), 8u);
    t.mist(app, logger);

    start(hjem, [&](const shell::App& a) {
      if (!vent_paa_chrome(a)) return;
      vent_paa_ryddingen(a);
      EXPECT_EQ(invoke(a, "hent_alle_bokmerker", json::object()), json({{"ok", json::array()}}));
      const json lagt_til =
          invoke(a, "legg_til_bokmerke",
                 {{"gruppeId", nullptr}, {"url", "https://ny.example/"}, {"tittel", "Ny"}, {"favicon", ""}});
      ASSERT_TRUE(lagt_til.contains("ok")) << lagt_til.dump();
      const std::int64_t id = lagt_til["ok"].value("id", std::int64_t{0});
      EXPECT_GT(id, 4) << "the new library gave the id of a folder it did not make";
      for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(invoke(a, "hent_arkiv_bilde", {{"bokmerkeId", id}, {"n", n}}), json({{"ok", nullptr}}))
            << "the new bookmark shows a picture of the lost library";
      }
      EXPECT_EQ(invoke(a, "fjern_bokmerke", {{"id", id}}), json({{"ok", nullptr}}));
      EXPECT_EQ(arkivet(app), for_start) << "removing the new bookmark removed pictures of the lost library";
    });
    EXPECT_EQ(arkivet(app), for_start);
  }
}

}  // namespace
