#include "src/skjold/consent_com.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "src/testing/skjold_testkit.hpp"

namespace tarvo {
namespace {

// The text of the JSON value assigned to `navn` in the bundle ("var NAVN = …;").
nlohmann::json tildelt_json(std::string_view bundle, std::string_view navn) {
  const std::string start = "var " + std::string(navn) + " = ";
  const std::size_t fra = bundle.find(start);
  if (fra == std::string_view::npos) return nullptr;
  // The value ends at the first ";" that closes a parseable prefix.
  for (std::size_t til = bundle.find(";\n", fra); til != std::string_view::npos;
       til = bundle.find(";\n", til + 1)) {
    const std::string_view kandidat = bundle.substr(fra + start.size(), til - fra - start.size());
    auto verdi = nlohmann::json::parse(kandidat, nullptr, /*allow_exceptions=*/false);
    if (!verdi.is_discarded()) return verdi;
  }
  return nullptr;
}

TEST(ConsentBundle, GuardsComeBeforeTheEngine) {
  const std::string_view b = consent_bundle();
  ASSERT_TRUE(b.starts_with("/*"));
  EXPECT_NE(b.substr(0, 400).find("@duckduckgo/autoconsent"), std::string_view::npos);
  EXPECT_NE(b.substr(0, 400).find("MPL-2.0"), std::string_view::npos);

  const std::size_t vakt =
      b.find("if (window.__tarvoConsentLoaded) return;\n    window.__tarvoConsentLoaded = true;");
  const std::size_t lokal = b.find("if (location.hostname === '" + shell::PagePolicy{}.host + "') return;");
  const std::size_t cmp = b.find("if (location.hostname.indexOf('cmpv2.') === 0) return;");
  const std::size_t motor = b.find("var m = { exports: {} };");
  ASSERT_NE(vakt, std::string_view::npos);
  ASSERT_NE(lokal, std::string_view::npos);
  ASSERT_NE(cmp, std::string_view::npos);
  ASSERT_NE(motor, std::string_view::npos);
  EXPECT_LT(vakt, lokal);
  EXPECT_LT(lokal, cmp);
  EXPECT_LT(cmp, motor);
  // The whole body runs in one strict function whose exceptions are swallowed.
  EXPECT_NE(b.find("(function () {\n  'use strict';\n  try {"), std::string_view::npos);
  EXPECT_TRUE(b.ends_with("  } catch (e) {}\n})();\n"));
}

TEST(ConsentBundle, RefusesOnlyAndCarriesOurSourcepointRule) {
  const std::string_view b = consent_bundle();
  EXPECT_NE(b.find("autoAction: 'optOut'"), std::string_view::npos);
  EXPECT_NE(b.find("heuristicMode: 'off'"), std::string_view::npos);
  EXPECT_NE(b.find("enableHeuristicDetection: false"), std::string_view::npos);
  EXPECT_NE(b.find("disabledCmps: ['Sourcepoint-frame']"), std::string_view::npos);

  const nlohmann::json egne = tildelt_json(b, "OWN_RULES");
  ASSERT_TRUE(egne.is_array());
  ASSERT_EQ(egne.size(), 1u);
  const nlohmann::json& regel = egne[0];
  EXPECT_EQ(regel["name"], "TarvoSourcepointReject");
  EXPECT_EQ(regel["runContext"]["frame"], true);  // Sourcepoint dialogs live in a frame
  EXPECT_FALSE(regel.contains("optIn") && !regel["optIn"].empty());
  const nlohmann::json& steg = regel["optOut"][0];
  EXPECT_EQ(steg["if"]["exists"], "button.sp_choice_type_REJECT_ALL");
  EXPECT_EQ(steg["then"][0]["click"], "button.sp_choice_type_REJECT_ALL");
  const nlohmann::json& ellers = steg["else"][0];
  EXPECT_EQ(ellers["if"]["exists"], "button.sp_choice_type_12");
  EXPECT_EQ(ellers["then"][1]["waitForThenClick"], "button.sp_choice_type_REJECT_ALL");
  EXPECT_EQ(ellers["then"][1]["timeout"], 5000);
  EXPECT_EQ(ellers["else"][0]["click"], "button.sp_choice_type_ACCEPT_LI_ONLY");

  // The engine's rule set, in its compact form.
  const nlohmann::json regler = tildelt_json(b, "COMPACT_RULES");
  ASSERT_TRUE(regler.is_object());
  EXPECT_GT(regler["r"].size(), 700u);
}

TEST(RegistrerConsentCom, TheScriptRunsInEveryNewDocument) {
  test::SkjoldMiljo m;
  const auto fane = m.app().webview("fane-1");
  ASSERT_TRUE(fane.has_value());
  registrer_consent_com(*fane);
  m.d->idle();
  const auto info = m.d->webview_info("fane-1");
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->document_scripts.size(), 1u);
  EXPECT_EQ(info->document_scripts[0], consent_bundle());
}

}  // namespace
}  // namespace tarvo
