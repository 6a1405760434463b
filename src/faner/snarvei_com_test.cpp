#include "src/faner/snarvei_com.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "src/faner/snarvei_com_intern.hpp"
#include "src/testing/sider_testkit.hpp"

namespace tarvo {
namespace {

using shell::KeyEventKind;
using test::FaneMiljo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Modifikatorer CTRL{true, false, false};
constexpr Modifikatorer CTRL_SHIFT{true, true, false};
constexpr Modifikatorer ALT{false, false, true};
constexpr Modifikatorer INGEN{};

// The browser's shortcuts, written out independently of the program's table.
std::map<std::tuple<bool, bool, bool, std::uint32_t>, Snarvei> forventede_snarveier() {
  std::map<std::tuple<bool, bool, bool, std::uint32_t>, Snarvei> m;
  const auto handling = [&](Modifikatorer mod, std::uint32_t tast, std::string_view h) {
    m[{mod.ctrl, mod.shift, mod.alt, tast}] = Snarvei{"snarvei", h, 0};
  };
  handling(CTRL, 0x48, "vis-historikk");
  handling(CTRL, 0x4A, "vis-downloads");
  handling(CTRL, 0x4C, "fokuser-adresse");
  handling(CTRL, 0x4E, "nytt-vindu");
  handling(CTRL, 0x52, "last-paa-nytt");
  handling(CTRL, 0x54, "ny-fane");
  handling(CTRL, 0x57, "lukk-aktiv-fane");
  handling(CTRL_SHIFT, 0x54, "gjenapne-lukket");
  handling(ALT, 0x25, "tilbake");
  handling(ALT, 0x27, "frem");
  handling(INGEN, 0x74, "last-paa-nytt");
  for (std::uint32_t tast = 0x31; tast <= 0x39; ++tast) {
    m[{true, false, false, tast}] = Snarvei{"snarvei-bytt-fane", "", tast - 0x31};
  }
  return m;
}

TEST(FinnSnarvei, EveryKeyAndModifierSetMatchesExactlyTheTable) {
  const auto forventet = forventede_snarveier();
  int treff = 0;
  for (std::uint32_t tast = 0; tast <= 0xFF; ++tast) {
    for (int bits = 0; bits < 8; ++bits) {
      const Modifikatorer mod{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
      const auto it = forventet.find({mod.ctrl, mod.shift, mod.alt, tast});
      for (KeyEventKind art : {KeyEventKind::key_down, KeyEventKind::system_key_down}) {
        const auto svar = finn_snarvei(art, tast, mod);
        if (it == forventet.end()) {
          EXPECT_FALSE(svar.has_value())
              << "key 0x" << std::hex << tast << " mods " << bits << " took " << (svar ? svar->handling : "");
        } else {
          ASSERT_TRUE(svar.has_value()) << "key 0x" << std::hex << tast << " mods " << bits;
          EXPECT_EQ(*svar, it->second);
          ++treff;
        }
      }
      // A release never acts, not even for a key of the table.
      EXPECT_FALSE(finn_snarvei(KeyEventKind::key_up, tast, mod).has_value());
      EXPECT_FALSE(finn_snarvei(KeyEventKind::system_key_up, tast, mod).has_value());
    }
  }
  EXPECT_EQ(treff, 2 * 20);
}

TEST(FinnSnarvei, NearMissesReachThePage) {
  struct Case {
    const char* navn;
    std::uint32_t tast;
    Modifikatorer mod;
  };
  const Case cases[] = {
      {"Ctrl+Alt+T (AltGr on Windows)", 0x54, {true, false, true}},
      {"Ctrl+Alt+2 (AltGr+2, '@' on a Nordic layout)", 0x32, {true, false, true}},
      {"AltGr+7 as X11 reports it: no modifier", 0x37, INGEN},
      {"Ctrl+Shift+R", 0x52, CTRL_SHIFT},
      {"Ctrl+F5", 0x74, CTRL},
      {"Shift+F5", 0x74, {false, true, false}},
      {"Alt+F5", 0x74, ALT},
      {"Ctrl+0", 0x30, CTRL},
      {"Ctrl+numpad 1", 0x61, CTRL},
      {"Ctrl+numpad 9", 0x69, CTRL},
      {"Ctrl+Shift+1", 0x31, CTRL_SHIFT},
      {"Ctrl+Shift+T with Alt", 0x54, {true, true, true}},
      {"Ctrl+Alt+Left", 0x25, {true, false, true}},
      {"Shift+Alt+Left", 0x25, {false, true, true}},
      {"Left alone", 0x25, INGEN},
      {"T alone", 0x54, INGEN},
      {"Shift+T", 0x54, {false, true, false}},
      {"Alt+T", 0x54, ALT},
      {"Ctrl+Up", 0x26, CTRL},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(finn_snarvei(KeyEventKind::key_down, c.tast, c.mod).has_value()) << c.navn;
    EXPECT_FALSE(finn_snarvei(KeyEventKind::system_key_down, c.tast, c.mod).has_value()) << c.navn;
  }
}

// A window whose chrome listens, and one extra web view with the shortcut handler.
class SnarveiMiljo : public ::testing::Test {
 protected:
  void SetUp() override {
    test::lag_bart_vindu(m, "main-2");
    m.d->run_on_main([&] {
      auto w = m.app().window("main-2");
      ASSERT_TRUE(w.has_value());
      auto fane =
          w->add_child(shell::WebViewSpec{.label = "fane-7", .page = shell::ExternalUrl{"https://a.test/"}},
                       {0, 114}, {1280, 706});
      ASSERT_TRUE(fane.has_value());
    });
    registrer_snarvei_com(*m.app().webview("fane-7"), m.app(), "main-2");
    registrer_snarvei_com(*m.app().webview("main-2-chrome"), m.app(), "main-2");
    m.d->idle();
  }
  bool tast(std::string_view webview, KeyEventKind art, std::uint32_t kode, bool ctrl, bool shift, bool alt) {
    const bool tatt = m.d->fire_key(webview, art, kode, ctrl, shift, alt);
    m.d->idle();
    return tatt;
  }
  FaneMiljo m;
};

TEST_F(SnarveiMiljo, AMatchIsTakenFromThePageAndSentToTheWindowsChrome) {
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x54, true, false, false));
  // Holding the key repeats the key-down; every repeat opens a tab.
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x54, true, false, false));
  EXPECT_TRUE(tast("fane-7", KeyEventKind::system_key_down, 0x25, false, false, true));
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x74, false, false, false));
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x35, true, false, false));
  EXPECT_THAT(m.alle_hendelser("main-2-chrome"),
              ElementsAre("snarvei \"ny-fane\"", "snarvei \"ny-fane\"", "snarvei \"tilbake\"",
                          "snarvei \"last-paa-nytt\"", "snarvei-bytt-fane 4"));
}

