// The history database on real SQLite files in a temporary folder, with the visits' clock in the test's
// hand; and its crash safety: a process killed while it records visits leaves a sound file holding every
// visit whose call had returned.
#include "src/bibliotek/historikk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/felles/tittel.hpp"
#include "src/testing/sqlite_testkit.hpp"

namespace tarvo {
namespace {

using test::sporring;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fresh folder with a database file in it, and a clock the test sets.
struct HistorikkMiljo {
  HistorikkMiljo() {
    std::string mal = (std::filesystem::temp_directory_path() / "tarvo-historikk-XXXXXX").string();
    mappe = ::mkdtemp(mal.data());
    sti = mappe / HISTORIKK_FILNAVN;
  }
  ~HistorikkMiljo() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(mappe, ec);
  }
  HistorikkDatabase& aapne() {
    auto r = HistorikkDatabase::aapne(sti, [this] { return naa; });
    EXPECT_TRUE(r.has_value()) << r.error();
    db = *r;
    return *db;
  }
  // Every row as "url|tittel|besokt_ms", newest first.
  std::vector<std::string> rader() {
    std::vector<std::string> ut;
    const auto liste = db->hent(std::nullopt, 5000).value();
    for (const Besok& b : liste) ut.push_back(b.url + "|" + b.tittel + "|" + std::to_string(b.besokt_ms));
    return ut;
  }
  std::vector<std::string> urler(const std::optional<std::string>& soke, std::int64_t limit = 500) {
    std::vector<std::string> ut;
    const auto liste = db->hent(soke, limit).value();
    for (const Besok& b : liste) ut.push_back(b.url);
    return ut;
  }

