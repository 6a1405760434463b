// The links of an archived article in the real web engine, with arkiv.html as the build packs it and a
// stand-in for the program behind the page API: only the web's links (opened in a new tab), mail addresses
// and anchors inside the article stay live; every other link keeps its text and loses its address, so a
// click neither runs anything nor moves the archive tab.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/fixture/lokal_side.hpp"
#include "tests/e2e/fixture/side_motor.hpp"

namespace {

constexpr const char* FAKE_SHELL = R"js(
(function () {
  const f = window.__fake = { kall: [] };
  window.tarvoShell = {
    invoke(k, a) {
      f.kall.push(k + ' ' + JSON.stringify(a || {}));
      if (k === 'hent_snapshot') {
        return Promise.resolve({ url: 'https://www.kilde.no/artikkel', tittel: 'Lenker', snapshotMs: 0,
                                 markdown: __MARKDOWN__ });
      }
      if (k === 'aapne_bokmerke_ny_fane') return Promise.resolve(null);
      return Promise.reject('Command ' + k + ' not found');
    },
    listen: () => Promise.resolve(() => {}),
    listenOwn: () => Promise.resolve(() => {}),
  };
})();
)js";

class ArkivLenker : public tarvo::e2e::EgenSideTest<tarvo::e2e::OpptakSide> {};

TEST_F(ArkivLenker, OnlyTheWebsMailAndAnchorsStayLive) {
  struct Tilfelle {
    const char* maal;     // the link's address in the Markdown
    const char* href;     // the address it keeps ("" for none)
    const char* klikket;  // what a click does: "ny fane", "anker", "ingenting"; "" when not clicked
  };
  const Tilfelle tilfeller[] = {
      {"https://a.no/side", "https://a.no/side", "ny fane"},
      {"HTTP://B.no/x?y=1", "http://b.no/x?y=1", "ny fane"},
      {"mailto:post@a.no", "mailto:post@a.no", ""},
      {"#avsnitt", "#avsnitt", "anker"},
      {"javascript:window.__kjort=1", "", "ingenting"},
      {"tarvo://tarvo.localhost/settings.html", "", "ingenting"},
      {"TARVO://tarvo.localhost/history.html", "", "ingenting"},
      {"file:///etc/passwd", "", "ingenting"},
      {"data:text/html,hei", "", "ingenting"},
      {"about:blank", "", "ingenting"},
      {"side.html", "", "ingenting"},
      {"//annen.example/x", "", "ingenting"},
      {"ftp://a.no/fil", "", "ingenting"},
  };
  std::string markdown;
  for (std::size_t i = 0; i < std::size(tilfeller); ++i) {
    markdown += "- [lenke " + std::to_string(i) + "](<" + tilfeller[i].maal + ">)\n";
  }
  markdown += "\nAvsnittet.\n";
  std::string kilde = FAKE_SHELL;
  kilde.replace(kilde.find("__MARKDOWN__"), 12, nlohmann::json(markdown).dump());
  ASSERT_TRUE(last_med("arkiv.html?id=7", kilde));
  ASSERT_TRUE(vent_til("!document.getElementById('artikkel').hidden"));
  const std::string side = tekst("location.href");
  ASSERT_EQ(side, "tarvo://tarvo.localhost/arkiv.html?id=7");
  ASSERT_EQ(js("document.querySelectorAll('article li a').length").toInt(),
            static_cast<int>(std::size(tilfeller)));

  for (std::size_t i = 0; i < std::size(tilfeller); ++i) {
    const Tilfelle& c = tilfeller[i];
    SCOPED_TRACE(c.maal);
    const std::string lenke = "document.querySelectorAll('article li a')[" + std::to_string(i) + "]";
    EXPECT_EQ(tekst(lenke + ".textContent"), "lenke " + std::to_string(i));
    EXPECT_EQ(tekst(lenke + ".getAttribute('href') || ''"), c.href);
    if (std::string(c.klikket).empty()) continue;
    js("__fake.kall = []; " + lenke + ".click(); 0");
    tarvo::e2e::vent_ms(150);
    const std::string kall = tekst("__fake.kall.join(' ; ')");
    if (std::string(c.klikket) == "ny fane") {
      EXPECT_EQ(kall, "aapne_bokmerke_ny_fane " + nlohmann::json({{"url", c.href}}).dump());
      EXPECT_EQ(tekst("location.href"), side);
    } else if (std::string(c.klikket) == "anker") {
      EXPECT_EQ(kall, "");
      EXPECT_EQ(tekst("location.href"), side + "#avsnitt");
      js("history.replaceState(null, '', location.pathname + location.search); 0");
    } else {
      EXPECT_EQ(kall, "");
      EXPECT_EQ(tekst("location.href"), side);
      EXPECT_FALSE(js("'__kjort' in window").toBool());
    }
  }
}

}  // namespace
