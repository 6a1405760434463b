#include "src/bibliotek/bokmerker.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/text.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// The error text of a result, or "" for a success.
template <class T>
std::string feil_av(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

// A fresh folder with bokmerker.db opened in it; the folder goes when the test ends.
class BokmerkeDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string mal = (fs::temp_directory_path() / "tarvo-bokmerker-XXXXXX").string();
    mappe_ = ::mkdtemp(mal.data());
    sti_ = mappe_ / "bokmerker.db";
    auto db = BokmerkeDb::aapne(sti_);
    ASSERT_TRUE(db.has_value()) << db.error();
    db_ = *db;
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(mappe_);
  }

  // One integer answered by `sql` on the handle's own connection.
  std::int64_t tall(const std::string& sql) {
    std::int64_t ut = -1;
    EXPECT_TRUE(db_->med_tilkobling([&](sqlite3* db) {
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      if (sqlite3_step(s) == SQLITE_ROW) ut = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }));
    return ut;
  }
  void exec(const std::string& sql) {
    EXPECT_TRUE(db_->med_tilkobling([&](sqlite3* db) {
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }));
  }
  std::int64_t fts_rader(std::int64_t id) {
    return tall("SELECT COUNT(*) FROM bokmerker_fts WHERE bm_id = " + std::to_string(id));
  }
  Bokmerke legg(std::optional<std::int64_t> gruppe, const std::string& url, const std::string& tittel = "") {
    auto b = db_->legg_til(gruppe, url, tittel, "");
    EXPECT_TRUE(b.has_value()) << b.error();
    return b.value_or(Bokmerke{});
  }
  std::int64_t gruppe(const std::string& navn) {
    auto g = db_->lag_gruppe(navn);
    EXPECT_TRUE(g.has_value()) << g.error();
    return g ? g->id : -1;
  }
  std::vector<std::int64_t> sok_ider(const std::string& q) {
    auto treff = db_->sok(q);
    EXPECT_TRUE(treff.has_value()) << q << ": " << treff.error();
    std::vector<std::int64_t> ider;
    for (const auto& t : treff.value_or(std::vector<SokTreff>{})) ider.push_back(t.bokmerke.id);
    return ider;
  }

  fs::path mappe_;
  fs::path sti_;
  std::shared_ptr<BokmerkeDb> db_;
};