  std::filesystem::path mappe;
  std::filesystem::path sti;
  std::int64_t naa = 1'700'000'000'000;
  std::shared_ptr<HistorikkDatabase> db;
};

TEST(HistorikkDatabase, OpensTwiceOverTheSameFileInWalModeAndKeepsItsRows) {
  HistorikkMiljo m;
  ASSERT_TRUE(m.aapne().logg_besok("https://a.no/", "A").has_value());
  m.db.reset();
  // The schema batch runs at every open; the second finds everything in place and loses nothing.
  m.aapne();
  EXPECT_THAT(m.rader(), ElementsAre("https://a.no/|A|1700000000000"));
  EXPECT_THAT(sporring(m.sti, "PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(sporring(m.sti, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              ElementsAre("idx_besok_besokt_ms", "idx_besok_url"));
}

TEST(HistorikkDatabase, AFileThatIsNoDatabaseFailsTheOpenWithSqlitesText) {
  HistorikkMiljo m;
  std::ofstream(m.sti, std::ios::binary) << std::string(4096, 'x');
  const auto r = HistorikkDatabase::aapne(m.sti);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "file is not a database");
  // A folder that cannot hold the file.
  const auto r2 = HistorikkDatabase::aapne(m.mappe / "finnes-ikke" / HISTORIKK_FILNAVN);
  ASSERT_FALSE(r2.has_value());
  EXPECT_EQ(r2.error(), "unable to open database file");
}

TEST(HistorikkDatabase, ANewVisitOfTheNewestAddressWithinFiveSecondsAmendsThatRow) {
  struct Last {
    std::string url;
    std::string tittel;
    std::int64_t etter_ms;  // after the previous load
  };
  struct Tilfelle {
    const char* navn;
    std::vector<Last> laster;
    std::vector<std::string> rader;  // newest first
  };
  const std::int64_t t0 = 1'700'000'000'000;
  auto rad = [&](const char* url, const char* tittel, std::int64_t ms) {
    return std::string(url) + "|" + tittel + "|" + std::to_string(t0 + ms);
  };
  const std::vector<Tilfelle> tilfeller = {
      {"same address 3 s later, new title: one row, the new title, the first time",
       {{"https://a.no/", "Først", 0}, {"https://a.no/", "Så", 3000}},
       {rad("https://a.no/", "Så", 0)}},
      {"an empty title leaves the row's title",
       {{"https://a.no/", "A", 0}, {"https://a.no/", "", 1000}},
       {rad("https://a.no/", "A", 0)}},
      {"4999 ms is still the same visit",
       {{"https://a.no/", "A", 0}, {"https://a.no/", "B", 4999}},
       {rad("https://a.no/", "B", 0)}},
      {"5000 ms is a new visit",
       {{"https://a.no/", "A", 0}, {"https://a.no/", "A", 5000}},
       {rad("https://a.no/", "A", 5000), rad("https://a.no/", "A", 0)}},
      {"only the newest row is compared: A, B, A gives three rows",
       {{"https://a.no/", "A", 0}, {"https://b.no/", "B", 1000}, {"https://a.no/", "A", 1000}},
       {rad("https://a.no/", "A", 2000), rad("https://b.no/", "B", 1000), rad("https://a.no/", "A", 0)}},
      {"the comparison is exact: a trailing slash or a capital is another address",
       {{"https://a.no/x", "A", 0}, {"https://a.no/x/", "A", 10}, {"https://a.no/X/", "A", 10}},
       {rad("https://a.no/X/", "A", 20), rad("https://a.no/x/", "A", 10), rad("https://a.no/x", "A", 0)}},
      {"a row stamped in the future still counts as new (the clock went back)",
       {{"https://a.no/", "A", 0}, {"https://a.no/", "B", -60'000}},
       {rad("https://a.no/", "B", 0)}},
      {"a user name and password are never stored, and the same page with them is the same visit",
       {{"https://bruker:hemmelig@a.no/x?q=1#f", "A", 0},
        {"https://a.no/x?q=1#f", "B", 1000},
        {"http://u@[::1]:8080/", "C", 1000}},
       {rad("http://[::1]:8080/", "C", 2000), rad("https://a.no/x?q=1#f", "B", 0)}},
      {"about:, data: and chrome: are never recorded; About: is",
       {{"about:blank", "", 0}, {"data:text/html,x", "", 0}, {"chrome://gpu", "", 0}, {"About:blank", "", 0}},
       {rad("About:blank", "", 0)}},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.navn);
    HistorikkMiljo m;
    m.naa = t0;
    m.aapne();
    bool forste = true;
    for (const Last& l : c.laster) {
      if (!forste) m.naa += l.etter_ms;
      forste = false;
      ASSERT_TRUE(m.db->logg_besok(l.url, l.tittel).has_value());
    }
    EXPECT_EQ(m.rader(), c.rader);
  }
}

TEST(HistorikkDatabase, ATitleIsStoredAndListedNoLongerThanTheEngineKeepsOne) {
  HistorikkMiljo m;
  m.aapne();
  const std::string lang(10 * 1024 * 1024, 't');
  // Every visit of a page whose title is ten megabytes writes at most the engine's limit, also when it
  // amends the row of the visit before.
  ASSERT_TRUE(m.db->logg_besok("https://a.no/", lang).has_value());
  m.naa += 1000;
  ASSERT_TRUE(m.db->logg_besok("https://a.no/", lang + "u").has_value());
  m.naa += 10'000;
  ASSERT_TRUE(m.db->logg_besok("https://a.no/", lang).has_value());
  EXPECT_THAT(sporring(m.sti, "SELECT length(tittel) FROM besok ORDER BY id"), ElementsAre("4096", "4096"));
  // A row written by an older version, before titles were capped, is listed capped.
  const std::string sql = "UPDATE besok SET tittel = '" + std::string(9000, 'g') + "' WHERE id = 1";
  (void)sporring(m.sti, sql.c_str());
  const auto liste = m.db->hent(std::nullopt, 10).value();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[1].tittel, std::string(MAKS_TITTEL_TEGN, 'g'));
  EXPECT_EQ(liste[0].tittel, std::string(MAKS_TITTEL_TEGN, 't'));
}

TEST(HistorikkDatabase, AnOverlongAddressIsStoredInItsWorkingForm) {
  HistorikkMiljo m;
  m.aapne();
  // Two visits of a page under addresses of megabytes that differ only in their query: one row, of the
  // page's own address, which the second visit amends.
  const std::string lang(1900 * 1024, 'q');
  ASSERT_TRUE(m.db->logg_besok("https://a.no/side?n=1&q=" + lang, "En").has_value());
  m.naa += 1000;
  ASSERT_TRUE(m.db->logg_besok("https://a.no/side?n=2&q=" + lang, "To").has_value());
  EXPECT_THAT(sporring(m.sti, "SELECT url || ' ' || tittel FROM besok ORDER BY id"),
              ElementsAre("https://a.no/side To"));
}

TEST(HistorikkDatabase, ListingIsNewestFirstWithItsLimitClampedToOneThroughFiveThousand) {
  HistorikkMiljo m;
  m.aapne();
  for (int i = 0; i < 5010; ++i) {
    m.naa += 10'000;
    ASSERT_TRUE(m.db->logg_besok("https://n.no/" + std::to_string(i), "").has_value());
  }
  struct Tilfelle {
    std::int64_t limit;
    std::size_t rader;
  };
  for (const Tilfelle& c :
       std::vector<Tilfelle>{{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {20, 20}, {5000, 5000}, {10000, 5000}}) {
    SCOPED_TRACE(c.limit);
    const auto liste = m.db->hent(std::nullopt, c.limit).value();
    ASSERT_EQ(liste.size(), c.rader);
    EXPECT_EQ(liste.front().url, "https://n.no/5009");
    for (std::size_t i = 1; i < liste.size(); ++i) ASSERT_GT(liste[i - 1].besokt_ms, liste[i].besokt_ms);
  }
}

TEST(HistorikkDatabase, SearchFindsAddressOrTitleAndTakesItsTextAsData) {
  HistorikkMiljo m;
  m.aapne();
  const std::vector<std::pair<std::string, std::string>> besok = {
      {"https://rabatt.no/", "100% rabatt"},
      {"https://prosent.no/", "100 prosent"},
      {"https://a.no/snake_case", "Kode"},
      {"https://a.no/snakeXcase", "Kode"},
      {"https://sitat.no/", "Bob's \"beste\" side"},
      {"https://a.no/ ord", "mellomrom"},
      {"https://wiki.no/Ørret", "Fisk"},
      {"https://tall.no/500", "Fem hundre"},
      {"https://femti.no/", "50% avslag"},
      {"https://sti.no/C:\\mapper", "Med skråstrek"},
      {"https://sti.no/C:mapper", "Uten skråstrek"},
  };
  for (const auto& [url, tittel] : besok) {
    m.naa += 10'000;
    ASSERT_TRUE(m.db->logg_besok(url, tittel).has_value());
  }
  const std::vector<std::string> alle = {
      "https://sti.no/C:mapper", "https://sti.no/C:\\mapper", "https://femti.no/", "https://tall.no/500",
      "https://wiki.no/Ørret",   "https://a.no/ ord",         "https://sitat.no/", "https://a.no/snakeXcase",
      "https://a.no/snake_case", "https://prosent.no/",       "https://rabatt.no/"};
  struct Tilfelle {
    std::optional<std::string> soke;
    std::vector<std::string> treff;
  };
  const std::vector<Tilfelle> tilfeller = {
      {std::nullopt, alle},
      // An empty text is no search.
      {"", alle},
      // "%", "_" and the backslash are matched as themselves, never as wildcards or an escape.
      {"%", {"https://femti.no/", "https://rabatt.no/"}},
      {"50%", {"https://femti.no/"}},
      {"100% r", {"https://rabatt.no/"}},
      {"_", {"https://a.no/snake_case"}},
      {"snake_case", {"https://a.no/snake_case"}},
      {"e_c", {"https://a.no/snake_case"}},
      {"C:\\mapper", {"https://sti.no/C:\\mapper"}},
      {"\\", {"https://sti.no/C:\\mapper"}},
      {"\\%", {}},
      {"\\_", {}},
      {"C:\\", {"https://sti.no/C:\\mapper"}},
      // Quotes are data, never part of the statement.
      {"Bob's \"beste\"", {"https://sitat.no/"}},
      {"'", {"https://sitat.no/"}},
      {"\"", {"https://sitat.no/"}},
      {"' OR '1'='1", {}},
      {"\"); DROP TABLE besok; --", {}},
      // A leading blank stays in the pattern.
      {" ord", {"https://a.no/ ord"}},
      // Title or address, ASCII case folded.
      {"RABATT", {"https://rabatt.no/"}},
      {"kode", {"https://a.no/snakeXcase", "https://a.no/snake_case"}},
      {"Ørret", {"https://wiki.no/Ørret"}},
  };
  for (const Tilfelle& c : tilfeller) {
    SCOPED_TRACE(c.soke.value_or("(none)"));
    EXPECT_EQ(m.urler(c.soke), c.treff);
  }
  EXPECT_THAT(m.urler("kode", 1), ElementsAre("https://a.no/snakeXcase"));
  // The table is still whole after the hostile texts.
  EXPECT_EQ(m.db->stat(m.sti)->antall, 11);
}

// The search reads a large table in two parts (the newest rows through the time index, the rest by a
// scan); its answer must be the single index walk's answer row for row. A generated table with many
// equal times, times out of id order and rows whose time is text or a fraction, searched for words from
// everywhere to nowhere, at limits on either side of the size where the parts split.
TEST(HistorikkDatabase, SearchGivesTheSameRowsInTheSameOrderAsOneWalkOfTheTimeIndex) {
  HistorikkMiljo m;
  m.aapne();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m.sti.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO besok (url, tittel, besokt_ms) VALUES (?1, ?2, ?3)", -1, &s,
                                 nullptr),
              SQLITE_OK);
    const char* const emner[] = {"fjell", "kode", "50% rabatt", "a_b", "aXb", "Nyheter", "kart"};
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 3000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const std::int64_t tid = static_cast<std::int64_t>((x >> 20) % 150);
      // A word common among the newest and the oldest visits and absent between them.
      const std::string emne =
          (tid >= 140 || tid < 10) && x % 3 == 0 ? "fersk" : emner[(x >> 8) % std::size(emner)];
      const std::string url = "https://vert" + std::to_string(x % 100) + ".no/" + std::to_string(i);
      sqlite3_bind_text(s, 1, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, emne.c_str(), -1, SQLITE_TRANSIENT);
      // 150 distinct times in random order; a few rows with a text or a fraction for their time.
      if (i % 97 == 5) {
        sqlite3_bind_text(s, 3, i % 2 ? "i går" : "i dag", -1, SQLITE_STATIC);
      } else if (i % 89 == 3) {
        sqlite3_bind_double(s, 3, 1'700'000'000'000.5 + static_cast<double>(tid) * 1000);
      } else {
        sqlite3_bind_int64(s, 3, 1'700'000'000'000 + tid * 1000);
      }
      ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
  // The single walk of the time index, on a connection of its own, with the listing's rule for rows that
  // cannot be read (skipped, yet counted by the limit).
  auto ein_gang = [&](const std::string& monster, std::int64_t limit) {
    std::vector<Besok> ut;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_open_v2(m.sti.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db, R"(SELECT id, url, tittel, besokt_ms FROM besok
                 WHERE url LIKE ?1 ESCAPE '\' OR tittel LIKE ?1 ESCAPE '\'
                 ORDER BY besokt_ms DESC LIMIT ?2)",
                                 -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, monster.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, limit);
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (sqlite3_column_type(s, 3) != SQLITE_INTEGER) continue;
      ut.push_back(Besok{sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                         reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                         sqlite3_column_int64(s, 3)});
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return ut;
  };
  struct Sok {
    std::string soke;
    std::string monster;  // the same text as a LIKE pattern, escaped by hand
  };
  const std::vector<Sok> sok = {
      {"fjell", "%fjell%"},
      {"vert7.", "%vert7.%"},
      {"VERT42.no/1", "%VERT42.no/1%"},
      {".no/", "%.no/%"},
      {"50% r", "%50\\% r%"},
      {"a_b", "%a\\_b%"},
      {"ingen slik", "%ingen slik%"},
      {"/2999", "%/2999%"},
      {"fersk", "%fersk%"},
      {"vert1", "%vert1%"},
      {"vert2", "%vert2%"},
  };
  std::size_t med_treff = 0;
  for (const Sok& c : sok) {
    for (const std::int64_t limit : {1,  2,  3,   5,   7,   10,  15,  20,  25,  30,  40,  50,  60,
                                     75, 90, 100, 120, 140, 149, 151, 175, 200, 300, 500, 5000}) {
      SCOPED_TRACE(c.soke + " limit " + std::to_string(limit));
      const auto venta = ein_gang(c.monster, limit);
      ASSERT_EQ(m.db->hent(c.soke, limit).value(), venta);
      med_treff += !venta.empty();
    }
  }
  // The comparison saw real answers, not only empty ones.
  EXPECT_GT(med_treff, 50u);
}

