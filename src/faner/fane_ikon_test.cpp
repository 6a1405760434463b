// A web-page tab's icon on the headless shell: what the engine's icon becomes in the chrome's event.
#include "src/faner/fane_ikon.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/faner/fane.hpp"
#include "src/felles/ikon.hpp"
#include "src/testing/fane_testkit.hpp"

namespace tarvo {
namespace {

using test::FaneMiljo;
using ::testing::ElementsAre;

// The start of a PNG of `bredde` x `hoyde` (signature and image header), enough for the program's check.
std::vector<std::uint8_t> png(std::uint32_t bredde, std::uint32_t hoyde) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (const std::uint32_t v : {bredde, hoyde}) {
    for (int skift = 24; skift >= 0; skift -= 8) b.push_back(static_cast<std::uint8_t>(v >> skift));
  }
  b.insert(b.end(), {8, 6, 0, 0, 0, 1, 2, 3, 4});
  return b;
}

TEST(PaaIkonEndret, TheEnginesIconReachesTheChromeAsADataAddressOrNull) {
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  m.lytt_paa_chrome("main");
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  m.d->idle();
  const auto foer = m.hendelser("main-chrome", "fane-oppdatert").size();
  const std::string lite = *ikon_data_adresse(png(32, 32));
  m.d->fire_icon_changed("fane-2", png(32, 32));
  // The page shows none (a new document), then a picture over the bounds: the chrome is told of none.
  m.d->fire_icon_changed("fane-2", {});
  m.d->fire_icon_changed("fane-2", png(20000, 20000));
  m.d->idle();
  auto nye = m.hendelser("main-chrome", "fane-oppdatert");
  nye.erase(nye.begin(), nye.begin() + static_cast<std::ptrdiff_t>(foer));
  EXPECT_THAT(nye, ElementsAre(R"({"favicon":")" + lite + R"(","id":2})", R"({"favicon":null,"id":2})",
                               R"({"favicon":null,"id":2})"));
}

TEST(PaaIkonEndret, TheTabListCarriesTheIconATabHadBeforeTheChromeListened) {
  // The tabs a restore opens may have their icons before the chrome page listens: the list carries them,
  // as the chrome is given them, and never a picture over the bounds.
  FaneMiljo m;
  ASSERT_TRUE(m.oppsett().has_value());
  const shell::App app = m.app();
  ASSERT_EQ(aapne_fane(app, "main", "https://a.no/"), 2u);
  ASSERT_EQ(aapne_fane(app, "main", "https://b.no/"), 3u);
  m.d->fire_icon_changed("fane-2", png(16, 16));
  m.d->fire_icon_changed("fane-3", png(20000, 20000));
  EXPECT_EQ(m.kall("main-chrome", "hent_state"),
            R"(ok:{"faner":[{"id":1,"url":""},{"id":2,"url":"https://a.no/","favicon":")" +
                *ikon_data_adresse(png(16, 16)) + R"("},{"id":3,"url":"https://b.no/"}],"aktiv":1})");
}

}  // namespace
}  // namespace tarvo