TEST_F(BokmerkeDbTest, GrupperFaarSorteringEtterDenHoyesteOgTelles) {
  auto a = db_->lag_gruppe("  Reise & mat ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->navn, "  Reise & mat ");  // the database stores what it is given; the command trims
  EXPECT_EQ(a->antall, 0);
  const std::int64_t b = gruppe("B");
  EXPECT_EQ(tall("SELECT sortering FROM grupper WHERE id = " + std::to_string(a->id)), 1);
  EXPECT_EQ(tall("SELECT sortering FROM grupper WHERE id = " + std::to_string(b)), 2);
  // Deleting the last group frees its place in the order; ids are never reused.
  ASSERT_TRUE(db_->fjern_gruppe(b));
  const std::int64_t c = gruppe("C");
  EXPECT_GT(c, b);
  EXPECT_EQ(tall("SELECT sortering FROM grupper WHERE id = " + std::to_string(c)), 2);
  // Ties of sortering are listed by id; an empty group has antall 0; ungrouped bookmarks count nowhere.
  exec("UPDATE grupper SET sortering = 5");
  legg(c, "https://a.example/");
  legg(c, "https://b.example/");
  legg(std::nullopt, "https://c.example/");
  ASSERT_TRUE(db_->omdop_gruppe(a->id, "Reise"));
  ASSERT_TRUE(db_->omdop_gruppe(9999, "finnes ikke"));
  auto grupper = db_->hent_grupper();
  ASSERT_TRUE(grupper);
  EXPECT_EQ(*grupper, (std::vector<Gruppe>{{a->id, "Reise", 0}, {c, "C", 2}}));
}

TEST_F(BokmerkeDbTest, SammeAdresseISammeGruppeErEttBokmerke) {
  const std::int64_t g1 = gruppe("en");
  const std::int64_t g2 = gruppe("to");
  auto forste = db_->legg_til(g1, "https://x.example/", "Første", "ikon1");
  ASSERT_TRUE(forste);
  EXPECT_FALSE(forste->har_snapshot);
  EXPECT_EQ(forste->gruppe_id, g1);
  EXPECT_EQ(tall("SELECT opprettet_ms = endret_ms FROM bokmerker"), 1);
  struct Tilfelle {
    const char* navn;
    std::optional<std::int64_t> gruppe;
    const char* url;
    std::int64_t rader_etter;
  };
  const Tilfelle tilfeller[] = {
      {"same address and group again", g1, "https://x.example/", 1},
      {"same address in another group", g2, "https://x.example/", 2},
      {"same address outside every group", std::nullopt, "https://x.example/", 3},
      {"the ungrouped one again", std::nullopt, "https://x.example/", 3},
      {"a trailing character makes another address", g1, "https://x.example//", 4},
      {"a user name and password are no part of the address", g1, "https://u:hemmelig@x.example/", 4},
  };
  for (const auto& t : tilfeller) {
    auto b = db_->legg_til(t.gruppe, t.url, "Annen tittel", "ikon2");
    ASSERT_TRUE(b) << t.navn << ": " << b.error();
    EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker"), t.rader_etter) << t.navn;
  }
  // The repeat answered the first bookmark with its first title, icon and time.
  auto igjen = db_->legg_til(g1, "https://x.example/", "Ny", "ny");
  ASSERT_TRUE(igjen);
  EXPECT_EQ(*igjen, *forste);
  // A group that does not exist is refused by the foreign key.
  auto ukjent = db_->legg_til(4242, "https://y.example/", "", "");
  ASSERT_FALSE(ukjent);
  EXPECT_EQ(ukjent.error(), "FOREIGN KEY constraint failed");

  EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker WHERE url LIKE '%hemmelig%' OR url LIKE '%@%'"), 0);
  EXPECT_EQ(db_->er_bokmerket("https://x.example/"), true);
  EXPECT_EQ(db_->er_bokmerket("https://u:p@x.example/"), true);
  EXPECT_EQ(db_->er_bokmerket("https://x.example"), false);
  EXPECT_EQ(db_->er_bokmerket("https://y.example/"), false);
}

TEST_F(BokmerkeDbTest, ListerNyesteForstOgFiltrererMedLike) {
  const std::int64_t g = gruppe("g");
  const auto a = legg(g, "https://alpha.example/", "Alpha side");
  const auto b = legg(std::nullopt, "https://beta.example/", "Beta_side");
  const auto c = legg(g, "https://gamma.example/", "");
  // Equal clocks would tie: give them distinct times, oldest first.
  exec("UPDATE bokmerker SET opprettet_ms = id * 1000");
  auto gruppa = db_->hent_gruppe(g);
  ASSERT_TRUE(gruppa);
  ASSERT_EQ(gruppa->size(), 2u);
  EXPECT_EQ((*gruppa)[0].id, c.id);
  EXPECT_EQ((*gruppa)[1].id, a.id);
  struct Tilfelle {
    std::optional<std::string> soke;
    std::vector<std::int64_t> ider;
  };
  const Tilfelle tilfeller[] = {
      {std::nullopt, {c.id, b.id, a.id}},
      {"", {c.id, b.id, a.id}},
      {"%", {c.id, b.id, a.id}},
      {"ALPHA", {a.id}},      // LIKE folds ASCII case
      {"a_s", {b.id, a.id}},  // "_" is a wildcard: "a_s" of "Beta_side" and "a s" of "Alpha side"
      {" side", {a.id}},      // a leading blank stays in the pattern
      {"gamma.example", {c.id}},
      {"finnes-ikke", {}},
  };
  for (const auto& t : tilfeller) {
    auto liste = db_->hent_alle(t.soke);
    ASSERT_TRUE(liste);
    std::vector<std::int64_t> ider;
    for (const auto& bm : *liste) ider.push_back(bm.id);
    EXPECT_EQ(ider, t.ider) << t.soke.value_or("<none>");
  }
}

TEST_F(BokmerkeDbTest, FulltekstradeneFolgerSnapshotFjerningOgGruppesletting) {
  const std::int64_t g = gruppe("g");
  const std::int64_t annen = gruppe("annen");
  const auto a = legg(g, "https://a.example/", "A");
  const auto b = legg(g, "https://b.example/", "B");
  const auto c = legg(annen, "https://c.example/", "C");
  const auto d = legg(std::nullopt, "https://d.example/", "D");

  EXPECT_EQ(db_->hent_snapshot(a.id).value(), std::optional<Snapshot>());
  EXPECT_EQ(db_->hent_snapshot(12345).value(), std::optional<Snapshot>());
  ASSERT_TRUE(db_->sett_snapshot(12345, "ingen", 1));  // unknown id: nothing written, no error
  EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker_fts"), 0);

  for (const auto& bm : {a, b, c, d}) ASSERT_TRUE(db_->sett_snapshot(bm.id, "første " + bm.tittel, 10));
  ASSERT_TRUE(db_->sett_snapshot(a.id, "andre utgave", 20));  // replaces, one row stays
  EXPECT_EQ(fts_rader(a.id), 1);
  EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker_fts"), 4);
  EXPECT_EQ(db_->hent_snapshot(a.id).value(),
            std::optional<Snapshot>(Snapshot{"https://a.example/", "A", "andre utgave", 20}));
  auto lest = db_->hent_gruppe(g);
  ASSERT_TRUE(lest);
  EXPECT_TRUE((*lest)[0].har_snapshot);

  ASSERT_TRUE(db_->fjern(d.id));
  ASSERT_TRUE(db_->fjern(d.id));  // again: no row, no error
  EXPECT_EQ(fts_rader(d.id), 0);

  // The group goes with its bookmarks and their full-text rows; the other group's stay.
  auto borte = db_->fjern_gruppe(g);
  ASSERT_TRUE(borte);
  EXPECT_EQ(std::set<std::int64_t>(borte->begin(), borte->end()), (std::set<std::int64_t>{a.id, b.id}));
  EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker"), 1);
  EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker_fts"), 1);
  EXPECT_EQ(fts_rader(c.id), 1);
  auto ingen = db_->fjern_gruppe(999);
  ASSERT_TRUE(ingen);
  EXPECT_TRUE(ingen->empty());
}

TEST_F(BokmerkeDbTest, TilbakefyllingLeggerTilManglendeRaderEnGang) {
  const auto a = legg(std::nullopt, "https://a.example/", "A");
  const auto b = legg(std::nullopt, "https://b.example/", "B");
  ASSERT_TRUE(db_->sett_snapshot(a.id, "alfa innhold", 1));
  // A snapshot stored by hand (as a store stopped half-way leaves it): no full-text row.
  exec("UPDATE bokmerker SET snapshot = 'beta innhold', snapshot_ms = 2 WHERE id = " + std::to_string(b.id));
  EXPECT_EQ(fts_rader(b.id), 0);
  for (int gang = 0; gang < 2; ++gang) {
    db_.reset();
    auto db = BokmerkeDb::aapne(sti_);
    ASSERT_TRUE(db) << db.error();
    db_ = *db;
    EXPECT_EQ(fts_rader(a.id), 1);
    EXPECT_EQ(fts_rader(b.id), 1);
  }
  EXPECT_EQ(sok_ider("beta"), std::vector<std::int64_t>{b.id});
}

// What methods stopped half-way (or a hand edit) leave behind, and what the next open makes of it: every
// snapshot with exactly one full-text row holding its title and text, at this open and the next.
TEST_F(BokmerkeDbTest, TilbakefyllingFyllerAkkuratDeManglendeRadene) {
  struct Tilfelle {
    const char* hva;
    std::string sql;  // run on a database of four bookmarks with snapshots and one without
    std::int64_t fts_etterpaa;
  };
  const Tilfelle tilfeller[] = {
      {"intact: nothing added", "", 4},
      {"one row gone (a snapshot store stopped after its delete)",
       "DELETE FROM bokmerker_fts WHERE bm_id = 2", 4},
      {"every row gone", "DELETE FROM bokmerker_fts", 4},
      {"a snapshot stored by hand, no row", "UPDATE bokmerker SET snapshot = 'femte tekst' WHERE id = 5", 5},
      {"a row gone next to one row without a bookmark (the numbers still agree)",
       "DELETE FROM bokmerker_fts WHERE bm_id = 2;"
       "INSERT INTO bokmerker_fts(bm_id, tittel, innhold) VALUES (700, 'x', 'y')",
       5},
      {"a row gone next to a row of a bookmark without a snapshot (the numbers still agree)",
       "DELETE FROM bokmerker_fts WHERE bm_id = 4;"
       "INSERT INTO bokmerker_fts(bm_id, tittel, innhold) VALUES (5, 'tittel5', 'gammel')",
       5},
      {"a row gone next to two rows without a bookmark",
       "DELETE FROM bokmerker_fts WHERE bm_id = 3;"
       "INSERT INTO bokmerker_fts(bm_id, tittel, innhold) VALUES (700, 'x', 'y'), (701, 'x', 'y')",
       6},
  };
  for (const auto& t : tilfeller) {
    SCOPED_TRACE(t.hva);
    exec("DELETE FROM bokmerker_fts; DELETE FROM bokmerker; DELETE FROM sqlite_sequence");
    for (int i = 1; i <= 5; ++i) {
      const auto b =
          legg(std::nullopt, "https://" + std::to_string(i) + ".example/", "tittel" + std::to_string(i));
      ASSERT_EQ(b.id, i);
      if (i <= 4) {
        ASSERT_TRUE(db_->sett_snapshot(b.id, "tekst" + std::to_string(i), 1));
      }
    }
    if (!t.sql.empty()) exec(t.sql);
    for (int gang = 0; gang < 2; ++gang) {
      db_.reset();
      auto db = BokmerkeDb::aapne(sti_);
      ASSERT_TRUE(db) << db.error();
      db_ = *db;
      EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker_fts"), t.fts_etterpaa);
      EXPECT_EQ(
          tall("SELECT COUNT(*) FROM bokmerker b WHERE snapshot IS NOT NULL AND (SELECT COUNT(*) FROM "
               "bokmerker_fts f WHERE f.bm_id = b.id AND f.tittel = b.tittel AND f.innhold = b.snapshot) "
               "<> 1"),
          0);
    }
  }
}

TEST_F(BokmerkeDbTest, ForbindelsenHarFremmednoklerWalOgNormal) {
  EXPECT_EQ(tall("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(tall("PRAGMA synchronous"), 1);  // NORMAL
  std::string modus;
  ASSERT_TRUE(db_->med_tilkobling([&](sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) modus = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }));
  EXPECT_EQ(modus, "wal");
}

TEST_F(BokmerkeDbTest, EnFilSomIkkeErEnDatabaseGirEnFeiltekst) {
  const fs::path tull = mappe_ / "tull.db";
  {
    std::ofstream ut(tull, std::ios::binary);
    ut << std::string(8192, 'x');
  }
  auto db = BokmerkeDb::aapne(tull);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error(), "file is not a database");
  // A folder where the file should be cannot be opened either.
  auto mappe = BokmerkeDb::aapne(mappe_);
  EXPECT_FALSE(mappe);
}

TEST_F(BokmerkeDbTest, EnOdelagtLaasGirUgyldigSporringOgEndrerIngenting) {
  const auto a = legg(std::nullopt, "https://a.example/", "A");
  const auto brudd = [&] {
    (void)db_->med_tilkobling([](sqlite3*) { throw std::runtime_error("holder failed"); });
  };
  EXPECT_THROW(brudd(), std::runtime_error);
  EXPECT_EQ(feil_av(db_->lag_gruppe("x")), UGYLDIG_SPORRING);
  EXPECT_EQ(feil_av(db_->legg_til(std::nullopt, "https://b.example/", "", "")), UGYLDIG_SPORRING);
  EXPECT_EQ(feil_av(db_->fjern(a.id)), UGYLDIG_SPORRING);
  EXPECT_EQ(feil_av(db_->sok("a")), UGYLDIG_SPORRING);
  EXPECT_EQ(feil_av(db_->hent_grupper()), UGYLDIG_SPORRING);
  db_.reset();
  // What is on disk is unchanged.
  auto db = BokmerkeDb::aapne(sti_);
  ASSERT_TRUE(db);
  auto alle = (*db)->hent_alle(std::nullopt);
  ASSERT_TRUE(alle);
  EXPECT_EQ(*alle, std::vector<Bokmerke>{a});
}

TEST(FtsSporring, HverBitBlirEnSitertPrefiksfrase) {
  struct Tilfelle {
    const char* inn;
    const char* ut;
  };
  const Tilfelle tilfeller[] = {
      {"ørret", "\"ørret\"*"},
      {"to  ord\tog\nlinje", "\"to\"* \"ord\"* \"og\"* \"linje\"*"},
      {"a\u00a0b\u3000c\u2028d", "\"a\"* \"b\"* \"c\"* \"d\"*"},  // Unicode white space splits too
      {"\"\" \"", ""},
      {"sa\"g", "\"sag\"*"},
      {"NEAR(a b) -x col:y *", "\"NEAR(a\"* \"b)\"* \"-x\"* \"col:y\"* \"*\"*"},
  };
  for (const auto& t : tilfeller) EXPECT_EQ(fts_sporring(t.inn), t.ut) << t.inn;
}

TEST_F(BokmerkeDbTest, SokGirFulltekstTreffForstSaaAdresseOgTittel) {
  const auto fisk = legg(std::nullopt, "https://fiske.example/ørret", "Fiske");
  const auto bare_tittel = legg(std::nullopt, "https://t.example/", "Ørretkurs");
  const auto uten = legg(std::nullopt, "https://ørret.example/", "Uten snapshot");
  const auto markup = legg(std::nullopt, "https://m.example/", "Markup");
  ASSERT_TRUE(db_->sett_snapshot(fisk.id, "Ørret og ørret og mer ørret i elva", 1));
  ASSERT_TRUE(db_->sett_snapshot(bare_tittel.id, "Kurs for nybegynnere", 1));
  ASSERT_TRUE(db_->sett_snapshot(markup.id, "<b>fet</b> ørret <img src=x onerror=alert(1)>", 1));
  exec("UPDATE bokmerker SET opprettet_ms = id * 1000");

  auto treff = db_->sok("  ørr ");
  ASSERT_TRUE(treff);
  std::vector<std::int64_t> ider;
  for (const auto& t : *treff) ider.push_back(t.bokmerke.id);
  // Full-text hits (bm25 rank) before the substring hit; every bookmark once.
  ASSERT_EQ(ider.size(), 4u);
  EXPECT_EQ(ider.back(), uten.id);
  EXPECT_EQ(treff->back().utdrag, std::nullopt);
  EXPECT_EQ(std::set<std::int64_t>(ider.begin(), ider.end() - 1),
            (std::set<std::int64_t>{fisk.id, bare_tittel.id, markup.id}));
  EXPECT_EQ(ider.front(), fisk.id);  // three matches in a short text rank best
  for (const auto& t : *treff) {
    if (t.bokmerke.id == fisk.id) {
      EXPECT_EQ(t.utdrag, "<mark>Ørret</mark> og <mark>ørret</mark> og mer <mark>ørret</mark> i elva");
    } else if (t.bokmerke.id == bare_tittel.id) {
      EXPECT_EQ(t.utdrag, "Kurs for nybegynnere");  // a title-only hit: the excerpt holds no mark
    } else if (t.bokmerke.id == markup.id) {
      // The archived page's markup comes back raw around the marks: pages must insert it as text.
      ASSERT_TRUE(t.utdrag.has_value());
      EXPECT_NE(t.utdrag->find("<b>fet</b>"), std::string::npos);
    }
  }

  // Upper case: the full-text pass folds it, the substring pass (ASCII folding only) misses "ørret.example".
  EXPECT_EQ(sok_ider("ØRR").size(), 3u);

  // Both passes find it: listed once, in its full-text place, with its excerpt.
  auto fiske = db_->sok("fiske");
  ASSERT_TRUE(fiske);
  ASSERT_EQ(fiske->size(), 1u);
  EXPECT_EQ((*fiske)[0].bokmerke.id, fisk.id);
  EXPECT_TRUE((*fiske)[0].utdrag.has_value());

  // Two pieces: the full-text pass needs both, anywhere; the substring pass the whole text.
  EXPECT_EQ(sok_ider("elva ørret"), std::vector<std::int64_t>{fisk.id});
  EXPECT_EQ(sok_ider("Uten snap"), std::vector<std::int64_t>{uten.id});
}

TEST_F(BokmerkeDbTest, SoketeksterMedFtsSyntaksFinnerBareBokstaveligeTreff) {
  const auto vanlig = legg(std::nullopt, "https://v.example/", "Vanlig");
  ASSERT_TRUE(db_->sett_snapshot(vanlig.id, "AND OR NOT near nearby column title x y z", 1));
  const auto tegn = legg(std::nullopt, "https://q.example/\"*(a)-b:c", "Sitat \"her\" NEAR(x)");
  struct Tilfelle {
    const char* q;
    std::vector<std::int64_t> ider;
  };
  const Tilfelle tilfeller[] = {
      {"\"", {tegn.id}},               // quotes only: no full-text query, the substring pass finds it
      {"\"\"\"", {}},                  // not in any address or title
      {"*", {tegn.id}},                // a phrase of nothing; the address holds "*"
      {"NEAR(x y)", {}},               // "NEAR(x"* AND "y)"*: not the NEAR operator
      {"NEAR", {vanlig.id, tegn.id}},  // the word near in the snapshot, the text NEAR in a title
      {"innhold:near", {}},            // no column filter: the words innhold and near, both needed
      {"title x", {vanlig.id}},
      {"-b:c", {tegn.id}},            // neither NOT nor a column: a substring of the address
      {"(a)", {vanlig.id, tegn.id}},  // the word prefix a (of AND), and the text "(a)" in the address
      {"x OR zzz", {}},               // OR is a word here, and zzz is nowhere
      {"AND", {vanlig.id}},
      {"\"her\"", {tegn.id}},
      {" \t\n", {}},
  };
  exec("UPDATE bokmerker SET opprettet_ms = id * 1000");
  for (const auto& t : tilfeller) EXPECT_EQ(sok_ider(t.q), t.ider) << t.q;
}

// Any text the user can type becomes a query FTS5 accepts: never a syntax error, whatever operators,
// quotes, column names and brackets it holds.
TEST_F(BokmerkeDbTest, EnhverSoketekstGirEnGyldigFulltekstsporring) {
  const auto b = legg(std::nullopt, "https://a.example/", "NEAR AND OR NOT tittel innhold");
  ASSERT_TRUE(db_->sett_snapshot(b.id, "col:x (a OR b) \"sitat\" -ikke ^start +pluss * {c d} NEAR/3", 1));
  const std::vector<std::string> biter = {
      "\"",     "*",   "(",  ")",   "-",       ":",       "^",     "+", "{",   "}",      "NEAR",
      "NEAR/2", "AND", "OR", "NOT", "tittel:", "innhold", "bm_id", " ", "\t",  "\u00a0", "\u3000",
      "a",      "ø",   ",",  ".",   "'",       "\\",      "%",     "_", "\x01"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> velg(0, biter.size() - 1), lengde(1, 12);
  for (int i = 0; i < 3000; ++i) {
    std::string q;
    for (std::size_t n = lengde(rng); n > 0; --n) q += biter[velg(rng)];
    const std::string sporring = fts_sporring(shell::trim_unicode(q));
    if (sporring.empty()) continue;
    int rc = SQLITE_OK;
    std::string feil;
    ASSERT_TRUE(db_->med_tilkobling([&](sqlite3* db) {
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT bm_id FROM bokmerker_fts WHERE bokmerker_fts MATCH ?1", -1, &s,
                                   nullptr),
                SQLITE_OK);
      sqlite3_bind_text(s, 1, sporring.c_str(), -1, SQLITE_TRANSIENT);
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) feil = sqlite3_errmsg(db);
      sqlite3_finalize(s);
    }));
    ASSERT_EQ(rc, SQLITE_DONE) << "text " << q << " gave the query " << sporring << ": " << feil;
    ASSERT_TRUE(db_->sok(q).has_value()) << q;
  }
}

