/*
 * Checks the session file's text form, the choice of what gets saved and the round trip through
 * disk, without starting the application. The first four tests call session_tekst, samle_session
 * and tolk_session on values in memory; the last one goes through skriv_session_til and
 * les_session_fra in a folder of its own. Most are tables of named cases run in a loop, and the
 * name is printed when a case fails. Expected sessions are compared with the defaulted equality of
 * Session, so window order, tab order and the active index all count.
 */
#include "src/faner/session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

TEST(SessionFil, WriterIsCompactInKeyOrder) {
  struct Case {
    const char* navn;
    Session session;
    // Serves both directions: the text the writer must give, and the input from which the reader
    // must rebuild the same session.
    std::string forventet;
  };
  const Case cases[] = {
      {"no windows", Session{}, R"({"vinduer":[]})"},
      {"two windows",
       Session{{SessionVindu{{"https://a.no/", "http://b.no/x", "https://c.no/"}, 0},
                SessionVindu{{"https://d.no/", "https://e.no/"}, 1}}},
       R"({"vinduer":[{"faner":["https://a.no/","http://b.no/x","https://c.no/"],"aktiv":0},)"
       R"({"faner":["https://d.no/","https://e.no/"],"aktiv":1}]})"},
      {"escapes and UTF-8 as itself", Session{{SessionVindu{{"https://x/\"\\\n/æ"}, 0}}},
       "{\"vinduer\":[{\"faner\":[\"https://x/\\\"\\\\\\n/æ\"],\"aktiv\":0}]}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_tekst(c.session), c.forventet) << c.navn;
    // An empty optional never equals a Session, so a refused text fails here as well as a wrongly
    // read one.
    EXPECT_EQ(tolk_session(c.forventet), c.session) << c.navn;
  }
}

TEST(SessionFil, SavesTheWindowsInLabelByteOrderWithTheirWebPageTabsOnly) {
  // Builds a window from its labels, addresses and active id. The arguments are ordered maps, so
  // tabs come out by ascending id however a case lists them.
  const auto vindu = [](std::map<std::uint32_t, std::string> etiketter,
                        std::map<std::uint32_t, std::string> urler, std::optional<std::uint32_t> aktiv) {
    VinduState v;
    v.fane_etiketter = std::move(etiketter);
    v.fane_urler = std::move(urler);
    v.aktiv = aktiv;
    // Gives each labelled tab a default navigation entry; samle_session does not read these, so
    // they cannot change the result.
    for (const auto& [id, _] : v.fane_etiketter) v.fane_nav[id] = FaneNav{};
    return v;
  };
  struct Case {
    const char* navn;
    std::map<std::string, VinduState> vinduer;
    Session forventet;
  };
  // In the second case ids 3, 4 and 5 are visited in that order: 3 has an empty address and is
  // skipped, 4 becomes index 0 and 5 index 1, so active id 5 is saved as 1. In the fifth case each
  // tab fails a different condition (label prefix, missing address, address not beginning with
  // "http"), which leaves the window empty and so out of the session.
  const Case cases[] = {
      {"labels in byte order: main, main-10, main-2",
       {{"main-2", vindu({{1, "fane-1"}}, {{1, "https://c.no/"}}, 1)},
        {"main", vindu({{2, "fane-2"}}, {{2, "https://a.no/"}}, 2)},
        {"main-10", vindu({{3, "fane-3"}}, {{3, "https://b.no/"}}, 3)}},
       Session{{SessionVindu{{"https://a.no/"}, 0}, SessionVindu{{"https://b.no/"}, 0},
                SessionVindu{{"https://c.no/"}, 0}}}},
      {"new-tab page left out, tabs by id, the active one's index",
       {{"main", vindu({{5, "fane-5"}, {3, "fane-3"}, {4, "fane-4"}},
                       {{5, "https://s.no/"}, {3, ""}, {4, "http://p.no/"}}, 5)}},
       Session{{SessionVindu{{"http://p.no/", "https://s.no/"}, 1}}}},
      {"an active internal page gives index 0, and is not saved",
       {{"main", vindu({{1, "fane-1"}, {2, "fane-2"}, {7, "main-settings"}},
                       {{1, "https://a.no/"}, {2, "https://b.no/"}}, 7)}},
       Session{{SessionVindu{{"https://a.no/", "https://b.no/"}, 0}}}},
      {"no active tab gives index 0",
       {{"main",
         vindu({{1, "fane-1"}, {2, "fane-2"}}, {{1, "https://a.no/"}, {2, "https://b.no/"}}, std::nullopt)}},
       Session{{SessionVindu{{"https://a.no/", "https://b.no/"}, 0}}}},
      {"an internal page with a web address, a tab without an address, a non-web address",
       {{"main", vindu({{1, "main-history"}, {2, "fane-2"}, {3, "fane-3"}},
                       {{1, "https://a.no/"}, {3, "tarvo://tarvo.localhost/x"}}, 1)}},
       Session{}},
      {"a window with nothing to save is left out, the others kept",
       {{"main", vindu({{1, "fane-1"}}, {{1, ""}}, 1)},
        {"main-2", vindu({{2, "fane-2"}}, {{2, "https://b.no/"}}, 2)}},
       Session{{SessionVindu{{"https://b.no/"}, 0}}}},
  };
  for (const Case& c : cases) {
    AppState tilstand;
    tilstand.vinduer = c.vinduer;
    EXPECT_EQ(samle_session(tilstand), c.forventet) << c.navn;
  }
}

TEST(SessionFil, ReaderRefusesTheWholeFile) {
  struct Case {
    const char* navn;
    std::string tekst;
  };
  // One bad part refuses the whole text; no window read before it is kept. A missing aktiv is
  // allowed, but a null one is present and not an integer, so it is refused. -1 arrives as a
  // signed non-zero integer, while 1.5 and 1e0 arrive as floating point.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "vinduer"},
      {"missing vinduer", R"({"faner":[]})"},
      {"vinduer not a list", R"({"vinduer":{}})"},
      {"window not an object", R"({"vinduer":[["https://a/"]]})"},
      {"faner missing", R"({"vinduer":[{"aktiv":0}]})"},
      {"faner not texts", R"({"vinduer":[{"faner":[1]}]})"},
      {"faner null", R"({"vinduer":[{"faner":null}]})"},
      {"negative aktiv", R"({"vinduer":[{"faner":["https://a/"],"aktiv":-1}]})"},
      {"fractional aktiv", R"({"vinduer":[{"faner":["https://a/"],"aktiv":1.5}]})"},
      {"aktiv as exponent", R"({"vinduer":[{"faner":["https://a/"],"aktiv":1e0}]})"},
      {"aktiv null", R"({"vinduer":[{"faner":["https://a/"],"aktiv":null}]})"},
      {"aktiv as text", R"({"vinduer":[{"faner":["https://a/"],"aktiv":"0"}]})"},
      {"key twice outside", R"({"vinduer":[],"vinduer":[]})"},
      {"key twice in a window", R"({"vinduer":[{"faner":[],"faner":[]}]})"},
      {"aktiv twice in a later window", R"({"vinduer":[{"faner":[]},{"faner":[],"aktiv":0,"aktiv":0}]})"},
      {"text after the object", R"({"vinduer":[]}x)"},
      {"zeros after the object", std::string(R"({"vinduer":[]})") + std::string(3, '\0')},
      {"outer array", R"([[]])"},
      {"byte-order mark", "\xEF\xBB\xBF{\"vinduer\":[]}"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(tolk_session(c.tekst).has_value()) << c.navn;
  }
}

TEST(SessionFil, ReaderAcceptsLooseButValidFiles) {
  struct Case {
    const char* navn;
    std::string tekst;
    Session forventet;
  };
  // An aktiv of 3 beside an empty faner is kept as read: the reader does not compare the index
  // with the list, so a user of the session cannot assume it is in range.
  const Case cases[] = {
      {"aktiv missing", R"({"vinduer":[{"faner":["https://a/","https://b/"]}]})",
       Session{{SessionVindu{{"https://a/", "https://b/"}, 0}}}},
      {"unknown keys at both levels", R"({"x":{"y":[1]},"vinduer":[{"z":null,"faner":[],"aktiv":3}]})",
       Session{{SessionVindu{{}, 3}}}},
      // Unknown members are ignored however they are written: repeated keys inside them or among them.
      {"keys twice inside unknown members",
       R"({"x":{"a":1,"a":2},"vinduer":[{"z":[{"faner":1,"faner":2}],"faner":[],"aktiv":3}]})",
       Session{{SessionVindu{{}, 3}}}},
      {"unknown keys twice", R"({"x":1,"vinduer":[{"z":0,"faner":[],"z":1}],"x":2})",
       Session{{SessionVindu{{}, 0}}}},
      {"white space everywhere", " {\n \"vinduer\" : [ { \"faner\" : [ ] } ] }\n\t",
       Session{{SessionVindu{{}, 0}}}},
      {"empty window list", R"({"vinduer":[]})", Session{}},
  };
  for (const Case& c : cases) {
    const auto s = tolk_session(c.tekst);
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(s.has_value()) << c.navn;
    EXPECT_EQ(*s, c.forventet) << c.navn;
  }
}

TEST(SessionFil, WrittenFileReadsBackAndLeavesNoTemporaryFile) {
  std::string mal = (fs::temp_directory_path() / "tarvo-session-XXXXXX").string();
  // mkdtemp writes the generated name into mal itself, hence the non-const string. The "app"
  // folder below it does not exist yet; the first read creates it through session_sti.
  const fs::path mappe = fs::path(::mkdtemp(mal.data())) / "app";
  // A folder without a session file and no folder at all both give none.
  EXPECT_FALSE(les_session_fra(mappe).has_value());
  EXPECT_FALSE(les_session_fra(std::nullopt).has_value());
  const Session s{{SessionVindu{{"https://a/"}, 0}, SessionVindu{{"https://b/", "https://c/"}, 1}}};
  skriv_session_til(mappe, s);
  EXPECT_EQ(les_session_fra(mappe), s);
  std::ifstream f(mappe / "session.json", std::ios::binary);
  std::ostringstream innhold;
  innhold << f.rdbuf();
  EXPECT_EQ(innhold.str(), session_tekst(s));
  std::size_t filer = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mappe)) ++filer;
  // Exactly one entry means the temporary file was renamed into place, and that neither read set a
  // file aside.
  EXPECT_EQ(filer, 1u);
  // Removes the generated folder, not just "app" inside it.
  fs::remove_all(mappe.parent_path());
}

}  // namespace
}  // namespace tarvo
