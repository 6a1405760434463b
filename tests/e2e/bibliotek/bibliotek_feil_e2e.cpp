// A library that cannot open, as a user meets it: the browser starts on a data folder an earlier version
// made 0755, in which the bookmark and history databases are not databases at all. The driver makes a
// group with "+" and opens the bookmarks and history pages; each shows the database's error, and the
// folder, the start's lock and its socket are the user's alone. The browser runs in a process and under an
// X server of its own; its damaged files are left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/fixture/barn_prosess.hpp"
#include "tests/e2e/fixture/les_fil.hpp"

namespace {

TEST(BibliotekFeil, EnDatabaseSomIkkeAapnesVisesDerBrukerenHandler) {
  const tarvo::e2e::TempHjem hjem("tarvo-e2e-bibliotek-feil");
  ASSERT_TRUE(hjem.ok());
  const auto mappe = hjem.sti() / "data" / "no.tarvo.browser";
  std::filesystem::create_directories(mappe);
  ASSERT_EQ(::chmod(mappe.c_str(), 0755), 0);
  std::string ingen_database;
  while (ingen_database.size() < 8192) ingen_database += "dette er ingen SQLite-fil. ";
  for (const char* fil : {"bokmerker.db", "historikk.db"}) std::ofstream(mappe / fil) << ingen_database;
  EXPECT_EQ(tarvo::e2e::kjor_program(tarvo::e2e::under_xvfb("1280x900x24", {TARVO_BIBLIOTEK_FEIL_KJORING}),
                                     hjem.miljo()),
            0);
  for (const char* fil : {"bokmerker.db", "historikk.db"}) {
    EXPECT_EQ(tarvo::e2e::les_fil(mappe / fil), ingen_database) << fil;
  }
}

}  // namespace
