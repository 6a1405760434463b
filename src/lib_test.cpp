#include "src/lib.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "adblock/engine.hpp"
#include "embedded_data.hpp"
#include "kontekst/kontekst.hpp"
#include "shell/backend.hpp"
#include "shell/headless/driver.hpp"
#include "src/felles/innstillinger.hpp"
#include "src/felles/laas.hpp"
#include "src/felles/state.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(Oppstart, SandboxOffOnlyForRootWithoutTheVariable) {
  struct Tilfelle {
    unsigned uid, euid;
    const char* variabel;
    bool av;
  };
  const Tilfelle tilfeller[] = {
      {0, 0, nullptr, true},     // root, nothing set: the engine would refuse to start
      {1000, 0, nullptr, true},  // effective root
      {0, 1000, nullptr, true},  // real root
      {0, 0, "1", false},        // the user's own choice
      {0, 0, "", false},         // set, however empty: the engine reads it as set
      {0, 0, "0", false},       {1000, 1000, nullptr, false},  // an ordinary user: nothing changes
      {1000, 1000, "1", false},
  };
  for (const auto& t : tilfeller) {
    EXPECT_EQ(sandkasse_maa_av(t.uid, t.euid, t.variabel), t.av)
        << t.uid << "/" << t.euid << " " << (t.variabel ? t.variabel : "(unset)");
  }
}

TEST(Oppstart, EngineBuildLineHasTwoDecimals) {
  EXPECT_EQ(motor_bygd_linje(1234500000ns), "[adblock] motor bygd på 1.23s");
  EXPECT_EQ(motor_bygd_linje(4ms), "[adblock] motor bygd på 0.00s");
  EXPECT_EQ(motor_bygd_linje(12s + 999ms), "[adblock] motor bygd på 13.00s");
}

TEST(Oppstart, ListsAreAddedInTheirFixedOrder) {
  auto lister = innebygde_lister();
  EXPECT_EQ(lister[0], data::norsk_liste);
  EXPECT_EQ(lister[1], data::easylist);
  EXPECT_EQ(lister[2], data::easyprivacy);
}

// Every object is in place, empty, in the fixed order, before the router and the setup hook can run.
TEST(Oppstart, RegistersTheManagedStateInOrderThenTheRouter) {
  const std::string_view lister[] = {"||annonse.example^", "##.reklame"};
  shell::AppBuilder::Parts deler = bygg_app(lister).take();

  const std::vector<std::type_index> ventet = {typeid(Laas<AppState>),      typeid(adblock::Engine),
                                               typeid(Laas<Innstillinger>), typeid(FaneUrlKart),
                                               typeid(BlokkertTellingKart), typeid(BlokkertListeKart),
                                               typeid(DownloadInfoKart),    typeid(SendOpKart)};
  std::vector<std::type_index> registrert;
  for (const auto& [type, verdi] : deler.states) {
    registrert.push_back(type);
    EXPECT_NE(verdi, nullptr);
  }
  EXPECT_EQ(registrert, ventet);
  EXPECT_TRUE(static_cast<bool>(deler.handler));
  EXPECT_TRUE(static_cast<bool>(deler.setup));

  auto hent = [&](std::size_t i) { return deler.states[i].second.get(); };
  auto app_state = static_cast<Laas<AppState>*>(hent(0))->laas();
  ASSERT_TRUE(app_state.has_value());
  EXPECT_EQ(**app_state, AppState{});
  EXPECT_TRUE((*app_state)->vinduer.empty());
  EXPECT_EQ((*app_state)->fane_teller, 0u);
  EXPECT_FALSE((*app_state)->gjenoppretter);
  EXPECT_EQ(**static_cast<Laas<Innstillinger>*>(hent(2))->laas(), Innstillinger{});
  EXPECT_TRUE((*static_cast<FaneUrlKart*>(hent(3))->laas())->empty());
  EXPECT_TRUE((*static_cast<BlokkertTellingKart*>(hent(4))->laas())->empty());
  EXPECT_TRUE((*static_cast<BlokkertListeKart*>(hent(5))->laas())->empty());
  EXPECT_TRUE((*static_cast<DownloadInfoKart*>(hent(6))->laas())->empty());
  EXPECT_TRUE((*static_cast<SendOpKart*>(hent(7))->laas())->empty());

  // The engine holds the rules of the lists it was given, each keeping the text it was parsed from.
  auto motor = static_cast<adblock::Engine*>(hent(1));
  auto sporring = adblock::Request::parse("https://annonse.example/a.js", "https://side.example/", "script");
  ASSERT_TRUE(sporring.has_value());
  adblock::NetworkCheckResult svar = motor->check_request(*sporring);
  EXPECT_TRUE(svar.matched);
  EXPECT_EQ(svar.blocking_rule, "||annonse.example^");
}

// What run hands the shell works as a whole: the setup hook finds the state it needs and opens "main",
// whose chrome page reaches the router.
TEST(Oppstart, TheShellRunsTheSetupHookAndTheRouterOverThatState) {
  const std::string_view lister[] = {"||annonse.example^"};
  shell::PagePolicy policy;
  auto kontekst = kontekst::generer_kontekst(kontekst::EmbeddedAssets{});
  ASSERT_TRUE(kontekst.has_value());
  policy.context = std::make_shared<const kontekst::Context>(std::move(*kontekst));
  auto driver = shell::headless::HeadlessDriver::start(bygg_app(lister), std::move(policy));
  ASSERT_FALSE(driver->exit_code().has_value());
  driver->idle();
  EXPECT_TRUE(driver->app().window("main").has_value());
  EXPECT_EQ(driver->invoke("main-chrome", "hent_versjon", "{}").value_or(""), "ok:\"0.2.0\"");
}