// The search as the plain statements give it, run here one by one: the full-text statement in rank order
// with its excerpts, the address and title statement, and one read of each hit's bookmark by id with the
// plain column list, each prepared afresh.
std::vector<SokTreff> sok_med_de_enkle_setningene(sqlite3* db, const std::string& q) {
  std::vector<SokTreff> ut;
  const std::string trimmet(shell::trim_unicode(q));
  if (trimmet.empty()) return ut;
  std::vector<std::int64_t> treff;
  std::map<std::int64_t, std::string> utdrag;
  const auto kjor = [&](const char* sql, const std::string& param, auto rad) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_bind_text(s, 1, param.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) rad(s);
    sqlite3_finalize(s);
  };
  if (const std::string sporring = fts_sporring(trimmet); !sporring.empty()) {
    kjor(R"(SELECT bm_id, snippet(bokmerker_fts, 1, '<mark>', '</mark>', '…', 12)
             FROM bokmerker_fts WHERE bokmerker_fts MATCH ?1 ORDER BY rank)",
         sporring, [&](sqlite3_stmt* s) {
           const std::int64_t id = sqlite3_column_int64(s, 0);
           treff.push_back(id);
           utdrag[id] = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
         });
  }
  // The text as written, ASCII letters in either case (SQLite's lower() folds ASCII only, as LIKE does).
  kjor(
      "SELECT id FROM bokmerker WHERE instr(lower(url), lower(?1)) > 0 OR instr(lower(tittel), lower(?1)) > "
      "0 "
      "ORDER BY opprettet_ms DESC",
      trimmet, [&](sqlite3_stmt* s) {
        const std::int64_t id = sqlite3_column_int64(s, 0);
        if (!utdrag.contains(id)) treff.push_back(id);
      });
  for (const std::int64_t id : treff) {
    std::optional<Bokmerke> b;
    kjor(
        "SELECT id, gruppe_id, url, tittel, favicon, opprettet_ms, snapshot IS NOT NULL FROM bokmerker "
        "WHERE id = CAST(?1 AS INTEGER)",
        std::to_string(id), [&](sqlite3_stmt* s) {
          b = Bokmerke{sqlite3_column_int64(s, 0),
                       sqlite3_column_type(s, 1) == SQLITE_NULL
                           ? std::nullopt
                           : std::optional<std::int64_t>(sqlite3_column_int64(s, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 3)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 4)),
                       sqlite3_column_int64(s, 5),
                       sqlite3_column_int64(s, 6) != 0};
        });
    if (!b) continue;
    SokTreff t{*b, std::nullopt};
    if (auto it = utdrag.find(id); it != utdrag.end()) {
      t.utdrag = it->second;
      utdrag.erase(it);
    }
    ut.push_back(std::move(t));
  }
  return ut;
}

