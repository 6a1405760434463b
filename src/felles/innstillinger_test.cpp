/*
 * Exercises the settings code from three sides: turning the record into text and back, storing it
 * in a folder, and building search and page addresses from it. The text and address tests work on
 * values in memory, mostly as tables whose loop prints the failing case. The storage tests each
 * make their own temporary folder and pass its path straight to the read and write functions, so
 * no running application or settings lock is involved. Expected texts are spelled out in full,
 * which pins key order, indentation and escaping.
 */
#include "src/felles/innstillinger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "src/felles/innstillinger_intern.hpp"
#include "src/felles/trygg_fil.hpp"
#include "src/testing/uten_overstyring_testkit.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class MidlertidigMappe {
 public:
  // mkdtemp overwrites the six X characters in the buffer it is given and creates the folder, so
  // the template has to be a writable string and not a path or literal. The unique name keeps
  // tests that run at the same time apart.
  MidlertidigMappe() {
    std::string mal = (fs::temp_directory_path() / "tarvo-innst-XXXXXX").string();
    sti_ = ::mkdtemp(mal.data());
  }
  // The error_code overload reports a failed removal through `ec` instead of throwing, since an
  // exception leaving a destructor would end the whole test run.
  ~MidlertidigMappe() {
    std::error_code ec;
    fs::remove_all(sti_, ec);
  }
  const fs::path& sti() const { return sti_; }

 private:
  fs::path sti_;
};

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string les_fil(const fs::path& sti) {
  std::ifstream f(sti, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes straight to the target, replacing what was there, without the temporary file and rename
// of the real writer. This is how a test plants a damaged file. The stream closes on return, so
// the content is in place for the next read.
void skriv_fil(const fs::path& sti, std::string_view innhold) {
  std::ofstream f(sti, std::ios::binary);
  f << innhold;
}

TEST(InnstillingerFil, DefaultsAreWrittenByteForByte) {
  // The server address comes from the constant, so changing it does not break this test. The other
  // defaults are written out, so changing one of those fails here.
  const std::string forventet = std::string("{\n") + "  \"searxng_url\": \"" +
                                std::string(STANDARD_SEARXNG_URL) + "\",\n" +
                                "  \"logg_historikk\": true,\n"
                                "  \"sprak\": \"en\",\n"
                                "  \"sok_motor\": \"duckduckgo\",\n"
                                "  \"sok_egendefinert\": \"\",\n"
                                "  \"shield_av\": [],\n"
                                "  \"cookie_avvis\": true\n"
                                "}";
  EXPECT_EQ(innstillinger_fil_tekst(Innstillinger{}), forventet);
}

TEST(InnstillingerFil, NonEmptyListAndEscapesAreWrittenByteForByte) {
  Innstillinger inn;
  inn.searxng_url = "http://s\"x\\y";
  inn.logg_historikk = false;
  inn.sprak = "no";
  inn.sok_motor = "egendefinert";
  inn.sok_egendefinert = "https://søk.no/?q=%s\n";
  inn.shield_av = {"example.com", "vg.no"};
  inn.cookie_avvis = false;
  const std::string forventet =
      "{\n"
      "  \"searxng_url\": \"http://s\\\"x\\\\y\",\n"
      "  \"logg_historikk\": false,\n"
      "  \"sprak\": \"no\",\n"
      "  \"sok_motor\": \"egendefinert\",\n"
      "  \"sok_egendefinert\": \"https://søk.no/?q=%s\\n\",\n"
      "  \"shield_av\": [\n"
      "    \"example.com\",\n"
      "    \"vg.no\"\n"
      "  ],\n"
      "  \"cookie_avvis\": false\n"
      "}";
  EXPECT_EQ(innstillinger_fil_tekst(inn), forventet);
  // Comparing an optional with a record is false when the optional is empty, so this one check
  // covers both refusal and a wrong field.
  EXPECT_EQ(tolk_innstillinger_fil(forventet), inn);
}

TEST(InnstillingerFil, ReplyIsCompactInFieldOrder) {
  EXPECT_EQ(innstillinger_svar_tekst(Innstillinger{}),
            "{\"searxng_url\":\"" + std::string(STANDARD_SEARXNG_URL) +
                "\",\"logg_historikk\":true,\"sprak\":\"en\",\"sok_motor\":\"duckduckgo\","
                "\"sok_egendefinert\":\"\",\"shield_av\":[],\"cookie_avvis\":true}");
}

TEST(InnstillingerFil, RefusedTextGivesNoRecord) {
  struct Case {
    const char* navn;
    std::string tekst;
  };
  // Some cases are close to valid input. The long array has eight values for seven fields, and
  // `[1]` puts a number where the first field, searxng_url, needs text. The zeros are built by
  // count because a NUL in a plain literal would end the string there.
  const Case cases[] = {
      {"empty", ""},
      {"only blanks", "  \n"},
      {"shield_av null", R"({"shield_av": null})"},
      {"sprak null", R"({"sprak": null})"},
      {"bool as text", R"({"logg_historikk": "true"})"},
      {"list of numbers", R"({"shield_av": [1]})"},
      {"key twice", R"({"sprak": "no", "sprak": "en"})"},
      {"text after the object", R"({"sprak": "no"} x)"},
      {"zeros after the object", std::string(R"({"sprak": "no"})") + std::string(3, '\0')},
      {"second object", R"({} {})"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"not UTF-8", "{\"sprak\": \"\xFF\"}"},
      {"a string", R"("no")"},
      {"a number", "7"},
      {"array too long", R"(["", true, "en", "duckduckgo", "", [], true, 1])"},
      {"array of wrong type", R"([1])"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(tolk_innstillinger_fil(c.tekst).has_value()) << c.navn;
  }
}

TEST(InnstillingerFil, AcceptedTextFillsMissingFieldsWithDefaults) {
  Innstillinger bare_norsk;
  bare_norsk.sprak = "no";
  // The values follow field order: address, history flag, language. The remaining four fields keep
  // their defaults, as a three-element array should leave them.
  Innstillinger tre_fra_liste;
  tre_fra_liste.searxng_url = "http://a";
  tre_fra_liste.logg_historikk = false;
  tre_fra_liste.sprak = "no";
  struct Case {
    const char* navn;
    std::string tekst;
    Innstillinger forventet;
  };
  const Case cases[] = {
      {"only sprak", R"({"sprak":"no"})", bare_norsk},
      {"unknown key skipped", R"({"ukjent": [1, {"a": null}], "sprak": "no"})", bare_norsk},
      // Unknown members are ignored however they are written: repeated keys inside them or among them.
      {"key twice inside an unknown member", R"({"x": {"a": 1, "a": 2}, "sprak": "no"})", bare_norsk},
      {"known name twice inside an unknown member", R"({"x": [{"sprak": 1, "sprak": 2}], "sprak": "no"})",
       bare_norsk},
      {"unknown key twice", R"({"x": 1, "sprak": "no", "x": {}})", bare_norsk},
      {"white space after", "{\"sprak\":\"no\"} \t\r\n", bare_norsk},
      {"empty object", "{}", Innstillinger{}},
      {"array of three", R"(["http://a", false, "no"])", tre_fra_liste},
      {"empty array", "[]", Innstillinger{}},
  };
  for (const Case& c : cases) {
    const auto inn = tolk_innstillinger_fil(c.tekst);
    // ASSERT leaves the test at once, so the dereference below is not reached with an empty
    // optional.
    ASSERT_TRUE(inn.has_value()) << c.navn;
    EXPECT_EQ(*inn, c.forventet) << c.navn;
  }
}

TEST(InnstillingerFraJson, RefusalReasonsNameWhatWasExpected) {
  EXPECT_EQ(innstillinger_fra_json(nlohmann::json(5)).error(),
            "invalid type: integer `5`, expected struct Innstillinger");
  // A null is refused although a missing key would simply take its default.
  EXPECT_EQ(innstillinger_fra_json(nlohmann::json::parse(R"({"sprak": null})")).error(),
            "invalid type: null, expected a string");
  // The number 1 is not taken as true.
  EXPECT_EQ(innstillinger_fra_json(nlohmann::json::parse(R"({"cookie_avvis": 1})")).error(),
            "invalid type: integer `1`, expected a boolean");
}

TEST(InnstillingerLagring, ReadsBackWhatItWrote) {
  MidlertidigMappe mappe;
  // Neither `ny` nor the folder inside it exists yet, so the write has to create both levels.
  const fs::path under = mappe.sti() / "ny" / "no.tarvo.browser";
  Innstillinger inn;
  // Values that differ from the defaults are needed here: a read that failed would return the
  // defaults, and the comparison below would then catch it.
  inn.sprak = "no";
  inn.shield_av = {"vg.no"};
  ASSERT_TRUE(skriv_innstillinger_til(under, inn).has_value());
  EXPECT_EQ(les_fil(under / "innstillinger.json"), innstillinger_fil_tekst(inn));
  EXPECT_EQ(les_innstillinger_fra(under), inn);
  // Nothing but the file is left in the folder: the temporary file was renamed.
  std::size_t filer = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(under)) ++filer;
  EXPECT_EQ(filer, 1u);
}

// A bad file gives the defaults and is kept, byte for byte, beside where it stood (the start's table of
// damaged files is in the setup hook's tests).
TEST(InnstillingerLagring, MissingOrBadFileGivesDefaultsAndABadOneIsKeptAside) {
  MidlertidigMappe mappe;
  EXPECT_EQ(skriv_innstillinger_til(std::nullopt, Innstillinger{}).error(), "kan ikke finne config-mappa");
  EXPECT_EQ(les_innstillinger_fra(std::nullopt), Innstillinger{});
  EXPECT_EQ(les_innstillinger_fra(mappe.sti()), Innstillinger{});
  // Both values are the same, so the repetition alone must cause the refusal. Had the text been
  // accepted, the language would be "no" and the comparison with the defaults would fail.
  skriv_fil(mappe.sti() / "innstillinger.json", R"({"sprak": "no", "sprak": "no"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(les_innstillinger_fra(mappe.sti()), Innstillinger{});
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(mappe.sti() / "innstillinger.json"));
  std::vector<fs::path> kopier;
  // The new name ends in a time that the test cannot predict, so the copy is found by listing the
  // folder. Exactly one entry also shows that the file was moved and not duplicated.
  for (const auto& e : fs::directory_iterator(mappe.sti())) kopier.push_back(e.path());
  ASSERT_EQ(kopier.size(), 1u);
  EXPECT_TRUE(kopier[0].filename().string().starts_with("innstillinger.json.skadet-")) << kopier[0];
  EXPECT_EQ(les_fil(kopier[0]), R"({"sprak": "no", "sprak": "no"})");
}

TEST(InnstillingerLagring, WriteErrorsAreReportedAndKeepTheOldFile) {
  UtenOverstyring som_vanlig_bruker;
  MidlertidigMappe mappe;
  ASSERT_TRUE(skriv_innstillinger_til(mappe.sti(), Innstillinger{}).has_value());
  ::chmod(mappe.sti().c_str(), 0500);
  Innstillinger ny;
  ny.sprak = "no";
  const auto svar = skriv_innstillinger_til(mappe.sti(), ny);
  ::chmod(mappe.sti().c_str(), 0700);
  // The folder's write permission is given back before this check, because a failing ASSERT
  // returns immediately and the folder's destructor could not delete the content of a read-only
  // folder.
  ASSERT_FALSE(svar.has_value());
  EXPECT_EQ(svar.error(), "Permission denied");
  EXPECT_EQ(les_innstillinger_fra(mappe.sti()), Innstillinger{});
}

TEST(InnstillingerLagring, AFolderInPlaceOfTheFileIsAWriteError) {
  MidlertidigMappe mappe;
  // A regular file cannot be renamed over a directory, so the save must fail even though the
  // folder itself is writable. The wording comes from the system, so the test asks just for a
  // non-empty text.
  fs::create_directories(mappe.sti() / "innstillinger.json" / "x");
  const auto svar = skriv_innstillinger_til(mappe.sti(), Innstillinger{});
  ASSERT_FALSE(svar.has_value());
  EXPECT_FALSE(svar.error().empty());
  EXPECT_EQ(les_innstillinger_fra(mappe.sti()), Innstillinger{});
}

TEST(Sokemal, EachEngineGivesItsTemplate) {
  struct Case {
    std::string motor;
    std::string searxng;
    std::string egen;
    std::string forventet;
  };
  const std::string ddg = "https://duckduckgo.com/?q=%s";
  const Case cases[] = {
      {"duckduckgo", "", "", ddg},
      {"bing", "", "", "https://www.bing.com/search?q=%s"},
      {"mojeek", "", "", "https://www.mojeek.com/search?q=%s"},
      {"google", "", "", "https://www.google.com/search?q=%s"},
      {"startpage", "", "", "https://www.startpage.com/sp/search?query=%s"},
      {"Google", "", "", ddg},
      {"", "", "", ddg},
      {"searxng", "http://10.0.0.2:8081", "", "http://10.0.0.2:8081/search?q=%s"},
      {"searxng", " \thttp://10.0.0.2:8081/// \n", "", "http://10.0.0.2:8081/search?q=%s"},
      {"searxng", " // / ", "", ddg},
      {"searxng", "http://h:8081/ /", "", "http://h:8081/search?q=%s"},
      {"searxng", " /// ", "", ddg},
      {"egendefinert", "", "  https://s.example/?k=%s  ", "https://s.example/?k=%s"},
      {"egendefinert", "", "https://s.example/q=", "https://s.example/q="},
      {"egendefinert", "", " \u3000 ", ddg},
  };
  for (const Case& c : cases) {
    Innstillinger inn;
    inn.sok_motor = c.motor;
    inn.searxng_url = c.searxng;
    inn.sok_egendefinert = c.egen;
    EXPECT_EQ(sokemal(inn), c.forventet) << c.motor << " / " << c.searxng << " / " << c.egen;
  }
}

TEST(AdresseTilUrl, FollowsTheAddressBarRules) {
  struct Case {
    const char* navn;
    std::string input;
    std::string motor;
    std::string egen;
    std::string forventet;
  };
  // The dot-and-space rule decides most cases: "3.14" has a dot and no space and becomes an
  // address, while "hva er 2.5" has both and becomes a search. A tab inside does not count as a
  // space. Encoding goes byte by byte, so "ø" (C3 B8) gives %C3%B8, and in "100%s" the percent
  // sign turns into %25, giving "100%25s".
  const Case cases[] = {
      {"http kept", "http://example.com/A", "", "", "http://example.com/A"},
      {"capital scheme kept, blanks trimmed", "  HTTPS://Example.COM/X \n", "", "", "HTTPS://Example.COM/X"},
      {"bare host gets https, path case kept", "Example.com/Path", "", "", "https://Example.com/Path"},
      {"decimal number", "3.14", "", "", "https://3.14"},
      {"other scheme with a dot", "ftp://x.y", "", "", "https://ftp://x.y"},
      {"tab inside is no space", "a.b\tc", "", "", "https://a.b\tc"},
      {"unicode blanks trimmed", "\u00A0\u2003vg.no\u3000", "", "", "https://vg.no"},
      {"dot and space is a search", "hva er 2.5", "", "", "https://duckduckgo.com/?q=hva%20er%202.5"},
      {"sentinel is a search", "tarvo:nyfane", "", "", "https://duckduckgo.com/?q=tarvo%3Anyfane"},
      {"empty", "   ", "", "", "https://duckduckgo.com/?q="},
      {"o-slash and space by byte", "ø ", "", "", "https://duckduckgo.com/?q=%C3%B8"},
      {"o-slash then word", "ø x", "", "", "https://duckduckgo.com/?q=%C3%B8%20x"},
      {"reserved kept", "a-b_c~d", "", "", "https://duckduckgo.com/?q=a-b_c~d"},
      {"query characters", "a&b=c+d", "", "", "https://duckduckgo.com/?q=a%26b%3Dc%2Bd"},
      {"percent itself", "100%s", "", "", "https://duckduckgo.com/?q=100%25s"},
      {"mojeek", "katt", "mojeek", "", "https://www.mojeek.com/search?q=katt"},
      {"template without %s appends", "katt", "egendefinert", "https://s/?q=", "https://s/?q=katt"},
      {"template with two %s", "katt", "egendefinert", "https://s/%s?q=%s", "https://s/katt?q=katt"},
      {"other scheme in template kept", "katt", "egendefinert", "ftp://s/%s", "ftp://s/katt"},
  };
  for (const Case& c : cases) {
    Innstillinger inn;
    // An empty engine here means keeping the record's default, duckduckgo, unlike the template
    // table above, which stores the empty key itself.
    if (!c.motor.empty()) inn.sok_motor = c.motor;
    inn.sok_egendefinert = c.egen;
    EXPECT_EQ(adresse_til_url(c.input, inn), c.forventet) << c.navn;
  }
}

}  // namespace
}  // namespace tarvo
