/*
 * Checks the command table and its lookup directly, then the way a page's call is read, run and
 * answered in a headless shell. The table tests need no application. The others call `start` with
 * a handler, either the real router or a lambda built on `synkront` or `asynkront`, and then send
 * calls through `kall` and compare the whole answer text, "ok:" or "err:" followed by JSON.
 * `payload_for` builds JSON from a row's own parameters, so the loops over the table take in a new
 * row without a change here, while `ALLE_NAVN` must be extended by hand.
 */
#include "src/kommando_ruter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kontekst/kontekst.hpp"
#include "shell/headless/driver.hpp"
#include "shell/shell.hpp"
#include "src/felles/kommando_innpakning.hpp"
#include "src/felles/laas.hpp"

namespace tarvo {
namespace {

using shell::headless::HeadlessDriver;

// The 63 names the pages call the program's commands by, in the order the commands are listed.
const std::vector<std::string> ALLE_NAVN = {
    "naviger",
    "tilbake",
    "frem",
    "last_paa_nytt",
    "ny_fane",
    "aapne_bokmerke_ny_fane",
    "bytt_fane",
    "lukk_fane",
    "hent_state",
    "nytt_vindu",
    "flytt_fane_til_nytt_vindu",
    "start_fane_drag",
    "gjenapne_lukket_fane",
    "vindu_maks_toggle",
    "hent_versjon",
    "hent_innstillinger",
    "lagre_innstillinger",
    "aapne_innstillinger_fane",
    "aapne_meny_popup",
    "meny_handlingvalgt",
    "hent_blokkert",
    "shield_status",
    "sett_shield",
    "aapne_skjold_panel",
    "hent_downloads",
    "pause_download",
    "fortsett_download",
    "avbryt_download",
    "fjern_download",
    "apne_download",
    "vis_download_i_explorer",
    "apne_downloads_fane",
    "hent_historikk",
    "fjern_historikk",
    "tom_historikk_eldre",
    "historikk_stat",
    "aapne_historikk_fane",
    "hent_grupper",
    "lag_gruppe",
    "fjern_gruppe",
    "omdop_gruppe",
    "legg_til_bokmerke",
    "hent_gruppe_bokmerker",
    "hent_alle_bokmerker",
    "fjern_bokmerke",
    "er_bokmerket",
    "aapne_bokmerker_fane",
    "aapne_bm_dropdown",
    "bm_popup_resize",
    "bm_aapne_url",
    "bm_varsle_endring",
    "aapne_gruppe_meny",
    "bm_lukk_popup",
    "hent_snapshot",
    "aapne_arkiv_fane",
    "oppdater_snapshot",
    "sok_bokmerker",
    "bm_aapne_arkiv",
    "hent_arkiv_bilde",
    "vindu_minimer",
    "vindu_lukk",
    "sjekk_oppdatering",
    "start_oppdatering",
};

// The lookup must return the address of the row itself, not just an equal name. Strictly rising
// names prove two things at once: the order the binary search relies on, and that no name occurs
// twice.
TEST(KommandoTabell, EveryRowIsFoundByItsOwnNameAndNoNameTwice) {
  const std::span<const KommandoRad> tabell = kommando_tabell();
  for (std::size_t i = 0; i < tabell.size(); ++i) {
    EXPECT_FALSE(tabell[i].navn.empty());
    EXPECT_NE(tabell[i].omslag, nullptr) << tabell[i].navn;
    EXPECT_EQ(finn_kommando(tabell[i].navn), &tabell[i]) << tabell[i].navn;
    if (i > 0) {
      EXPECT_LT(tabell[i - 1].navn, tabell[i].navn) << "sorted, each name once";
    }
  }
}

TEST(KommandoTabell, HoldsExactlyTheCommandsThePagesCall) {
  // Equal sizes together with the lookups below make the two sets the same, since neither holds a
  // name twice: a row missing from the list shows as a size difference, a missing row as a null
  // lookup.
  EXPECT_EQ(kommando_tabell().size(), ALLE_NAVN.size());
  for (const std::string& navn : ALLE_NAVN) {
    const KommandoRad* rad = finn_kommando(navn);
    ASSERT_NE(rad, nullptr) << navn;
    EXPECT_EQ(rad->navn, navn);
  }
}

TEST(KommandoTabell, NearMissesDoNotMatch) {
  for (const KommandoRad& rad : kommando_tabell()) {
    const std::string navn(rad.navn);
    std::string stor = navn;
    // Turns a lower-case ASCII first letter into its capital, "naviger" into "Naviger"; this
    // relies on command names starting with such a letter.
    stor[0] = static_cast<char>(stor[0] - 'a' + 'A');
    // For "frem" these are "Frem", "frem ", " frem", "fremx", "fre" and "frem" with a NUL byte
    // after it. The last has length 5 and must stay a `std::string`, as a C string would end at
    // the NUL and match. For "fre" the binary search stops at the row "frem", and only the final
    // name comparison turns it down.
    const std::string bommer[] = {stor,
                                  navn + " ",
                                  " " + navn,
                                  navn + "x",
                                  navn.substr(0, navn.size() - 1),
                                  navn + std::string(1, '\0')};
    for (const std::string& b : bommer) EXPECT_EQ(finn_kommando(b), nullptr) << "[" << b << "]";
  }
  // The two ends of the search are covered too: "" stops at the first row and is refused by the
  // name comparison, while "zzzz" and "\xff" (bytes compare as unsigned) sort after the last row
  // and give the end of the table.
  for (const char* b : {"", "x", "frex", "fremm", "shell:event|listen", "NAVIGER",
                        "vindu_maks_togglex_yyyyyyyyyyyyyyyyyyyy", "\xff", "zzzz"}) {
    EXPECT_EQ(finn_kommando(b), nullptr) << b;
  }
}

// A headless application with one browser window "main" whose chrome page is a local page, the caller of
// every command below.
class Ruter : public ::testing::Test {
 protected:
  // Must run before `kall`, since it fills `driver_`. It returns void because gtest's ASSERT
  // macros can only be used in a function that does, and the same goes for the lambda below.
  void start(shell::CommandHandler handler) {
    shell::AppBuilder builder;
    builder.invoke_handler(std::move(handler));
    shell::PagePolicy policy;
    auto kontekst = kontekst::generer_kontekst(kontekst::EmbeddedAssets{});
    ASSERT_TRUE(kontekst.has_value());
    policy.context = std::make_shared<const kontekst::Context>(std::move(*kontekst));
    driver_ = HeadlessDriver::start(std::move(builder), std::move(policy));
    shell::App app = driver_->app();
    // The window is built on the shell's main thread. The lambda borrows the local `app`, so it
    // has to be finished before `start` returns.
    driver_->run_on_main([&] {
      shell::WindowSpec spec;
      spec.label = "main";
      spec.inner_size = {1280, 820};
      auto vindu = app.build_window(std::move(spec));
      ASSERT_TRUE(vindu.has_value());
      auto chrome =
          vindu->add_child(shell::WebViewSpec{.label = "main-chrome", .page = shell::AppPage{"index.html"}},
                           {0, 0}, {1280, 114});
      ASSERT_TRUE(chrome.has_value()) << chrome.error().text;
    });
  }