// On a generated database (groups and none, snapshots long enough to be cut, some stored twice so that the
// full-text rows' own ids no longer follow the bookmarks', bookmarks without a snapshot, a deleted one, a
// full-text row without its bookmark), every search answers exactly what the plain statements give: the
// same hits, in the same order, with the same bookmarks and excerpts.
TEST_F(BokmerkeDbTest, SokGirDetSammeSvaretSomDeEnkleSetningene) {
  const auto ord = [](std::uint32_t i) {
    static const char* const STAVELSER[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "be", "da"};
    std::string ut;
    do {
      ut += STAVELSER[i % 10];
      i /= 10;
    } while (i != 0);
    return ut + "n";
  };
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto vanlig_ord = [&] { return ord(static_cast<std::uint32_t>(std::pow(400.0, u(rng))) - 1); };
  const std::int64_t grupper[] = {gruppe("en"), gruppe("to"), gruppe("tre")};
  std::vector<std::int64_t> ider;
  for (int i = 0; i < 240; ++i) {
    const std::optional<std::int64_t> g = i % 4 == 3 ? std::nullopt : std::optional(grupper[i % 3]);
    const std::string tittel = vanlig_ord() + " " + vanlig_ord() + " artikkel " + std::to_string(i);
    const auto b = legg(g, "https://side" + std::to_string(i) + ".example/" + vanlig_ord(), tittel);
    ider.push_back(b.id);
    if (i % 5 == 4) continue;  // no snapshot
    for (int gang = 0; gang < (i % 7 == 0 ? 2 : 1); ++gang) {
      std::string tekst;
      const int ordtall = 20 + static_cast<int>(u(rng) * 600);
      for (int n = 0; n < ordtall; ++n) tekst += vanlig_ord() + (u(rng) < 0.1 ? ".\n\n" : " ");
      ASSERT_TRUE(db_->sett_snapshot(b.id, tekst, 100 + gang));
    }
  }
  ASSERT_TRUE(db_->fjern(ider[17]));
  exec("INSERT INTO bokmerker_fts(bm_id, tittel, innhold) VALUES (99999, 'lon kan', 'lon kan min')");
  ASSERT_GT(tall("SELECT COUNT(*) FROM bokmerker_fts_content WHERE id <> c2"), 0);

  const std::string sokene[] = {
      ord(0),
      ord(1),
      ord(7),
      ord(55),
      ord(150),
      ord(399),
      "ka",
      "lo",
      "k",
      ord(3) + " " + ord(20),
      ord(2) + " " + ord(9) + " " + ord(40),
      ord(4) + " " + ord(5) + " " + ord(6),
      "artikkel 12",
      "artikkel",
      "side1",
      "example",
      "%",
      "_",
      "\"",
      "\"" + ord(1) + "\"",
      "lo\"n",
      "  " + ord(2) + "\t",
      "LON",
      ord(0) + " -" + ord(1),
      "tittel:" + ord(1),
      "NEAR(" + ord(1) + " " + ord(2) + ")",
      "finnesikke",
  };
  std::size_t med_utdrag = 0;
  for (const auto& q : sokene) {
    SCOPED_TRACE(q);
    auto svar = db_->sok(q);
    ASSERT_TRUE(svar) << svar.error();
    std::vector<SokTreff> ventet;
    ASSERT_TRUE(db_->med_tilkobling([&](sqlite3* db) { ventet = sok_med_de_enkle_setningene(db, q); }));
    EXPECT_EQ(*svar, ventet);
    // The search as the command runs it, on a reading connection of its own, answers the same.
    auto fra_leser = db_->sok(q, *db_->ny_sok("side"));
    ASSERT_TRUE(fra_leser) << fra_leser.error();
    EXPECT_EQ(*fra_leser, ventet);
    for (const auto& t : ventet) med_utdrag += t.utdrag.has_value();
  }
  // The generated file gives the comparison something to compare: many excerpts, cut ones among them.
  EXPECT_GT(med_utdrag, 500u);
  EXPECT_GT(tall("SELECT COUNT(*) FROM bokmerker_fts WHERE bokmerker_fts MATCH 'lon'"), 100);
}

