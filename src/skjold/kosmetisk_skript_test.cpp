/*
 * Checks the page script in three stages: the wrapper with its two string literals, the style text
 * made from a list of selectors, and the script that a test engine's answer leads to. The wrapper
 * is compared character by character for plain texts, while awkward texts are cut out of the
 * script and decoded again before they are compared. A change to the wrapper's wording therefore
 * needs the same change in the constants and markers here.
 */
#include "src/skjold/kosmetisk_skript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "src/skjold/kosmetisk_skript_intern.hpp"
#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

constexpr std::string_view STIL_START =
    "(function(){try{var s=document.createElement('style');s.setAttribute('data-tarvonett','adblock');"
    "s.textContent=";
constexpr std::string_view STIL_SLUTT = ";(document.head||document.documentElement).appendChild(s);";

// The JSON string literal that follows `start` in `skript`, decoded.
std::string les_literal(const std::string& skript, std::string_view start, std::string_view slutt) {
  // The first `slutt` behind `start` ends the literal, so a text under test must not contain it.
  // The cut keeps the surrounding quotes, which the JSON parser needs.
  const std::size_t fra = skript.find(start);
  EXPECT_NE(fra, std::string::npos);
  const std::size_t til = skript.find(slutt, fra + start.size());
  EXPECT_NE(til, std::string::npos);
  return nlohmann::json::parse(skript.substr(fra + start.size(), til - fra - start.size()))
      .get<std::string>();
}

TEST(KosmetiskSkriptTekst, PiecesOnlyForWhatThereIs) {
  EXPECT_EQ(kosmetisk_skript_tekst("", ""), "");
  EXPECT_EQ(kosmetisk_skript_tekst("a { display: none !important; }", ""),
            std::string(STIL_START) + "\"a { display: none !important; }\"" + std::string(STIL_SLUTT) +
                "}catch(e){}})();");
  EXPECT_EQ(kosmetisk_skript_tekst("", "x()"), "(function(){try{eval(\"x()\");}catch(e){}})();");
  // The style has to come first: a list script that throws jumps to the catch, and whatever stood
  // after it would be skipped.
  const std::string begge = kosmetisk_skript_tekst("a", "x()");
  EXPECT_LT(begge.find("appendChild(s);"), begge.find("eval(\"x()\");"));
}

TEST(KosmetiskSkriptTekst, AnyTextSurvivesTheLiteral) {
  const std::string stil = "div[title=\"a'b\"] \\ \n\r\t\x01\x1f / ø ✓ \xE2\x80\xA8 </script>";
  const std::string skript = kosmetisk_skript_tekst(stil, "alert('\\n\"')");
  EXPECT_EQ(les_literal(skript, "s.textContent=", STIL_SLUTT), stil);
  EXPECT_EQ(les_literal(skript, "eval(", ");}catch"), "alert('\\n\"')");
  // Control characters in the JSON standard's short or lower-case \u form; "/" and non-ASCII unchanged.
  EXPECT_NE(skript.find(R"(\n\r\t\u0001\u001f / ø ✓)"), std::string::npos);
  // Nothing raw that would end the script's own string or line.
  EXPECT_EQ(skript.find('\n'), std::string::npos);
}

TEST(StilTekst, OneRulePerSelector) {
  const std::vector<std::string> selektorer = {".annonse", "div:has(> .reklame)", "a[href*=\"x,y\"]"};
  const std::string stil = stil_tekst(selektorer);
  std::set<std::string> regler;
  std::size_t fra = 0;
  while (fra <= stil.size()) {
    // After the last rule find gives npos, which min turns into the text's size; `fra` then
    // becomes size + 1 and the loop ends.
    const std::size_t til = std::min(stil.find('\n', fra), stil.size());
    regler.insert(stil.substr(fra, til - fra));
    fra = til + 1;
  }
  // Compared as a set because the order of the rules is not promised. The comma inside the third
  // selector must not split it.
  EXPECT_EQ(regler, (std::set<std::string>{".annonse { display: none !important; }",
                                           "div:has(> .reklame) { display: none !important; }",
                                           "a[href*=\"x,y\"] { display: none !important; }"}));
  EXPECT_EQ(stil_tekst(std::vector<std::string>{}), "");
}

TEST(KosmetiskSkript, FromTheEnginesAnswerForThePage) {
  const auto motor = test::lag_test_motor();
  const std::string skript = kosmetisk_skript(*motor, "https://www.side.no/artikkel");
  const std::string stil = les_literal(skript, "s.textContent=", STIL_SLUTT);
  EXPECT_NE(stil.find(".annonse { display: none !important; }"), std::string::npos);
  EXPECT_NE(stil.find("div[data-x=\"a'b\"] { display: none !important; }"), std::string::npos);
  EXPECT_EQ(skript.find("eval("), std::string::npos);  // the engine's resource storage is empty
  // A page no rule names gets nothing to evaluate.
  EXPECT_EQ(kosmetisk_skript(*motor, "https://annen.no/"), "");
}

}  // namespace
}  // namespace tarvo