  // Sends one call as the view "main-chrome", the label given in `start`. A call that gets no
  // answer yields "<no answer>", which equals no expected text, so it shows up as a failed
  // comparison.
  std::string kall(std::string_view kommando, std::string json) {
    auto svar = driver_->invoke("main-chrome", kommando, std::move(json));
    return svar.value_or("<no answer>");
  }

  std::unique_ptr<HeadlessDriver> driver_;
};

TEST_F(Ruter, UnknownNamesAreNotFound) {
  start(kommando_ruter);
  for (const char* navn : {"Naviger", "naviger ", "navigerx", "hent_versjo"}) {
    EXPECT_EQ(kall(navn, "{}"), "err:\"Command " + std::string(navn) + " not found\"");
  }
}

TEST_F(Ruter, HentVersjonAnswersTheContextVersionAndIgnoresItsPayload) {
  start(kommando_ruter);
  EXPECT_EQ(kall("hent_versjon", "{}"), "ok:\"0.2.0\"");
  EXPECT_EQ(kall("hent_versjon", R"({"app": 1, "window": "x"})"), "ok:\"0.2.0\"");
  // The payload need not even be an object: the row's only parameter is the application, so no key
  // is looked up.
  EXPECT_EQ(kall("hent_versjon", "7"), "ok:\"0.2.0\"");
  // A command without JSON parameters never looks at the payload, bytes included.
  EXPECT_EQ(driver_->invoke_bytes("main-chrome", "hent_versjon", {1, 2, 3}).value_or(""), "ok:\"0.2.0\"");
}

// A value each payload kind reads, and one it refuses.
std::string_view godtatt(ArgSlag slag) {
  switch (slag) {
    case ArgSlag::tekst:
    case ArgSlag::valgfri_tekst:
      return R"("x")";
    case ArgSlag::f64:
      return "1.5";
    case ArgSlag::boolsk:
      return "true";
    case ArgSlag::innstillinger:
      return "{}";
    case ArgSlag::piller:
      return "[]";
    // The remaining payload kinds are the whole-number ones, optional ones included. A new kind
    // lands here as well, and in the default of `avvist`, so it needs its own case if it does not
    // take 1 and refuse "x".
    default:
      return "1";
  }
}
std::string_view avvist(ArgSlag slag) {
  switch (slag) {
    case ArgSlag::tekst:
    case ArgSlag::valgfri_tekst:
    case ArgSlag::boolsk:
    case ArgSlag::innstillinger:
    case ArgSlag::piller:
      return "5";
    default:
      return R"("x")";
  }
}

// A payload giving every parameter of `rad` read from the payload a value it takes, but parameter `feil`
// (an index into the row's parameters), which gets one it refuses.
std::string payload_for(const KommandoRad& rad, std::optional<std::size_t> feil) {
  // For `omdop_gruppe` (id, navn, application), `feil` = 1 gives {"id":1,"navn":5} and an empty
  // `feil` gives {"id":1,"navn":"x"}. An empty optional equals no index, so then nothing is
  // refused.
  std::string ut = "{";
  for (std::size_t i = 0; i < rad.parametre().size(); ++i) {
    const KommandoParameter& p = rad.parametre()[i];
    // The window and the application have no key in the payload. They still count in `i`, so
    // `feil` is a position among all of the row's parameters.
    if (!fra_payload(p.slag)) continue;
    // A length above 1 means that something follows the opening brace, so a comma is due.
    if (ut.size() > 1) ut += ",";
    ut += "\"" + std::string(p.nokkel) + "\":" + std::string(i == feil ? avvist(p.slag) : godtatt(p.slag));
  }
  return ut + "}";
}

TEST_F(Ruter, EveryRowReadsItsOwnParametersInTheirOrderAndKind) {
  // The rows' reading wrappers, which carry nothing out.
  start([](shell::App& app, shell::InvokeRequest& kall) {
    const KommandoRad* rad = finn_kommando(kall.command);
    return rad != nullptr && rad->bare_les(*rad, app, kall);
  });
  for (const KommandoRad& rad : kommando_tabell()) {
    EXPECT_EQ(kall(rad.navn, payload_for(rad, std::nullopt)), "ok:null") << rad.navn;
    // Each parameter refused in turn, the ones before it given: the failure names that one.
    for (std::size_t i = 0; i < rad.parametre().size(); ++i) {
      const KommandoParameter& p = rad.parametre()[i];
      if (!fra_payload(p.slag)) continue;
      // Only the start is compared, as the reason after the colon depends on the parameter's kind.
      const std::string prefiks =
          "err:\"invalid args `" + std::string(p.nokkel) + "` for command `" + std::string(rad.navn) + "`: ";
      EXPECT_TRUE(kall(rad.navn, payload_for(rad, i)).starts_with(prefiks)) << rad.navn << " " << p.nokkel;
    }
  }
}

TEST_F(Ruter, ARowsOwnWrapperReadsAsItsReadingWrapperDoes) {
  // The real commands, each called with its first payload parameter refused, so that no body runs.
  start(kommando_ruter);
  for (const KommandoRad& rad : kommando_tabell()) {
    for (std::size_t i = 0; i < rad.parametre().size(); ++i) {
      const KommandoParameter& p = rad.parametre()[i];
      if (!fra_payload(p.slag)) continue;
      const std::string prefiks =
          "err:\"invalid args `" + std::string(p.nokkel) + "` for command `" + std::string(rad.navn) + "`: ";
      EXPECT_TRUE(kall(rad.navn, payload_for(rad, i)).starts_with(prefiks)) << rad.navn << " " << p.nokkel;
      // One refused parameter per command is enough, and a command without payload parameters,
      // such as `tilbake`, is not called here at all, as its body would run.
      break;
    }
  }
}

// A record with its own JSON form, to see that declaration order is kept.
struct Post {
  // The fields are deliberately out of alphabetical order: `nlohmann::json` sorts its keys and
  // would put alfa first, while `ordered_json` keeps zeta first.
  std::string zeta;
  int alfa = 0;
};
void to_json(nlohmann::ordered_json& j, const Post& p) { j = {{"zeta", p.zeta}, {"alfa", p.alfa}}; }

TEST_F(Ruter, WrapperReadsInDeclaredOrderAndStopsAtTheFirstFailure) {
  // Shared between the handler and the test, so that the test can see whether the body ran.
  auto kalt = std::make_shared<std::atomic<int>>(0);
  start([kalt](shell::App& app, shell::InvokeRequest& kall) {
    if (kall.command != "omdop_gruppe") return false;
    return synkront(
        app, kall,
        [kalt](std::int64_t id, std::string navn, shell::App&) -> std::expected<void, std::string> {
          ++*kalt;
          if (navn.empty()) return std::unexpected(std::string("gruppenavn kan ikke være tomt"));
          (void)id;
          return {};
        },
        arg::I64{"id"}, arg::Tekst{"navn"}, arg::App{});
  });
  // Both values are of the wrong kind, but only `id`, the first declared, is named.
  EXPECT_EQ(
      kall("omdop_gruppe", R"({"id": "x", "navn": 5})"),
      R"(err:"invalid args `id` for command `omdop_gruppe`: invalid type: string \"x\", expected i64")");
  EXPECT_EQ(
      kall("omdop_gruppe", R"({"id": 1, "navn": 5})"),
      "err:\"invalid args `navn` for command `omdop_gruppe`: invalid type: integer `5`, expected a string\"");
  EXPECT_EQ(
      kall("omdop_gruppe", R"({"navn": "x"})"),
      "err:\"invalid args `id` for command `omdop_gruppe`: command omdop_gruppe missing required key id\"");
  EXPECT_EQ(
      driver_->invoke_bytes("main-chrome", "omdop_gruppe", {}).value_or(""),
      "err:\"invalid args `id` for command `omdop_gruppe`: command omdop_gruppe expected a value for key "
      "id but the IPC call used a bytes payload\"");
  EXPECT_EQ(kalt->load(), 0) << "the body must not run when an argument fails";
  // The unknown key "ekstra" is ignored, and a body that succeeds without a value answers null.
  EXPECT_EQ(kall("omdop_gruppe", R"({"id": 1, "navn": "Nytt", "ekstra": [1]})"), "ok:null");
  // A failure from the body itself is passed on as a plain JSON string, without the "invalid args"
  // text.
  EXPECT_EQ(kall("omdop_gruppe", R"({"id": 1, "navn": ""})"), "err:\"gruppenavn kan ikke være tomt\"");
  // Two runs: the call that succeeded and the one the body refused, which counts itself before it
  // looks at the name.
  EXPECT_EQ(kalt->load(), 2);
}

TEST_F(Ruter, ResultsAreCompactJson) {
  start([](shell::App& app, shell::InvokeRequest& kall) {
    const std::string& k = kall.command;
    if (k == "ingenting")
      return synkront(
          app, kall, [](shell::App&) {}, arg::App{});
    // The largest 64-bit unsigned value does not fit a signed integer, and a double would round
    // it, so the exact digits show that neither is used on the way.
    if (k == "tall") return synkront(app, kall, [] { return UINT64_MAX; });
    if (k == "negativ")
      return synkront(app, kall, []() -> std::expected<std::int64_t, std::string> { return -4; });
    if (k == "sann") return synkront(app, kall, [] { return true; });
    if (k == "tekst") return synkront(app, kall, [] { return std::string("a\"b\n\xC3\xB8"); });
    // The byte 0xFF never occurs in valid UTF-8; the answer carries U+FFFD (EF BF BD) in its place
    // and is still an "ok".
    if (k == "ugyldig_utf8") return synkront(app, kall, [] { return std::string("x\xFFy"); });
    if (k == "fravaer") return synkront(app, kall, [] { return std::optional<std::string>(); });
    if (k == "liste") return synkront(app, kall, [] { return std::vector<std::string>{"a", "b"}; });
    if (k == "tom_liste") return synkront(app, kall, [] { return std::vector<int>{}; });
    if (k == "post") return synkront(app, kall, [] { return std::vector<Post>{{"z", 1}}; });
    // Keys out of alphabetical order show that the text goes out as written, not parsed and
    // written again.
    if (k == "json_tekst") return synkront(app, kall, [] { return JsonTekst{R"({"b":1,"a":2})"}; });
    if (k == "flyt")
      return synkront(
          app, kall, [](double x) { return x; }, arg::F64{"x"});
    return false;
  });
  EXPECT_EQ(kall("ingenting", "{}"), "ok:null");
  EXPECT_EQ(kall("tall", "{}"), "ok:18446744073709551615");
  EXPECT_EQ(kall("negativ", "{}"), "ok:-4");
  EXPECT_EQ(kall("sann", "{}"), "ok:true");
  EXPECT_EQ(kall("tekst", "{}"), "ok:\"a\\\"b\\n\xC3\xB8\"");
  EXPECT_EQ(kall("ugyldig_utf8", "{}"), "ok:\"x\xEF\xBF\xBDy\"");
  EXPECT_EQ(kall("fravaer", "{}"), "ok:null");
  EXPECT_EQ(kall("liste", "{}"), R"(ok:["a","b"])");
  EXPECT_EQ(kall("tom_liste", "{}"), "ok:[]");
  EXPECT_EQ(kall("post", "{}"), R"(ok:[{"zeta":"z","alfa":1}])");
  EXPECT_EQ(kall("json_tekst", "{}"), R"(ok:{"b":1,"a":2})");
  // The whole number 10 is accepted for a floating-point parameter and is written back as 10.0.
  EXPECT_EQ(kall("flyt", R"({"x": 10})"), "ok:10.0");
}

TEST_F(Ruter, ImplicitParametersComeFromTheCallerNeverFromThePayload) {
  start([](shell::App& app, shell::InvokeRequest& kall) {
    return synkront(
        app, kall,
        [](const shell::Window& vindu, shell::App& a) {
          return vindu.label() + (a.on_main_thread() ? " main" : " worker");
        },
        arg::Vindu{}, arg::App{});
  });
  // The payload names another window and a null application, yet the body gets the window "main"
  // that holds the calling view. The second "main" is the thread it ran on.
  EXPECT_EQ(kall("hvem", R"({"window": "main-2", "app": null})"), "ok:\"main main\"");
}

TEST_F(Ruter, ABodyThatFailsInsideALockAnswersAndBreaksTheLock) {
  auto laas = std::make_shared<Laas<int>>();
  start([laas](shell::App& app, shell::InvokeRequest& kall) {
    return synkront(app, kall, [laas]() -> std::expected<int, std::string> {
      auto vakt = laas->laas();
      if (!vakt) return std::unexpected(std::move(vakt.error()));
      **vakt += 1;
      // Thrown after the increment, while the guard is held, so the value is left half changed at
      // 2. The wrapper answers with the exception's text, and the third call gets an error from
      // `laas()` before it reaches the value.
      if (**vakt == 2) throw std::runtime_error("halvveis");
      return **vakt;
    });
  });
  EXPECT_EQ(kall("tell", "{}"), "ok:1");
  EXPECT_EQ(kall("tell", "{}"), "err:\"halvveis\"");
  EXPECT_EQ(kall("tell", "{}"), "err:\"poisoned lock: another task failed inside\"");
}

TEST_F(Ruter, AnAsynchronousCommandAnswersWhenItsTaskEndsAndTheLoopGoesOn) {
  auto slipp = std::make_shared<std::promise<void>>();
  // A shared future can be copied into the handler and on into the task, which a plain future
  // cannot.
  auto sluppet = slipp->get_future().share();
  start([sluppet, slipp](shell::App& app, shell::InvokeRequest& kall) {
    if (kall.command == "vent") {
      return asynkront(
          app, kall,
          [sluppet](shell::App& a) -> std::expected<std::string, std::string> {
            // The limit turns a blocked event loop into the answer "timed out" instead of a test
            // that hangs.
            if (sluppet.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
              return std::unexpected(std::string("timed out"));
            }
            return std::string(a.on_main_thread() ? "main" : "worker");
          },
          arg::App{});
    }
    if (kall.command == "slipp") return synkront(app, kall, [slipp] { slipp->set_value(); });
    return false;
  });
  // `kall` blocks until the answer comes, so the waiting command is sent from a thread of its own,
  // leaving this one free to send "slipp".
  auto vent = std::async(std::launch::async, [&] { return kall("vent", "{}"); });
  // The waiting command must not hold the event loop: this one is answered while it waits.
  EXPECT_EQ(vent.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_EQ(kall("slipp", "{}"), "ok:null");
  EXPECT_EQ(vent.get(), "ok:\"worker\"");
}

}  // namespace
}  // namespace tarvo