TEST_F(BokmerkeDbTest, SokHopperOverFulltekstraderUtenBokmerke) {
  exec("INSERT INTO bokmerker_fts(bm_id, tittel, innhold) VALUES (777, 'spøkelse', 'spøkelse')");
  EXPECT_EQ(sok_ider("spøkelse"), std::vector<std::int64_t>{});
}

// The substring pass takes the text as written, as the history search does: "%", "_" and the backslash
// match only themselves, and letters still match either case.
TEST_F(BokmerkeDbTest, SokLeserProsentOgUnderstrekSomSegSelv) {
  const auto rabatt = legg(std::nullopt, "https://butikk.example/salg", "50% rabatt");
  const auto under = legg(std::nullopt, "https://a.example/min_side", "Min side");
  const auto sti = legg(std::nullopt, "https://b.example/c\\d", "Sti");
  const auto vanlig = legg(std::nullopt, "https://c.example/minXside", "Femti prosent");
  exec("UPDATE bokmerker SET opprettet_ms = id * 1000");
  struct Tilfelle {
    const char* q;
    std::vector<std::int64_t> ider;
  };
  const Tilfelle tilfeller[] = {
      {"%", {rabatt.id}},  // not every bookmark: only the title that holds a per-cent sign
      {"50%", {rabatt.id}},      {"0% R", {rabatt.id}},  // case still ignored for ASCII letters
      {"%rabatt", {}},           // the per-cent sign is no wildcard between 50 and rabatt
      {"_", {under.id}},         // only the address with an underscore, not every one-letter match
      {"min_side", {under.id}},  // minXside does not match: _ is no single-letter wildcard
      {"minXside", {vanlig.id}}, {"\\", {sti.id}},  // a backslash is looked for as itself
      {"c\\d", {sti.id}},        {"\\%", {}},
  };
  for (const auto& t : tilfeller) EXPECT_EQ(sok_ider(t.q), t.ider) << t.q;
}