TEST(HistorikkDatabase, DeletingOneVisitAndByAge) {
  HistorikkMiljo m;
  m.aapne();
  // Visits at t, t+10 s, ..., t+40 s.
  const std::int64_t t0 = m.naa;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(m.db->logg_besok("https://v.no/" + std::to_string(i), "").has_value());
    m.naa += 10'000;
  }
  const auto liste = m.db->hent(std::nullopt, 500).value();
  ASSERT_EQ(liste.size(), 5u);
  ASSERT_TRUE(m.db->fjern(liste[1].id).has_value());  // https://v.no/3
  ASSERT_TRUE(m.db->fjern(987654).has_value());       // no such row: no error
  EXPECT_EQ(m.urler(std::nullopt), (std::vector<std::string>{"https://v.no/4", "https://v.no/2",
                                                             "https://v.no/1", "https://v.no/0"}));
  // A cutoff older than every visit deletes nothing; the next keeps visits at or after it.
  EXPECT_EQ(m.db->tom_eldre(t0), 0);
  EXPECT_EQ(m.db->tom_eldre(t0 + 20'000), 2);
  EXPECT_EQ(m.urler(std::nullopt), (std::vector<std::string>{"https://v.no/4", "https://v.no/2"}));
  // Ids are never reused: a new row gets a higher id than any before.
  ASSERT_TRUE(m.db->logg_besok("https://ny.no/", "").has_value());
  EXPECT_GT(m.db->hent(std::nullopt, 1)->front().id, liste[0].id);
  for (const std::int64_t cutoff : {0, -5}) {
    SCOPED_TRACE(cutoff);
    HistorikkMiljo n;
    n.aapne();
    for (int i = 0; i < 3; ++i) {
      n.naa += 10'000;
      ASSERT_TRUE(n.db->logg_besok("https://x.no/" + std::to_string(i), "").has_value());
    }
    EXPECT_EQ(n.db->tom_eldre(cutoff), 3);
    EXPECT_THAT(n.rader(), IsEmpty());
    EXPECT_EQ(n.db->tom_eldre(cutoff), 0);
  }
}

// What the history takes on disk as the user's file manager shows it: the file and its log beside it.
std::uint64_t paa_disk(const std::filesystem::path& sti) {
  std::error_code ec;
  std::uint64_t sum = std::filesystem::file_size(sti);
  const auto logg = std::filesystem::file_size(std::filesystem::path(sti.string() + "-wal"), ec);
  if (!ec) sum += logg;
  return sum;
}

// Deleting all or most visits gives the disk back at once: nobody checkpoints the log by hand here, the
// file and its log are measured as they lie, and the figure the page shows drops with them.
TEST(HistorikkDatabase, DeletingByAgeShrinksTheFilesOnDisk) {
  struct Tilfelle {
    const char* hva;
    std::int64_t beholdt;  // the newest visits kept by the cutoff
  };
  for (const Tilfelle& t : {Tilfelle{"delete all", 0}, Tilfelle{"older than the newest 50", 50}}) {
    SCOPED_TRACE(t.hva);
    HistorikkMiljo m;
    m.aapne();
    const std::string lang(2000, 't');
    constexpr int ANTALL = 2000;
    for (int i = 0; i < ANTALL; ++i) {
      m.naa += 10'000;
      ASSERT_TRUE(m.db->logg_besok("https://stor.no/" + std::to_string(i), lang).has_value());
    }
    const std::uint64_t for_ = paa_disk(m.sti);
    EXPECT_EQ(m.db->stat(m.sti)->bytes, for_);
    const std::int64_t cutoff = t.beholdt == 0 ? 0 : m.naa - (t.beholdt - 1) * 10'000;
    ASSERT_EQ(m.db->tom_eldre(cutoff), ANTALL - t.beholdt);
    EXPECT_EQ(m.db->hent(std::nullopt, 5000)->size(), static_cast<std::size_t>(t.beholdt));
    const std::uint64_t etter = paa_disk(m.sti);
    EXPECT_LT(etter, for_ / 10) << "before " << for_ << " B, after " << etter << " B";
    EXPECT_EQ(m.db->stat(m.sti)->bytes, etter);
  }
}

// The figure counts the log beside the file: a filled log that is not yet folded into the file shows.
TEST(HistorikkDatabase, TheSizeFigureCountsTheLogBesideTheFile) {
  HistorikkMiljo m;
  m.aapne();
  ASSERT_TRUE(m.db->logg_besok("https://a.no/", std::string(3000, 'a')).has_value());
  const auto logg = std::filesystem::path(m.sti.string() + "-wal");
  ASSERT_TRUE(std::filesystem::exists(logg));
  ASSERT_GT(std::filesystem::file_size(logg), 0u);
  EXPECT_EQ(m.db->stat(m.sti)->bytes, std::filesystem::file_size(m.sti) + std::filesystem::file_size(logg));
}

TEST(HistorikkDatabase, FiguresOfAnEmptyAndAFilledDatabase) {
  HistorikkMiljo m;
  m.aapne();
  const auto tom = m.db->stat(m.sti).value();
  EXPECT_EQ(tom.antall, 0);
  EXPECT_EQ(tom.eldste_ms, std::nullopt);
  EXPECT_EQ(tom.bytes, paa_disk(m.sti));
  EXPECT_GT(tom.bytes, 0u);
  nlohmann::ordered_json j = tom;
  EXPECT_EQ(j.dump(), R"({"antall":0,"bytes":)" + std::to_string(tom.bytes) + R"(,"eldste_ms":null})");

  const std::int64_t eldst = m.naa;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.db->logg_besok("https://f.no/" + std::to_string(i), "").has_value());
    m.naa += 60'000;
  }
  const auto full = m.db->stat(m.sti).value();
  EXPECT_EQ(full.antall, 3);
  EXPECT_EQ(full.eldste_ms, eldst);
  // An unreadable size is 0, the rest is still answered.
  EXPECT_EQ(m.db->stat(m.mappe / "borte.db")->bytes, 0u);
  EXPECT_EQ(m.db->stat(m.mappe / "borte.db")->antall, 3);
}