// The engine built elsewhere is the one registered, in its place among the others.
TEST(Oppstart, TheBuilderAroundABuiltEngineRegistersThatEngine) {
  const std::string_view lister[] = {"||annonse.example^"};
  std::shared_ptr<adblock::Engine> motor = bygg_motor(lister);
  ASSERT_NE(motor, nullptr);
  shell::AppBuilder::Parts deler = bygg_app_med(motor).take();
  ASSERT_EQ(deler.states.size(), 8u);
  EXPECT_EQ(deler.states[1].first, std::type_index(typeid(adblock::Engine)));
  EXPECT_EQ(deler.states[1].second.get(), motor.get());
}

// A backend that notes what run asks of it and then refuses to start, so run ends before any window.
class NotertBackend final : public shell::Backend {
 public:
  struct Notat {
    std::vector<std::string> kall;
    std::optional<std::string> skjema;
    std::thread::id forberedt_paa;
    std::thread::id startet_paa;
    std::optional<int> overtatt;  // what hand_over_start gives
  };
  explicit NotertBackend(std::shared_ptr<Notat> notat) : notat_(std::move(notat)) {}

  std::optional<int> hand_over_start() override {
    notat_->kall.push_back("hand_over_start");
    return notat_->overtatt;
  }
  void prepare(std::string_view local_scheme) override {
    notat_->kall.push_back("prepare");
    notat_->skjema = std::string(local_scheme);
    notat_->forberedt_paa = std::this_thread::get_id();
  }
  shell::Result<void> start(shell::detail::Runtime&) override {
    notat_->kall.push_back("start");
    notat_->startet_paa = std::this_thread::get_id();
    return shell::fail("no platform in this test");
  }
  int exec() override { return 0; }
  void quit(int) override {}
  void stop() override { notat_->kall.push_back("stop"); }
  void wake_main() override {}
  shell::Result<std::unique_ptr<shell::WindowNative>> create_window(const shell::WindowSpec&,
                                                                    shell::NativeWindowId,
                                                                    shell::WindowSink&) override {
    return shell::fail("no windows");
  }
  shell::Result<std::unique_ptr<shell::ViewNative>> create_view(shell::WindowNative&,
                                                                const shell::WebViewSpec&,
                                                                shell::LogicalPoint, shell::LogicalSize, bool,
                                                                shell::ViewSink&) override {
    return shell::fail("no views");
  }
  std::optional<shell::PhysicalPoint> cursor_position() override { return std::nullopt; }
  bool left_button_down() override { return false; }
  shell::NativeWindowId top_level_at(shell::PhysicalPoint) override { return shell::NativeWindowId::none; }
  std::optional<shell::WorkArea> work_area_at(shell::PhysicalPoint) override { return std::nullopt; }
  shell::Result<void> open_path(const std::filesystem::path&) override { return shell::fail("no desktop"); }
  shell::Result<void> reveal_path(const std::filesystem::path&) override { return shell::fail("no desktop"); }
  std::optional<std::filesystem::path> app_data_dir() override { return std::nullopt; }

 private:
  std::shared_ptr<Notat> notat_;
};

// run prepares the platform on its own thread (the one that then runs the shell), with the local scheme,
// before the shell starts; a shell that cannot start still ends run with 101.
TEST(Oppstart, RunPreparesThePlatformOnItsThreadBeforeTheShellStarts) {
  auto notat = std::make_shared<NotertBackend::Notat>();
  EXPECT_EQ(run(std::make_unique<NotertBackend>(notat)), 101);
  EXPECT_EQ(notat->kall, (std::vector<std::string>{"hand_over_start", "prepare", "start"}));
  EXPECT_EQ(notat->skjema, std::optional<std::string>(kontekst::LOCAL_SCHEME));
  EXPECT_EQ(notat->forberedt_paa, std::this_thread::get_id());
  EXPECT_EQ(notat->startet_paa, std::this_thread::get_id());
}

TEST(Oppstart, RunWithoutABackendEndsWith101) { EXPECT_EQ(run(nullptr), 101); }

// A start that another running browser took over ends with the code the hand-over gave, before the platform
// or anything of its own is started.
TEST(Oppstart, AStartHandedOverEndsBeforeThePlatformStarts) {
  for (const int kode : {0, 1}) {
    auto notat = std::make_shared<NotertBackend::Notat>();
    notat->overtatt = kode;
    EXPECT_EQ(run(std::make_unique<NotertBackend>(notat)), kode);
    EXPECT_EQ(notat->kall, std::vector<std::string>{"hand_over_start"});
  }
}

// A later start handed over to this browser gives it a new window with the new-tab page, next to "main".
TEST(Oppstart, ALaterStartOpensANewWindow) {
  const std::string_view lister[] = {"||annonse.example^"};
  auto ny_start = bygg_app(lister).take().another_start;
  ASSERT_TRUE(static_cast<bool>(ny_start));
  shell::PagePolicy policy;
  auto kontekst = kontekst::generer_kontekst(kontekst::EmbeddedAssets{});
  ASSERT_TRUE(kontekst.has_value());
  policy.context = std::make_shared<const kontekst::Context>(std::move(*kontekst));
  auto driver = shell::headless::HeadlessDriver::start(bygg_app(lister), std::move(policy));
  driver->idle();
  ASSERT_TRUE(driver->app().window("main").has_value());
  EXPECT_FALSE(driver->app().window("main-2").has_value());
  driver->run_on_main([&] {
    shell::App app = driver->app();
    ny_start(app);
  });
  driver->idle();
  EXPECT_TRUE(driver->app().window("main-2").has_value());
  EXPECT_EQ(driver->app().windows().size(), 2u);
}

}  // namespace
}  // namespace tarvo