TEST_F(SnarveiMiljo, UnmatchedKeysAndReleasesAreLeftAlone) {
  EXPECT_FALSE(tast("fane-7", KeyEventKind::key_down, 0x54, true, false, true));  // Ctrl+Alt+T
  EXPECT_FALSE(tast("fane-7", KeyEventKind::key_up, 0x54, true, false, false));
  EXPECT_FALSE(tast("fane-7", KeyEventKind::system_key_up, 0x25, false, false, true));
  EXPECT_FALSE(tast("fane-7", KeyEventKind::key_down, 0x41, false, false, false));
  EXPECT_FALSE(tast("fane-7", KeyEventKind::key_down, 0x61, true, false, false));  // numpad 1
  EXPECT_THAT(m.alle_hendelser("main-2-chrome"), IsEmpty());
}

TEST_F(SnarveiMiljo, CtrlLMovesTheFocusToTheChrome) {
  m.nye_foresporsler();
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x4C, true, false, false));
  EXPECT_THAT(m.hendelser("main-2-chrome", "snarvei"), ElementsAre("\"fokuser-adresse\""));
  EXPECT_THAT(m.nye_foresporsler(), ElementsAre("focus-view main-2-chrome"));
  const auto info = m.d->webview_info("main-2-chrome");
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->focused);
  // Other shortcuts leave the focus where it is.
  EXPECT_TRUE(tast("fane-7", KeyEventKind::key_down, 0x48, true, false, false));
  EXPECT_THAT(m.nye_foresporsler(), IsEmpty());
}

TEST_F(SnarveiMiljo, TheChromeItselfSendsToItsOwnPage) {
  EXPECT_TRUE(tast("main-2-chrome", KeyEventKind::key_down, 0x54, true, true, false));
  EXPECT_THAT(m.hendelser("main-2-chrome", "snarvei"), ElementsAre("\"gjenapne-lukket\""));
}

}  // namespace
}  // namespace tarvo