TEST(HistorikkDatabase, AVisitIsWrittenOnTheWireInItsFieldOrder) {
  nlohmann::ordered_json j = Besok{7, "https://a.no/?q=\"x\"", "<b>T</b>", 1234};
  EXPECT_EQ(j.dump(), R"({"id":7,"url":"https://a.no/?q=\"x\"","tittel":"<b>T</b>","besokt_ms":1234})");
}

TEST(HistorikkDatabase, RowsOfAnotherKindAreSkippedInAListing) {
  HistorikkMiljo m;
  m.aapne();
  ASSERT_TRUE(m.db->logg_besok("https://god.no/", "").has_value());
  // A row written by someone else with a text where the time belongs.
  (void)sporring(m.sti, "INSERT INTO besok (url, tittel, besokt_ms) VALUES ('https://rar.no/', '', 'i går')");
  EXPECT_EQ(sporring(m.sti, "SELECT COUNT(*) FROM besok"), std::vector<std::string>{"2"});
  EXPECT_THAT(m.urler(std::nullopt), ElementsAre("https://god.no/"));
}

TEST(HistorikkDatabase, TheClockIsMillisecondsSinceTheEpoch) {
  const auto for_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  const std::int64_t naa = naa_ms();
  const auto etter = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_GE(naa, for_);
  EXPECT_LE(naa, etter);
}

TEST(HistorikkDatabase, AHolderThatFailedLeavesEveryMethodRefusingAndNothingChanged) {
  HistorikkMiljo m;
  bool kast = false;
  auto r = HistorikkDatabase::aapne(m.sti, [&]() -> std::int64_t {
    if (kast) throw std::runtime_error("klokka stoppet");
    return 1'700'000'000'000;
  });
  ASSERT_TRUE(r.has_value());
  m.db = *r;
  ASSERT_TRUE(m.db->logg_besok("https://a.no/", "A").has_value());
  // The clock fails while the recording holds the lock.
  kast = true;
  EXPECT_THROW((void)m.db->logg_besok("https://b.no/", "B"), std::runtime_error);
  kast = false;
  EXPECT_EQ(m.db->logg_besok("https://c.no/", "C").error(), "Query is not read-only");
  EXPECT_EQ(m.db->hent(std::nullopt, 10).error(), "Query is not read-only");
  EXPECT_EQ(m.db->fjern(1).error(), "Query is not read-only");
  EXPECT_EQ(m.db->tom_eldre(0).error(), "Query is not read-only");
  EXPECT_EQ(m.db->stat(m.sti).error(), "Query is not read-only");
  EXPECT_EQ(sporring(m.sti, "SELECT url FROM besok"), std::vector<std::string>{"https://a.no/"});
}

// A child process records visits in a loop and tells the parent after each call that returned; the parent
// kills it with SIGKILL in the middle. The file must be sound and hold every visit that was reported.
TEST(HistorikkKrasj, AKilledWriterLeavesASoundFileWithEveryReturnedVisit) {
  HistorikkMiljo m;
  int ror[2];
  ASSERT_EQ(::pipe(ror), 0);
  const pid_t barn = ::fork();
  ASSERT_NE(barn, -1);
  if (barn == 0) {
    ::close(ror[0]);
    auto db = HistorikkDatabase::aapne(m.sti);
    if (!db) ::_exit(3);
    for (std::uint32_t i = 0;; ++i) {
      if (!(*db)->logg_besok("https://krasj.no/" + std::to_string(i), "Side " + std::to_string(i)))
        ::_exit(4);
      if (::write(ror[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(5);
    }
  }
  ::close(ror[1]);
  std::set<std::uint32_t> meldt;
  std::uint32_t i = 0;
  while (meldt.size() < 400 && ::read(ror[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i))
    meldt.insert(i);
  ASSERT_EQ(::kill(barn, SIGKILL), 0);
  // What the child reported before it died is still in the pipe.
  while (::read(ror[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) meldt.insert(i);
  ::close(ror[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(barn, &status, 0), barn);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
  ASSERT_GE(meldt.size(), 400u);

  EXPECT_THAT(sporring(m.sti, "PRAGMA integrity_check"), ElementsAre("ok"));
  m.aapne();
  std::set<std::string> lagret;
  const auto liste = m.db->hent(std::nullopt, 5000).value();
  for (const Besok& b : liste) lagret.insert(b.url);
  for (const std::uint32_t n : meldt) {
    ASSERT_TRUE(lagret.contains("https://krasj.no/" + std::to_string(n))) << "visit " << n << " lost";
  }
}

}  // namespace
}  // namespace tarvo