// A library whose search for a one-letter prefix takes a while (every snapshot holds words of it), on
// which a search can be caught running.
class LangtSokTest : public BokmerkeDbTest {
 protected:
  void SetUp() override {
    BokmerkeDbTest::SetUp();
    exec("BEGIN");
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
      std::string tekst;
      while (tekst.size() < 4000) tekst += "ord" + std::to_string(rng() % 5000) + " ";
      exec("INSERT INTO bokmerker (url, tittel, opprettet_ms, snapshot, snapshot_ms) VALUES ('https://" +
           std::to_string(i) + ".example/', 'Side " + std::to_string(i) + "', " + std::to_string(i) + ", '" +
           tekst + "', 1)");
    }
    exec("INSERT INTO bokmerker_fts(bm_id, tittel, innhold) SELECT id, tittel, snapshot FROM bokmerker");
    exec("COMMIT");
  }
  // Starts the search of `side` for `q` on a thread; `svar` holds its answer once the thread is joined,
  // and `slutt`, when given, the moment it answered.
  std::thread start(const std::string& side, const std::string& q,
                    std::expected<std::vector<SokTreff>, std::string>& svar,
                    std::shared_ptr<SokAvbrudd>& avbrudd,
                    std::chrono::steady_clock::time_point* slutt = nullptr) {
    avbrudd = db_->ny_sok(side);
    return std::thread([this, q, &svar, a = avbrudd, slutt] {
      svar = db_->sok(q, *a);
      if (slutt) *slutt = std::chrono::steady_clock::now();
    });
  }
  // Waits until the search runs on its connection (or has ended).
  static bool vent_til_kjorer(SokAvbrudd& a) {
    for (int i = 0; i < 20000 && !a.kjorer(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    return a.kjorer();
  }
};

// A newer search from the same page stops the one still running, which answers "interrupted" and no list;
// a search of another page is left alone; and while a search runs, the database's other methods answer
// (they do not wait for it).
TEST_F(LangtSokTest, EtNyereSokFraSammeSideStopperDetSomKjorer) {
  std::expected<std::vector<SokTreff>, std::string> forste, annen_side, andre;
  std::shared_ptr<SokAvbrudd> a, b, c;
  std::chrono::steady_clock::time_point forste_slutt;
  std::thread t1 = start("main-bokmerker", "o", forste, a, &forste_slutt);
  if (!vent_til_kjorer(*a)) {
    t1.join();
    FAIL() << "the search never ran";
  }
  // The handle's lock is free meanwhile: a listing and a write go through while the search runs.
  EXPECT_EQ(db_->hent_grupper().value_or(std::vector<Gruppe>{}).size(), 0u);
  EXPECT_TRUE(db_->lag_gruppe("Under søket"));
  EXPECT_TRUE(a->kjorer());
  // Another page's search does not stop the first.
  std::thread t2 = start("main-2-bokmerker", "Side 12", annen_side, b);
  t2.join();
  EXPECT_TRUE(a->kjorer());
  EXPECT_FALSE(a->avbrutt());
  // The same page's newer search does, where its statement stands: it is not left to run to its end with
  // its answer thrown away (the whole one-letter search takes several seconds here, its stop a moment).
  const auto andre_start = std::chrono::steady_clock::now();
  std::thread t3 = start("main-bokmerker", "Side 2999", andre, c);
  t1.join();
  t3.join();
  EXPECT_EQ(forste, std::unexpected(std::string(SOK_AVBRUTT)));
  EXPECT_LT(forste_slutt - andre_start, std::chrono::seconds(1))
      << "the older search ran on after the newer began";
  ASSERT_TRUE(annen_side) << annen_side.error();
  EXPECT_EQ(annen_side->size(), 111u);  // Side 12, Side 120..129, Side 1200..1299
  ASSERT_TRUE(andre) << andre.error();
  ASSERT_EQ(andre->size(), 1u);
  EXPECT_EQ((*andre)[0].bokmerke.tittel, "Side 2999");
  // Stopped before it started: no answer of its own, and a later one of the page runs on.
  auto d = db_->ny_sok("main-bokmerker");
  auto e = db_->ny_sok("main-bokmerker");
  EXPECT_EQ(db_->sok("Side 7", *d), std::unexpected(std::string(SOK_AVBRUTT)));
  EXPECT_EQ(db_->sok("Side 7", *e).value_or(std::vector<SokTreff>{}).size(), 111u);
  // The uninterrupted one-letter search, for comparison, finds every bookmark.
  EXPECT_EQ(db_->sok("o", *db_->ny_sok("main-bokmerker")).value_or(std::vector<SokTreff>{}).size(), 3000u);
}

// The full-text index checked against the texts it was made of: a sound one is left alone; each kind of
// damage to the index's own tables is found and rebuilt, and every snapshot's words are found again.
TEST_F(BokmerkeDbTest, SjekkFulltekstFinnerSkadeOgByggerIndeksenPaaNytt) {
  using Utfall = BokmerkeDb::FulltekstSjekk::Utfall;
  const auto a = legg(std::nullopt, "https://a.example/", "Elv");
  const auto b = legg(std::nullopt, "https://b.example/", "Hav");
  ASSERT_TRUE(db_->sett_snapshot(a.id, "Laksetrappa i fossen er åpen fra juni.", 1));
  ASSERT_TRUE(db_->sett_snapshot(b.id, "Skreien kommer til Lofoten i februar.", 2));
  EXPECT_EQ(db_->sjekk_fulltekst().utfall, Utfall::hel);
  struct Tilfelle {
    const char* navn;
    const char* skade;
  };
  // Row 1 of the data table is the index's structure, row 10 its averages; the others are its blocks.
  const Tilfelle tilfeller[] = {
      {"blocks zeroed",
       "UPDATE bokmerker_fts_data SET block = zeroblob(length(block)) WHERE id NOT IN (1, 10)"},
      {"blocks overwritten",
       "UPDATE bokmerker_fts_data SET block = CAST(substr(replace(hex(zeroblob(length(block))), '0', 'x'), "
       "1, "
       "length(block)) AS BLOB) WHERE id NOT IN (1, 10)"},
      {"structure gone", "DELETE FROM bokmerker_fts_data WHERE id = 1"},
      {"document sizes gone", "DELETE FROM bokmerker_fts_docsize"},
  };
  for (const auto& t : tilfeller) {
    exec(t.skade);
    const auto sjekk = db_->sjekk_fulltekst();
    EXPECT_EQ(sjekk.utfall, Utfall::gjenoppbygd)
        << t.navn << ": " << sjekk.feil << " / " << sjekk.ombygging_feil;
    EXPECT_FALSE(sjekk.feil.empty()) << t.navn;
    EXPECT_EQ(sok_ider("laksetrappa"), std::vector<std::int64_t>{a.id}) << t.navn;
    EXPECT_EQ(sok_ider("skreien lofoten"), std::vector<std::int64_t>{b.id}) << t.navn;
    EXPECT_EQ(fts_rader(a.id), 1) << t.navn;
    EXPECT_EQ(db_->sjekk_fulltekst().utfall, Utfall::hel) << t.navn;
  }
}

// The start's check of the full-text index holds the file's write lock while it reads the whole index, and
// so does its rebuild. A write of the handle's (a bookmark added, a snapshot stored) that comes meanwhile
// goes through at once: the check or the rebuild gives way and answers "vek", and the next one finishes
// (the rebuild rolled back whole, so a damaged index is still found and rebuilt then). The time the write
// took is printed.
TEST_F(LangtSokTest, FulltekstsjekkenGirVeiForEnSkriving) {
  using Utfall = BokmerkeDb::FulltekstSjekk::Utfall;
  // A connection of the test's own: the write lock is held by someone else when it cannot take it at once.
  sqlite3* proeve = nullptr;
  ASSERT_EQ(sqlite3_open_v2(sti_.c_str(), &proeve, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto laas_holdt = [&] {
    if (sqlite3_exec(proeve, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY) return true;
    (void)sqlite3_exec(proeve, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  struct Tilfelle {
    const char* navn;
    bool skadet;
    bool snapshot;  // the write: a snapshot stored, else a bookmark added
  };
  const Tilfelle tilfeller[] = {
      {"sound index, bookmark added", false, false},
      {"sound index, snapshot stored", false, true},
      // A write into the full-text table of a damaged index may fail on the damage itself: an add here.
      {"damaged index, bookmark added during the check or its rebuild", true, false},
  };
  ASSERT_TRUE(db_->sett_snapshot(1, "Ny tekst om laksetrapper", 9));
  int n = 0;
  for (const Tilfelle& t : tilfeller) {
    if (t.skadet)
      exec("UPDATE bokmerker_fts_data SET block = zeroblob(length(block)) WHERE id NOT IN (1, 10)");
    std::atomic<bool> ferdig{false};
    BokmerkeDb::FulltekstSjekk sjekk;
    std::thread sjekker([&] {
      sjekk = db_->sjekk_fulltekst();
      ferdig = true;
    });
    bool holdt = false;
    while (!ferdig && !(holdt = laas_holdt())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::expected<void, std::string> skrevet;
    const auto for_ = std::chrono::steady_clock::now();
    if (t.snapshot) {
      skrevet = db_->sett_snapshot(1, "Ny tekst om laksetrapper", 9);
    } else {
      auto b = db_->legg_til(std::nullopt, "https://ny-" + std::to_string(++n) + ".example/", "Ny", "");
      if (!b) skrevet = std::unexpected(b.error());
    }
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - for_).count();
    sjekker.join();
    ASSERT_TRUE(holdt) << t.navn << ": the check ended before the write could be sent";
    EXPECT_TRUE(skrevet) << t.navn << ": " << skrevet.error();
    EXPECT_EQ(sjekk.utfall, Utfall::vek) << t.navn << ": " << sjekk.feil << " / " << sjekk.ombygging_feil;
    std::printf("[ figures ] %s: the write answered after %.1f ms\n", t.navn, ms);
    // Left alone, the next check runs to its end.
    const auto neste = db_->sjekk_fulltekst();
    EXPECT_EQ(neste.utfall, t.skadet ? Utfall::gjenoppbygd : Utfall::hel) << t.navn << ": " << neste.feil;
    EXPECT_EQ(sok_ider("laksetrapper"), std::vector<std::int64_t>{1}) << t.navn;
  }
  sqlite3_close(proeve);
}

TEST_F(BokmerkeDbTest, SnapshotFraEnAnnenTraadErHeltSynligForSok) {
  const auto a = legg(std::nullopt, "https://a.example/", "A");
  std::thread traad([&] { ASSERT_TRUE(db_->sett_snapshot(a.id, "fra tråden", 5)); });
  traad.join();
  EXPECT_EQ(sok_ider("tråden"), std::vector<std::int64_t>{a.id});
}

// A snapshot store that fails in any of its three statements (the text, the old full-text row's removal,
// the new row) changes nothing: the old text, its time and its one full-text row stay, the search finds the
// old words and not the new, and the next store works. The failures are raised inside SQLite by triggers on
// the bookmark table and on the table the full-text index keeps its rows in, each on a marker in the new
// text, so the statements fail while they run, the way a full disk makes them fail.
TEST_F(BokmerkeDbTest, EnSnapshotSomFeilerHalvveisEtterlaterDetGamle) {
  exec(R"(CREATE TRIGGER feil_oppdater BEFORE UPDATE OF snapshot ON bokmerker
            WHEN NEW.snapshot LIKE '%FEILOPPDATER%' BEGIN SELECT RAISE(ABORT, 'oppdatering stanset'); END;
          CREATE TRIGGER feil_slett BEFORE DELETE ON bokmerker_fts_content
            WHEN (SELECT snapshot FROM bokmerker WHERE id = OLD.c2) LIKE '%FEILSLETT%'
            BEGIN SELECT RAISE(ABORT, 'sletting stanset'); END;
          CREATE TRIGGER feil_sett_inn BEFORE INSERT ON bokmerker_fts_content
            WHEN NEW.c1 LIKE '%FEILSETTINN%' BEGIN SELECT RAISE(ABORT, 'innsetting stanset'); END;)");
  const auto a = legg(std::nullopt, "https://a.example/", "A");
  ASSERT_TRUE(db_->sett_snapshot(a.id, "gammel laks", 10));
  for (const char* markor : {"FEILOPPDATER", "FEILSLETT", "FEILSETTINN"}) {
    const auto r = db_->sett_snapshot(a.id, std::string("ny torsk ") + markor, 20);
    ASSERT_FALSE(r) << markor;
    EXPECT_FALSE(r.error().empty()) << markor;
    EXPECT_EQ(db_->hent_snapshot(a.id).value(),
              std::optional<Snapshot>(Snapshot{"https://a.example/", "A", "gammel laks", 10}))
        << markor;
    EXPECT_EQ(fts_rader(a.id), 1) << markor;
    EXPECT_EQ(sok_ider("laks"), std::vector<std::int64_t>{a.id}) << markor;
    EXPECT_EQ(sok_ider("torsk"), std::vector<std::int64_t>{}) << markor;
    EXPECT_EQ(tall("SELECT COUNT(*) FROM bokmerker_fts WHERE bokmerker_fts MATCH 'laks'"), 1) << markor;
  }
  // No transaction was left open: the next store goes through and is seen by a new connection.
  ASSERT_TRUE(db_->sett_snapshot(a.id, "fersk sei", 30));
  db_.reset();
  auto db = BokmerkeDb::aapne(sti_);
  ASSERT_TRUE(db) << db.error();
  db_ = *db;
  EXPECT_EQ(db_->hent_snapshot(a.id).value()->markdown, "fersk sei");
  EXPECT_EQ(sok_ider("sei"), std::vector<std::int64_t>{a.id});
  EXPECT_EQ(sok_ider("laks"), std::vector<std::int64_t>{});
  EXPECT_EQ(fts_rader(a.id), 1);
}

TEST(BokmerkeJson, NoklerIDeklarasjonsrekkefolge) {
  // A small PNG's data: address, as the program makes of a page's icon (signature and image header).
  const std::string ikon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9h";
  nlohmann::ordered_json j = SokTreff{Bokmerke{3, std::nullopt, "u", "t", ikon, 9, true}, std::nullopt};
  EXPECT_EQ(j.dump(), R"({"bokmerke":{"id":3,"gruppe_id":null,"url":"u","tittel":"t","favicon":")" + ikon +
                          R"(","opprettet_ms":9,"har_snapshot":true},"utdrag":null})");
  // An address a page named for its icon (as earlier versions stored) is never handed to the pages.
  for (const char* lagret : {"f", "https://a.no/favicon.ico", "data:image/svg+xml,%3Csvg/%3E"}) {
    nlohmann::ordered_json b = Bokmerke{3, std::nullopt, "u", "t", lagret, 9, false};
    EXPECT_EQ(b["favicon"], "") << lagret;
  }
  nlohmann::ordered_json g = Gruppe{1, "n", 2};
  EXPECT_EQ(g.dump(), R"({"id":1,"navn":"n","antall":2})");
  nlohmann::ordered_json s = Snapshot{"u", "t", "m", 4};
  EXPECT_EQ(s.dump(), R"({"url":"u","tittel":"t","markdown":"m","snapshotMs":4})");
}

}  // namespace
}  // namespace tarvo
